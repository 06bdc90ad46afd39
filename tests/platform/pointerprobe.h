#pragma once

#include <QPointF>
#include <QRect>

#include <cstdint>
#include <map>
#include <optional>

struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

// A client of its own that tells where the compositor's pointer is: a clear
// surface over each output, on the overlay layer, and the pointer's events
// on them. Not the program under test, so it cannot be fooled by what that
// program believes.
class PointerProbe {
public:
    PointerProbe();
    ~PointerProbe();
    PointerProbe(const PointerProbe&) = delete;
    PointerProbe& operator=(const PointerProbe&) = delete;

    // Whether it covers every output and has the pointer's events.
    bool ready() const;
    // Reads what the compositor has said within the time; false when it has gone.
    bool dispatch(int timeoutMs);
    // Compositor coordinates; empty until the pointer was over a surface.
    std::optional<QPointF> position() const { return position_; }
    int outputCount() const { return int(outputs_.size()); }
    // Lets the pointer through to what is below, as if the probe were not
    // there, or takes it again (at its next motion).
    void standAside(bool aside);

    struct Output {
        wl_output* output = nullptr;
        zxdg_output_v1* xdgOutput = nullptr;
        wl_surface* surface = nullptr;
        zwlr_layer_surface_v1* layerSurface = nullptr;
        wl_buffer* buffer = nullptr;
        QRect logical;
        bool shown = false;
    };

    // Called by the protocol listeners.
    void global(wl_registry* registry, std::uint32_t name, const char* interface);
    void configure(zwlr_layer_surface_v1* layerSurface, std::uint32_t serial, std::uint32_t width,
                   std::uint32_t height);
    void logicalPosition(zxdg_output_v1* xdgOutput, int x, int y);
    void logicalSize(zxdg_output_v1* xdgOutput, int width, int height);
    void seatCapabilities(std::uint32_t capabilities);
    void pointerAt(wl_surface* surface, double x, double y);
    void pointerMoved(double x, double y);

private:
    void cover(Output& output);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    zxdg_output_manager_v1* xdgOutputManager_ = nullptr;
    std::map<std::uint32_t, Output> outputs_;
    wl_surface* pointerSurface_ = nullptr;
    std::optional<QPointF> position_;
};
