#include "platform/wayland/pointerlocator.h"

#include <utility>

namespace platform {

PointerLocator::PointerLocator(Read read, int patienceMs, int intervalMs, QObject* parent)
    : QObject(parent), read_(std::move(read)), patienceMs_(patienceMs)
{
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &PointerLocator::ask);
}

void PointerLocator::locate(QPointF before, Wait wait)
{
    before_ = before;
    wait_ = std::move(wait);
    nudgedAt_ = 0;
    settled_ = false;
    since_.start();
    timer_.start();
}

void PointerLocator::cancel()
{
    timer_.stop();
    wait_ = {};
}

void PointerLocator::ask()
{
    const QPointF seen = read_();
    const qint64 since = since_.elapsed();
    if (seen == before_ && since < kLongestMs) {
        // The patience runs from the first look that finds our windows
        // shown: the main thread may have been busy showing them.
        if (wait_.settling && wait_.settling()) {
            settled_ = false;
        } else if (!settled_) {
            settled_ = true;
            patience_.start();
            nudgedAt_ = -kNudgeMs;
        }
        if (!settled_ || patience_.elapsed() < patienceMs_) {
            if (wait_.nudge && since - nudgedAt_ >= kNudgeMs) {
                nudgedAt_ = since;
                wait_.nudge();
            }
            return;
        }
    }
    timer_.stop();
    // Taken out first: the caller may locate again from inside.
    const Wait done = std::exchange(wait_, {});
    if (done.located)
        done.located(seen);
}

} // namespace platform
