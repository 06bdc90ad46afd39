#pragma once

#include <QString>

struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_keyboard;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;

// A window of a native Wayland program whose app id the test chooses, in
// place of a presentation program: plain light grey (0xf0f0f0), as a slide, at whatever size the
// compositor gives it. A connection of its own, like a separate
// program's.
class NativeWindow {
public:
    explicit NativeWindow(const QString& appId);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    bool shown() const { return buffer_ != nullptr; }
    bool activated() const { return activated_; }
    // Key presses that reached the window, counted from the start.
    int keysPressed() const { return keysPressed_; }
    // Reads what the compositor has said within the time; false when it has gone.
    bool dispatch(int timeoutMs);

    // Called by the protocol listeners.
    void global(wl_registry* registry, unsigned name, const char* interface);
    void configure(unsigned serial);
    void toplevelConfigure(bool activated);
    void toplevelSize(int width, int height);
    void ping(unsigned serial);
    void seatCapabilities(unsigned capabilities);
    void keyPressed() { ++keysPressed_; }

private:
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    xdg_wm_base* wmBase_ = nullptr;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    int keysPressed_ = 0;
    bool activated_ = false;
    int width_ = 320;
    int height_ = 240;
    int bufferWidth_ = 0;
    int bufferHeight_ = 0;
};
