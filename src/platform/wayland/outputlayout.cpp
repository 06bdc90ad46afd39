#include "platform/wayland/outputlayout.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <limits>

namespace platform {

void OutputLayout::setOutput(std::uint32_t id, const QRect& logical)
{
    // Far beyond any real desktop; keeps the extents within 32 bits.
    constexpr int kLimit = 1 << 20;
    const bool sane = std::abs(logical.x()) < kLimit && std::abs(logical.y()) < kLimit && logical.width() < kLimit &&
                      logical.height() < kLimit;
    if (logical.isEmpty() || !sane) {
        removeOutput(id);
        return;
    }
    outputs_[id] = logical;
    bounds_ = {};
    for (const auto& [key, rect] : outputs_)
        bounds_ = bounds_.united(rect);
}

void OutputLayout::removeOutput(std::uint32_t id)
{
    outputs_.erase(id);
    bounds_ = {};
    for (const auto& [key, rect] : outputs_)
        bounds_ = bounds_.united(rect);
}

AbsoluteMotion OutputLayout::motionTo(QPointF desktopPoint) const
{
    if (outputs_.empty())
        return {};
    double x = desktopPoint.x() + bounds_.x();
    double y = desktopPoint.y() + bounds_.y();
    if (!std::isfinite(x) || !std::isfinite(y)) {
        x = bounds_.x();
        y = bounds_.y();
    }
    // The nearest point on any output (the point itself when it is on one).
    double bestX = x;
    double bestY = y;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto& [id, rect] : outputs_) {
        const double cx = std::clamp(x, double(rect.left()), double(rect.left() + rect.width()) - 1.0 / kSubpixels);
        const double cy = std::clamp(y, double(rect.top()), double(rect.top() + rect.height()) - 1.0 / kSubpixels);
        const double distance = (cx - x) * (cx - x) + (cy - y) * (cy - y);
        if (distance < bestDistance) {
            bestDistance = distance;
            bestX = cx;
            bestY = cy;
        }
    }
    AbsoluteMotion motion;
    motion.xExtent = std::uint32_t(bounds_.width()) * kSubpixels;
    motion.yExtent = std::uint32_t(bounds_.height()) * kSubpixels;
    motion.x = std::uint32_t(std::lround((bestX - bounds_.x()) * kSubpixels));
    motion.y = std::uint32_t(std::lround((bestY - bounds_.y()) * kSubpixels));
    motion.x = std::min(motion.x, motion.xExtent - 1);
    motion.y = std::min(motion.y, motion.yExtent - 1);
    return motion;
}

} // namespace platform
