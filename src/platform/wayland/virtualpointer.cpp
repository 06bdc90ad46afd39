/*
 * Moves the compositor's pointer through one of two protocols, chosen once at construction. It
 * uses the wlroots virtual pointer when the connection offers its manager, and otherwise KWin fake
 * input if that is bound at a version that has absolute motion. Every request is flushed at once,
 * and each move reports whether the flush succeeded.
 */
#include "platform/wayland/virtualpointer.h"

#include "fake-input-client-protocol.h"
#include "platform/wayland/waylandconnection.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <chrono>

namespace platform {
namespace {

// Event time for virtual-pointer motion, taken from the steady clock so wall-clock changes do not
// affect it. It is truncated to 32 bits and wraps about every 49.7 days.
std::uint32_t milliseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace

VirtualPointer::VirtualPointer(WaylandConnection& connection) : connection_(connection)
{
    if (connection_.virtualPointerManager()) {
        // No seat: the compositor's default one.
        pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(connection_.virtualPointerManager(), nullptr);
        connection_.flush();
    } else if (org_kde_kwin_fake_input* fake = connection_.fakeInput();
               fake && wl_proxy_get_version(reinterpret_cast<wl_proxy*>(fake)) >= ORG_KDE_KWIN_FAKE_INPUT_POINTER_MOTION_ABSOLUTE_SINCE_VERSION) {
        fakeInput_ = fake;
        // Sent once, before any motion; the two strings name the program and its reason to the
        // compositor.
        org_kde_kwin_fake_input_authenticate(fakeInput_, "Presenter", "The presentation remote moves the pointer");
        connection_.flush();
    }
}

VirtualPointer::~VirtualPointer()
{
    if (pointer_) {
        zwlr_virtual_pointer_v1_destroy(pointer_);
        connection_.flush();
    }
}

bool VirtualPointer::moveTo(QPointF position)
{
    if (!available() || !connection_.connected())
        return false;
    const AbsoluteMotion motion = connection_.layout().motionTo(position);
    // A zero extent leaves no position to express and would divide by zero below.
    if (motion.xExtent == 0 || motion.yExtent == 0)
        return false;
    if (fakeInput_) {
        // In the compositor's own coordinates, kept on an output as above.
        const QRect bounds = connection_.layout().bounds();
        // Scales the layout fraction onto the bounds rectangle; for example, motion.x 960 of
        // xExtent 1920 over bounds x 0, width 3840 gives 0 + 960 * 3840 / 1920 = 1920.
        const double x = bounds.x() + double(motion.x) * bounds.width() / motion.xExtent;
        const double y = bounds.y() + double(motion.y) * bounds.height() / motion.yExtent;
        org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput_, wl_fixed_from_double(x), wl_fixed_from_double(y));
        return connection_.flush();
    }
    // The virtual pointer takes the position as x / xExtent of the whole layout; the frame request
    // that follows closes the motion into one pointer event.
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, milliseconds(), motion.x, motion.y, motion.xExtent,
                                            motion.yExtent);
    zwlr_virtual_pointer_v1_frame(pointer_);
    return connection_.flush();
}

bool VirtualPointer::moveBy(QPointF distance)
{
    if (!available() || !connection_.connected())
        return false;
    const wl_fixed_t dx = wl_fixed_from_double(distance.x());
    const wl_fixed_t dy = wl_fixed_from_double(distance.y());
    if (fakeInput_) {
        // Relative motion needs no version check beyond the one made at construction.
        org_kde_kwin_fake_input_pointer_motion(fakeInput_, dx, dy);
    } else {
        zwlr_virtual_pointer_v1_motion(pointer_, milliseconds(), dx, dy);
        zwlr_virtual_pointer_v1_frame(pointer_);
    }
    return connection_.flush();
}

} // namespace platform
