/*
 * Remembers the last target sent and a ring of the sixteen most recent ones; position() keeps
 * answering the last target while Xwayland repeats its report from the time of sending or reports
 * a point within a pixel of a recent target, and otherwise drops the estimate.
 */
#include "platform/wayland/pointerestimate.h"

#include <algorithm>
#include <cmath>

namespace platform {

void PointerEstimate::sent(QPointF target, QPointF seen)
{
    // A send after the estimate was dropped starts the ring afresh.
    if (!moved_)
        count_ = 0;
    last_ = target;
    recent_[next_] = target;
    next_ = (next_ + 1) % kRemembered;
    count_ = std::min(count_ + 1, kRemembered);
    seenAtSend_ = seen;
    moved_ = true;
}

QPointF PointerEstimate::position(QPointF seen)
{
    if (moved_ && (seen == seenAtSend_ || sentThere(seen)))
        return last_;
    moved_ = false;
    return seen;
}

bool PointerEstimate::sentThere(QPointF seen) const
{
    // Xwayland counts whole pixels; Qt's points are pixels over the scale.
    const auto near = [seen](QPointF target) {
        return std::abs(target.x() - seen.x()) < 1 && std::abs(target.y() - seen.y()) < 1;
    };
    for (std::size_t i = 0; i < count_; ++i)
        if (near(recent_[(next_ + kRemembered - 1 - i) % kRemembered]))
            return true;
    return false;
}

} // namespace platform
