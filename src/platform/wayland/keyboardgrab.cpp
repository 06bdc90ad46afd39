#include "platform/wayland/keyboardgrab.h"

#include "platform/wayland/waylandconnection.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

KeyboardGrab* grabOf(void* data) { return static_cast<KeyboardGrab*>(data); }

void onConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t, std::uint32_t)
{
    grabOf(data)->configured(serial);
}
void onClosed(void* data, zwlr_layer_surface_v1*) { grabOf(data)->closed(); }
const zwlr_layer_surface_v1_listener kLayerSurface{onConfigure, onClosed};

void onKeymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t)
{
    close(fd); // keys are handed on by their codes; the keymap is not needed
}
void onEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void onLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void onKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state)
{
    grabOf(data)->key(key, state);
}
void onModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void onRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener kKeyboard{onKeymap, onEnter, onLeave, onKey, onModifiers, onRepeatInfo};

// Linux input codes of the keys that alone are no key press.
bool isModifier(std::uint32_t code)
{
    switch (code) {
    case 29: case 97:   // Control
    case 42: case 54:   // Shift
    case 56: case 100:  // Alt
    case 125: case 126: // Super
    case 58: case 69:   // Caps Lock, Num Lock
        return true;
    default:
        return false;
    }
}

} // namespace

KeyboardGrab::KeyboardGrab(WaylandConnection& connection) : connection_(connection)
{
    connect(&connection_, &WaylandConnection::seatChanged, this, &KeyboardGrab::updateKeyboard);
}

void KeyboardGrab::updateKeyboard()
{
    // A keyboard asked of a seat that has none is a protocol error, which
    // would end the whole connection.
    const bool wanted = surface_ && connection_.connected() && connection_.hasKeyboard();
    if (wanted && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(connection_.seat());
        wl_keyboard_add_listener(keyboard_, &kKeyboard, this);
    } else if (!wanted && keyboard_) {
        wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
    }
    connection_.flush();
}

KeyboardGrab::~KeyboardGrab() { release(); }

bool KeyboardGrab::grab(QWindow* window)
{
    if (!window || !connection_.connected() || !connection_.layerShell() || !connection_.compositor()
        || !connection_.shm() || !connection_.seat())
        return false;
    if (window_ != window) {
        if (window_)
            disconnect(window_, nullptr, this, nullptr);
        window_ = window;
        connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible)
                release();
        });
    }
    if (surface_)
        return true;
    surface_ = wl_compositor_create_surface(connection_.compositor());
    // The pointer goes through to the windows below: an empty input region.
    wl_region* nothing = wl_compositor_create_region(connection_.compositor());
    wl_surface_set_input_region(surface_, nothing);
    wl_region_destroy(nothing);
    layerSurface_ = zwlr_layer_shell_v1_get_layer_surface(connection_.layerShell(), surface_, nullptr,
                                                          ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "presenter-keys");
    zwlr_layer_surface_v1_set_size(layerSurface_, 1, 1);
    zwlr_layer_surface_v1_set_anchor(layerSurface_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface_, 1);
    zwlr_layer_surface_v1_add_listener(layerSurface_, &kLayerSurface, this);
    wl_surface_commit(surface_);
    updateKeyboard();
    connection_.flush();
    return true;
}

void KeyboardGrab::configured(std::uint32_t serial)
{
    if (!layerSurface_)
        return;
    zwlr_layer_surface_v1_ack_configure(layerSurface_, serial);
    if (!buffer_) {
        // One clear pixel: a surface needs a buffer to be shown.
        const int fd = memfd_create("presenter-keys", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, 4) != 0) {
            if (fd >= 0)
                close(fd);
            return;
        }
        wl_shm_pool* pool = wl_shm_create_pool(connection_.shm(), fd, 4);
        buffer_ = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
        wl_shm_pool_destroy(pool);
        close(fd);
    }
    wl_surface_attach(surface_, buffer_, 0, 0);
    wl_surface_commit(surface_);
    connection_.flush();
}

void KeyboardGrab::key(std::uint32_t keycode, std::uint32_t state)
{
    if (!surface_ || !window_ || state != WL_KEYBOARD_KEY_STATE_PRESSED || isModifier(keycode))
        return;
    // Later, from the event loop: what the key sets off may read from this
    // same connection. As the window would have had it from X: the X key
    // code is the Linux one plus 8.
    QMetaObject::invokeMethod(
        this,
        [this, keycode] {
            if (!window_)
                return;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, keycode + 8, 0, 0);
            QCoreApplication::sendEvent(window_, &press);
        },
        Qt::QueuedConnection);
}

void KeyboardGrab::closed() { release(); }

void KeyboardGrab::release()
{
    if (layerSurface_)
        zwlr_layer_surface_v1_destroy(layerSurface_);
    if (surface_)
        wl_surface_destroy(surface_);
    if (buffer_)
        wl_buffer_destroy(buffer_);
    layerSurface_ = nullptr;
    surface_ = nullptr;
    buffer_ = nullptr;
    if (keyboard_) {
        wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
    }
    connection_.flush();
}

} // namespace platform
