/*
 * Finds the compositor's pointer from a separate Wayland connection. The constructor binds the
 * globals it needs, learns each output's logical place from xdg-output, and covers each known
 * output with an overlay layer surface the size of the output. Each surface shows a clear buffer
 * once configured. Enter and motion events on those surfaces are turned into compositor
 * coordinates by adding the output's logical origin. standAside() empties or restores the
 * surfaces' input regions, so the pointer can reach what lies below.
 */
#include "pointerprobe.h"

#include "waylanddispatch.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstring>

namespace {

// Every listener is registered with the probe itself as its user data, so the cast here gives back
// the PointerProbe.
PointerProbe* probeOf(void* data) { return static_cast<PointerProbe*>(data); }

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    probeOf(data)->global(registry, name, interface);
}
// Removed globals are ignored, so outputs_ keeps an entry for each output announced since
// connecting.
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry{onGlobal, onGlobalRemove};

void onConfigure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial, std::uint32_t width,
                 std::uint32_t height)
{
    probeOf(data)->configure(surface, serial, width, height);
}
void onClosed(void*, zwlr_layer_surface_v1*) {}
const zwlr_layer_surface_v1_listener kLayerSurface{onConfigure, onClosed};

void onPosition(void* data, zxdg_output_v1* output, std::int32_t x, std::int32_t y)
{
    probeOf(data)->logicalPosition(output, x, y);
}
void onSize(void* data, zxdg_output_v1* output, std::int32_t width, std::int32_t height)
{
    probeOf(data)->logicalSize(output, width, height);
}
void onOutputDone(void*, zxdg_output_v1*) {}
void onOutputText(void*, zxdg_output_v1*, const char*) {}
// The listener tables follow the protocols' event order; the output's name and description events
// both go to onOutputText.
const zxdg_output_v1_listener kXdgOutput{onPosition, onSize, onOutputDone, onOutputText, onOutputText};

void onCapabilities(void* data, wl_seat*, std::uint32_t capabilities) { probeOf(data)->seatCapabilities(capabilities); }
void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeat{onCapabilities, onSeatName};

void onEnter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
{
    probeOf(data)->pointerAt(surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
}
// Leave clears pointerSurface_, so motion meant for other surfaces changes nothing; position_
// keeps its last value.
void onLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) { probeOf(data)->pointerAt(nullptr, 0, 0); }
void onMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    probeOf(data)->pointerMoved(wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void onButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void onAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void onFrame(void*, wl_pointer*) {}
void onAxisSource(void*, wl_pointer*, std::uint32_t) {}
void onAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void onAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
// Only enter, leave and motion matter to the probe; every other pointer event is accepted and
// dropped.
const wl_pointer_listener kPointer{onEnter,      onLeave,    onMotion,       onButton,      onAxis,
                                   onFrame,      onAxisSource, onAxisStop,   onAxisDiscrete, onAxisDiscrete};

} // namespace

PointerProbe::PointerProbe()
{
    // With a null name the connection follows WAYLAND_DISPLAY; on failure display_ stays null,
    // ready() is false and the destructor does nothing.
    display_ = wl_display_connect(nullptr);
    if (!display_)
        return;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistry, this);
    // The first roundtrip delivers the globals. Binding them queues seat capabilities and
    // xdg-output geometry, which the second roundtrip collects, so pointer_ and the logical rects
    // exist before any output is covered.
    wl_display_roundtrip(display_);
    wl_display_roundtrip(display_);
    for (auto& [name, output] : outputs_)
        cover(output);
    // This third roundtrip brings each layer surface its first configure, which attaches the
    // buffer.
    wl_display_roundtrip(display_);
}

PointerProbe::~PointerProbe()
{
    if (!display_)
        return;
    // Each output's objects are destroyed before the output itself, and all of them before the
    // globals, the registry and the connection.
    for (auto& [name, output] : outputs_) {
        if (output.buffer)
            wl_buffer_destroy(output.buffer);
        if (output.layerSurface)
            zwlr_layer_surface_v1_destroy(output.layerSurface);
        if (output.surface)
            wl_surface_destroy(output.surface);
        if (output.xdgOutput)
            zxdg_output_v1_destroy(output.xdgOutput);
        wl_output_destroy(output.output);
    }
    if (pointer_)
        wl_pointer_destroy(pointer_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (xdgOutputManager_)
        zxdg_output_manager_v1_destroy(xdgOutputManager_);
    if (layerShell_)
        zwlr_layer_shell_v1_destroy(layerShell_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (compositor_)
        wl_compositor_destroy(compositor_);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

void PointerProbe::global(wl_registry* registry, std::uint32_t name, const char* interface)
{
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat_) {
        seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
        wl_seat_add_listener(seat_, &kSeat, this);
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        layerShell_ = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        xdgOutputManager_ =
            static_cast<zxdg_output_manager_v1*>(wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 2));
        // The manager may be announced after some outputs, so those get their xdg_output here;
        // outputs announced after it get one below. Either order gives each output one.
        for (auto& [outputName, output] : outputs_) {
            output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, output.output);
            zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutput, this);
        }
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        // Outputs are keyed by their registry name.
        Output& output = outputs_[name];
        output.output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
        if (xdgOutputManager_) {
            output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, output.output);
            zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutput, this);
        }
    }
}

