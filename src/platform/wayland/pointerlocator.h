#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QTimer>

#include <functional>

namespace platform {

// Learns where the compositor's pointer truly is, for a program on
// Xwayland. Xwayland knows the place only once the compositor has told it,
// which it does when a window of ours lies under the pointer and the
// pointer moves: the caller sends a motion of nothing through the
// compositor, then this asks Xwayland again and again, shortly, until its
// answer changes. An answer that stays the same means Xwayland knew already
// (or no window of ours is under the pointer: nothing better is to be had).
class PointerLocator final : public QObject {
    Q_OBJECT

public:
    static constexpr int kPatienceMs = 200; // a frame or two of a loaded compositor
    static constexpr int kLongestMs = 1000; // however long our windows take to show
    static constexpr int kIntervalMs = 2;
    static constexpr int kNudgeMs = 16; // about a frame

    using Read = std::function<QPointF()>;
    // `read` asks Xwayland where its pointer is.
    explicit PointerLocator(Read read, int patienceMs = kPatienceMs, int intervalMs = kIntervalMs,
                            QObject* parent = nullptr);

    struct Wait {
        std::function<void(QPointF seen)> located;
        // Sends the motion again, about once a frame while waiting: a
        // window of ours that shows only now is told too.
        std::function<void()> nudge;
        // While it answers true (windows of ours still to show), the
        // patience does not run, up to kLongestMs in all.
        std::function<bool()> settling;
    };
    // `before` is what Xwayland said before the motion was sent. `located`
    // gets its first different answer, or its last one once the patience is
    // spent; always later, on the event loop. A new call replaces a call
    // still waiting.
    void locate(QPointF before, Wait wait);
    bool locating() const { return timer_.isActive(); }
    void cancel();

private:
    void ask();

    Read read_;
    int patienceMs_;
    QTimer timer_;
    QElapsedTimer since_;    // the call
    QElapsedTimer patience_; // since our windows had shown
    qint64 nudgedAt_ = 0;    // ms since the call
    bool settled_ = false;   // our windows had shown at the last look
    QPointF before_;
    Wait wait_;
};

} // namespace platform
