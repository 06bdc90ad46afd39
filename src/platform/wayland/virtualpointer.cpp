#include "platform/wayland/virtualpointer.h"

#include "platform/wayland/waylandconnection.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <chrono>

namespace platform {

VirtualPointer::VirtualPointer(WaylandConnection& connection) : connection_(connection)
{
    if (connection_.virtualPointerManager()) {
        // No seat: the compositor's default one.
        pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(connection_.virtualPointerManager(), nullptr);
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
    if (!pointer_ || !connection_.connected())
        return false;
    const AbsoluteMotion motion = connection_.layout().motionTo(position);
    if (motion.xExtent == 0 || motion.yExtent == 0)
        return false;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto milliseconds = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, milliseconds, motion.x, motion.y, motion.xExtent,
                                            motion.yExtent);
    zwlr_virtual_pointer_v1_frame(pointer_);
    return connection_.flush();
}

} // namespace platform
