#pragma once

#include <QPointF>

#include <array>
#include <cstddef>

namespace platform {

// Where the compositor's pointer is, for a program on Xwayland that moves
// it through the compositor. Xwayland learns where the pointer is only while
// it is over one of its windows, and after the compositor: until it reports
// a place other than where it was and where the pointer was sent since, the
// last place it was sent to is the truth. Relative moves (GNOME) count from
// here, so a late report must not be taken for the pointer's place.
class PointerEstimate {
public:
    // The pointer was sent to `target` while Xwayland said `seen`.
    void sent(QPointF target, QPointF seen);
    // Where the pointer is, given what Xwayland says now.
    QPointF position(QPointF seen);
    // Xwayland knows: the pointer was moved through it.
    void forget() { moved_ = false; }

private:
    static constexpr std::size_t kRemembered = 16;
    bool sentThere(QPointF seen) const;

    bool moved_ = false; // sent somewhere, and Xwayland has not said otherwise since
    QPointF last_;
    QPointF seenAtSend_;
    std::array<QPointF, kRemembered> recent_{};
    std::size_t count_ = 0; // of recent_ in use
    std::size_t next_ = 0;
};

} // namespace platform
