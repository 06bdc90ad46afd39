/*
 * Opens a Wayland connection of its own and shows one xdg-shell toplevel filled with a single
 * colour, answering pings, acknowledging configures, tracking activation and counting key presses.
 * The listener tables at the top turn each protocol event into a call on the NativeWindow passed
 * as user data, so every listener is added with `this`. The constructor binds the globals in one
 * roundtrip, then creates the surface and commits it with no buffer. The buffer is attached only
 * on the first configure, so shown() stays false until dispatch has read one. Without a display,
 * compositor, shm or wm_base, construction stops early and no window appears.
 */
#include "nativewindow.h"

#include "waylanddispatch.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <cstring>
#include <unistd.h>

namespace {

NativeWindow* windowOf(void* data) { return static_cast<NativeWindow*>(data); }

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    windowOf(data)->global(registry, name, interface);
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
// Removed globals are ignored: an object already bound stays in use.
const wl_registry_listener kRegistry{onGlobal, onGlobalRemove};

void onPing(void* data, xdg_wm_base*, std::uint32_t serial) { windowOf(data)->ping(serial); }
const xdg_wm_base_listener kWmBase{onPing};

void onSurfaceConfigure(void* data, xdg_surface*, std::uint32_t serial) { windowOf(data)->configure(serial); }
const xdg_surface_listener kSurface{onSurfaceConfigure};

// The size is stored before anything else; the xdg_surface configure that closes the same event
// sequence then draws at that size.
void onToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array* states)
{
    windowOf(data)->toplevelSize(width, height);
    bool activated = false;
    // states is a wl_array of 32-bit values, so its entry count is size / 4; for example, 8 bytes
    // hold two states.
    const auto* state = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
        activated = activated || state[i] == XDG_TOPLEVEL_STATE_ACTIVATED;
    windowOf(data)->toplevelConfigure(activated);
}
void onToplevelClose(void*, xdg_toplevel*) {}
void onConfigureBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void onCapabilities(void*, xdg_toplevel*, wl_array*) {}
// The close, bounds and capabilities events are accepted and do nothing.
const xdg_toplevel_listener kToplevel{onToplevelConfigure, onToplevelClose, onConfigureBounds, onCapabilities};

// Overloads the toplevel handler of the same name; the parameter types decide which one each
// listener table takes.
void onCapabilities(void* data, wl_seat*, std::uint32_t capabilities) { windowOf(data)->seatCapabilities(capabilities); }
void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeat{onCapabilities, onSeatName};

// The keymap is never read, so the descriptor is closed at once; otherwise each keymap event would
// leave one open.
void onKeymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); }
void onKeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void onKeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
// Only presses are counted; releases reach this handler too and are ignored.
void onKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state)
{
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED)
        windowOf(data)->keyPressed();
}
void onModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void onRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener kKeyboard{onKeymap, onKeyboardEnter, onKeyboardLeave, onKey, onModifiers, onRepeatInfo};

} // namespace

NativeWindow::NativeWindow(const QString& appId)
{
    // A null name connects to the display the environment names.
    display_ = wl_display_connect(nullptr);
    if (!display_)
        return;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistry, this);
    // The roundtrip makes the registry deliver every global, and global() bind them, before the
    // check below; a missing seat does not stop the window.
    wl_display_roundtrip(display_);
    if (!compositor_ || !shm_ || !wmBase_)
        return;
    surface_ = wl_compositor_create_surface(compositor_);
    xdgSurface_ = xdg_wm_base_get_xdg_surface(wmBase_, surface_);
    xdg_surface_add_listener(xdgSurface_, &kSurface, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &kToplevel, this);
    // The same string serves as both app id and title.
    xdg_toplevel_set_app_id(toplevel_, appId.toUtf8().constData());
    xdg_toplevel_set_title(toplevel_, appId.toUtf8().constData());
    // Where the compositor does not tile (KWin), as large as a slide show.
    xdg_toplevel_set_maximized(toplevel_);
    // This first commit carries no buffer; it asks the compositor for the first configure, which
    // draws the window.
    wl_surface_commit(surface_);
    wl_display_flush(display_);
}

// Objects go in roughly the reverse order of their making, before the registry and the connection.
// The registry needs no check, because it exists whenever display_ does.
NativeWindow::~NativeWindow()
{
    if (!display_)
        return;
    if (keyboard_)
        wl_keyboard_destroy(keyboard_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (toplevel_)
        xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_)
        xdg_surface_destroy(xdgSurface_);
    if (surface_)
        wl_surface_destroy(surface_);
    if (buffer_)
        wl_buffer_destroy(buffer_);
    if (wmBase_)
        xdg_wm_base_destroy(wmBase_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (compositor_)
        wl_compositor_destroy(compositor_);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

// Binds compositor version 4, shm 1, wm_base 1 and seat 5, and only the first seat announced.
// wm_base gets its listener straight away so that a ping can be answered before the window exists.
void NativeWindow::global(wl_registry* registry, unsigned name, const char* interface)
{
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        wmBase_ = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(wmBase_, &kWmBase, this);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat_) {
        seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
        wl_seat_add_listener(seat_, &kSeat, this);
    }
}

void NativeWindow::seatCapabilities(unsigned capabilities)
{
    // The seat has a keyboard only while a (virtual) keyboard is there.
    const bool has = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (has && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &kKeyboard, this);
    } else if (!has && keyboard_) {
        // The seat is bound at version 5, which has the keyboard release request.
        wl_keyboard_release(keyboard_);
        keyboard_ = nullptr;
    }
}

// A ping must be answered with the same serial, or the compositor may treat the window as
// unresponsive.
void NativeWindow::ping(unsigned serial) { xdg_wm_base_pong(wmBase_, serial); }

void NativeWindow::toplevelConfigure(bool activated) { activated_ = activated; }

void NativeWindow::toplevelSize(int width, int height)
{
    // 0 leaves the size to us; anything else is the tile the compositor gives.
    if (width > 0 && height > 0 && width <= 8192 && height <= 8192) {
        width_ = width;
        height_ = height;
    }
}

void NativeWindow::configure(unsigned serial)
{
    // Each serial is acknowledged before the commit it belongs to. The buffer is made again only
    // when the size has changed since the last one, and it is attached and committed on every
    // configure.
    xdg_surface_ack_configure(xdgSurface_, serial);
    if (!buffer_ || bufferWidth_ != width_ || bufferHeight_ != height_) {
        // Plain light grey (0xf0f0f0) over the whole window.
        if (buffer_)
            wl_buffer_destroy(buffer_);
        // With XRGB8888 the top byte of 0xfff0f0f0 is ignored.
        buffer_ = solidBuffer(shm_, width_, height_, 0xfff0f0f0, WL_SHM_FORMAT_XRGB8888);
        bufferWidth_ = width_;
        bufferHeight_ = height_;
    }
    wl_surface_attach(surface_, buffer_, 0, 0);
    wl_surface_commit(surface_);
}

// Reports false when the connection to the compositor has gone.
bool NativeWindow::dispatch(int timeoutMs) { return dispatchWithin(display_, timeoutMs); }
