#pragma once

struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_registry;
struct wl_shm;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

// A desktop's panel, as a bar program draws one: a strip along the bottom of
// an output on the layer shell's top layer, which windows stay clear of,
// plain blue (0x2060c0). A connection of its own, like a separate program's.
class Panel {
public:
    static constexpr int kHeight = 40;

    Panel();
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    bool shown() const { return buffer_ != nullptr; }
    // Reads what the compositor has said within the time; false when it has gone.
    bool dispatch(int timeoutMs);

    // Called by the protocol listeners.
    void global(wl_registry* registry, unsigned name, const char* interface);
    void configure(unsigned serial, unsigned width, unsigned height);

private:
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layerSurface_ = nullptr;
    wl_buffer* buffer_ = nullptr;
};
