/*
 * Keeps a wl_pointer on the connection's seat while the seat has one, and reports each pointer
 * enter on one of our surfaces to `entered`, surface-local position included. updatePointer() runs
 * at construction and again on every seatChanged signal, creating or destroying the pointer to
 * match the seat. Every other pointer event is ignored, and each enter is handed on by a queued
 * call rather than from inside the protocol listener.
 */
#include "platform/wayland/pointercatch.h"

#include "platform/wayland/waylandconnection.h"

#include <wayland-client.h>

namespace platform {
namespace {

void onEnter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
{
    // Wayland's fixed-point coordinates become doubles in the surface's own coordinates.
    static_cast<PointerCatch*>(data)->enteredAt(surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void onLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void onMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void onButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void onAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void onFrame(void*, wl_pointer*) {}
void onAxisSource(void*, wl_pointer*, std::uint32_t) {}
void onAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void onAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void onAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
// libwayland calls these slots by position in the protocol's event order, so every slot is filled
// even where the handler does nothing.
const wl_pointer_listener kPointer{onEnter, onLeave,      onMotion,   onButton,       onAxis,
                                   onFrame, onAxisSource, onAxisStop, onAxisDiscrete, onAxisValue120};

} // namespace

PointerCatch::PointerCatch(WaylandConnection& connection, Entered entered)
    : connection_(connection), entered_(std::move(entered))
{
    // Connected before the first update, so a seat change arriving in between is not missed.
    connect(&connection_, &WaylandConnection::seatChanged, this, &PointerCatch::updatePointer);
    updatePointer();
}

PointerCatch::~PointerCatch()
{
    if (pointer_) {
        wl_pointer_destroy(pointer_);
        // Flushed so the destroy request leaves now instead of waiting in the connection's buffer.
        connection_.flush();
    }
}

void PointerCatch::updatePointer()
{
    // A pointer asked of a seat that has none is a protocol error, which
    // would end the whole connection.
    const bool wanted = connection_.connected() && connection_.hasPointer();
    if (wanted && !pointer_) {
        pointer_ = wl_seat_get_pointer(connection_.seat());
        wl_pointer_add_listener(pointer_, &kPointer, this);
    } else if (!wanted && pointer_) {
        wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
    }
    // Flushed after any change, so a new pointer or a destroyed one reaches the compositor without
    // waiting for another request.
    connection_.flush();
}

void PointerCatch::enteredAt(wl_surface* surface, double x, double y)
{
    QMetaObject::invokeMethod(
        this, [this, surface, at = QPointF(x, y)] { entered_(surface, at); }, Qt::QueuedConnection);
}

} // namespace platform
