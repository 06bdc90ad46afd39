#pragma once

#include <QPointF>

struct zwlr_virtual_pointer_v1;
struct org_kde_kwin_fake_input;

namespace platform {

class WaylandConnection;

// Moves the compositor's pointer, which a program on Xwayland cannot do:
// an X11 warp moves only Xwayland's own idea of the pointer. Through the
// wlroots virtual pointer, or KWin's fake input where that is offered.
class VirtualPointer {
public:
    explicit VirtualPointer(WaylandConnection& connection);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    // False when the compositor offers no way to move its pointer.
    bool available() const { return pointer_ != nullptr || fakeInput_ != nullptr; }
    // Desktop coordinates, as the X11 root window counts them. False when
    // there is nothing to move to or the compositor has gone.
    bool moveTo(QPointF position);
    // By a distance in the compositor's pixels from wherever the pointer
    // is, which the compositor alone knows for sure. A distance of nothing
    // still counts as a motion: the compositor tells the window under the
    // pointer where it is.
    bool moveBy(QPointF distance);

private:
    WaylandConnection& connection_;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    org_kde_kwin_fake_input* fakeInput_ = nullptr; // not ours: the connection's
};

} // namespace platform
