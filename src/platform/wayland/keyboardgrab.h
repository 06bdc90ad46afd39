#pragma once

#include <QPointer>
#include <QWindow>

struct wl_buffer;
struct wl_keyboard;
struct wl_surface;
struct zwlr_layer_surface_v1;

namespace platform {

class WaylandConnection;

// Takes the keyboard from whatever program has it, for one of our windows:
// a compositor gives an Xwayland window the keyboard only from another
// window of ours, never from a native program. A clear surface on the
// overlay layer, which lets the pointer through, asks for the keyboard
// alone; each key it gets is handed to the window as a key press, and goes
// no further. Lasts until the window hides or release() is called.
class KeyboardGrab final : public QObject {
    Q_OBJECT

public:
    explicit KeyboardGrab(WaylandConnection& connection);
    ~KeyboardGrab() override;

    // False when the compositor offers no layer shell.
    bool grab(QWindow* window);
    void release();
    bool active() const { return surface_ != nullptr; }
    bool holds(const QWindow* window) const { return active() && window_ == window; }

    // Called by the protocol listeners.
    void configured(std::uint32_t serial);
    void key(std::uint32_t keycode, std::uint32_t state);
    void closed();

private slots:
    void updateKeyboard();

private:
    WaylandConnection& connection_;
    QPointer<QWindow> window_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layerSurface_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
};

} // namespace platform
