/*
 * Opens its own Wayland connection and puts a solid blue bar, kHeight tall, along the bottom of an
 * output on the layer shell's top layer. It reserves that height as an exclusive zone for other
 * windows to avoid. The constructor binds the compositor, shm and layer shell in one roundtrip,
 * creates and commits the layer surface with no buffer, and draws on the first configure that
 * dispatch reads. If a global is missing, no surface is made.
 */
#include "panel.h"

#include "waylanddispatch.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace {

Panel* panelOf(void* data) { return static_cast<Panel*>(data); }

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    panelOf(data)->global(registry, name, interface);
}
// Removed globals are ignored.
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry{onGlobal, onGlobalRemove};

void onConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width, std::uint32_t height)
{
    panelOf(data)->configure(serial, width, height);
}
void onClosed(void*, zwlr_layer_surface_v1*) {}
const zwlr_layer_surface_v1_listener kLayerSurface{onConfigure, onClosed};

} // namespace

Panel::Panel()
{
    display_ = wl_display_connect(nullptr);
    if (!display_)
        return;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistry, this);
    wl_display_roundtrip(display_);
    if (!compositor_ || !shm_ || !layerShell_)
        return;
    surface_ = wl_compositor_create_surface(compositor_);
    // A null output leaves the choice of output to the compositor.
    layerSurface_ = zwlr_layer_shell_v1_get_layer_surface(layerShell_, surface_, nullptr,
                                                          ZWLR_LAYER_SHELL_V1_LAYER_TOP, "panel");
    zwlr_layer_surface_v1_set_anchor(layerSurface_, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                        ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                        ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Width 0 with both left and right anchors lets the compositor give the full width in its
    // configure.
    zwlr_layer_surface_v1_set_size(layerSurface_, 0, kHeight);
    zwlr_layer_surface_v1_set_exclusive_zone(layerSurface_, kHeight);
    zwlr_layer_surface_v1_add_listener(layerSurface_, &kLayerSurface, this);
    wl_surface_commit(surface_);
    wl_display_flush(display_);
}

// The layer surface is destroyed before its wl_surface, and both before the globals and the
// connection.
Panel::~Panel()
{
    if (!display_)
        return;
    if (layerSurface_)
        zwlr_layer_surface_v1_destroy(layerSurface_);
    if (surface_)
        wl_surface_destroy(surface_);
    if (buffer_)
        wl_buffer_destroy(buffer_);
    if (layerShell_)
        zwlr_layer_shell_v1_destroy(layerShell_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (compositor_)
        wl_compositor_destroy(compositor_);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

void Panel::global(wl_registry* registry, unsigned name, const char* interface)
{
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
        layerShell_ = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
}

// Every serial is acknowledged, but the buffer is made only once, at the first acceptable size;
// later sizes keep it. A size outside 1..8192 leaves buffer_ null, and null is what gets attached.
void Panel::configure(unsigned serial, unsigned width, unsigned height)
{
    zwlr_layer_surface_v1_ack_configure(layerSurface_, serial);
    if (!buffer_ && width > 0 && height > 0 && width <= 8192 && height <= 8192)
        buffer_ = solidBuffer(shm_, int(width), int(height), 0xff2060c0, WL_SHM_FORMAT_XRGB8888);
    wl_surface_attach(surface_, buffer_, 0, 0);
    wl_surface_commit(surface_);
}

// False once the connection to the compositor has gone.
bool Panel::dispatch(int timeoutMs) { return dispatchWithin(display_, timeoutMs); }