void PointerProbe::cover(Output& output)
{
    // Needs both globals; an existing surface makes a second call do nothing.
    if (!compositor_ || !layerShell_ || output.surface)
        return;
    output.surface = wl_compositor_create_surface(compositor_);
    output.layerSurface = zwlr_layer_shell_v1_get_layer_surface(layerShell_, output.surface, output.output,
                                                                 ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "pointer-probe");
    // Anchored to all four edges and given no size, so the configure asks for the whole output.
    zwlr_layer_surface_v1_set_anchor(output.layerSurface,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // An exclusive zone of -1 keeps the surface from being moved aside for other surfaces'
    // exclusive zones, such as a panel's, so it still spans the full output.
    zwlr_layer_surface_v1_set_exclusive_zone(output.layerSurface, -1);
    zwlr_layer_surface_v1_add_listener(output.layerSurface, &kLayerSurface, this);
    // A first commit without a buffer asks the compositor for the first configure.
    wl_surface_commit(output.surface);
}

void PointerProbe::standAside(bool aside)
{
    for (auto& [name, output] : outputs_) {
        if (!output.surface)
            continue;
        wl_region* region = wl_compositor_create_region(compositor_);
        // Left empty when aside, so pointer input passes through. Otherwise it covers the output's
        // logical size, from the surface's own origin.
        if (!aside)
            wl_region_add(region, 0, 0, output.logical.width(), output.logical.height());
        wl_surface_set_input_region(output.surface, region);
        wl_region_destroy(region);
        wl_surface_commit(output.surface);
    }
    // Aside, the probe gets no more events, so a kept position would be stale; it is known again
    // at the next enter or motion.
    if (aside)
        position_.reset();
    // In force before anything that follows: another client's motion is
    // not ordered after ours otherwise.
    wl_display_roundtrip(display_);
}

void PointerProbe::configure(zwlr_layer_surface_v1* layerSurface, std::uint32_t serial, std::uint32_t width,
                             std::uint32_t height)
{
    for (auto& [name, output] : outputs_) {
        if (output.layerSurface != layerSurface)
            continue;
        // The configure is acknowledged before the commit that answers it.
        zwlr_layer_surface_v1_ack_configure(layerSurface, serial);
        // The buffer is made once, at the first nonzero size. Zero sizes or a missing wl_shm leave
        // it null, so the commit shows nothing and shown stays false.
        if (!output.buffer && width > 0 && height > 0 && shm_)
            output.buffer = solidBuffer(shm_, int(width), int(height), 0, WL_SHM_FORMAT_ARGB8888); // clear
        wl_surface_attach(output.surface, output.buffer, 0, 0);
        wl_surface_commit(output.surface);
        output.shown = output.buffer != nullptr;
    }
}

void PointerProbe::logicalPosition(zxdg_output_v1* xdgOutput, int x, int y)
{
    for (auto& [name, output] : outputs_)
        if (output.xdgOutput == xdgOutput)
            output.logical.moveTo(x, y);
}

void PointerProbe::logicalSize(zxdg_output_v1* xdgOutput, int width, int height)
{
    for (auto& [name, output] : outputs_)
        if (output.xdgOutput == xdgOutput)
            output.logical.setSize({width, height});
}

void PointerProbe::seatCapabilities(std::uint32_t capabilities)
{
    // The capabilities event can come again, so the pointer is taken only once.
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &kPointer, this);
    }
}

void PointerProbe::pointerAt(wl_surface* surface, double x, double y)
{
    pointerSurface_ = surface;
    if (surface)
        pointerMoved(x, y);
}

void PointerProbe::pointerMoved(double x, double y)
{
    for (const auto& [name, output] : outputs_) {
        if (output.surface && output.surface == pointerSurface_)
            position_ = QPointF(output.logical.x() + x, output.logical.y() + y);
    }
}

bool PointerProbe::ready() const
{
    // Ready only with a connection, a pointer and at least one output, each covered by a surface
    // that has shown its buffer.
    if (!display_ || !pointer_ || outputs_.empty())
        return false;
    for (const auto& [name, output] : outputs_)
        if (!output.shown)
            return false;
    return true;
}

bool PointerProbe::dispatch(int timeoutMs) { return dispatchWithin(display_, timeoutMs); }
