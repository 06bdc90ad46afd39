#pragma once

#include "platform/wayland/outputlayout.h"
#include "platform/wayland/windowlist.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>

#include <sys/types.h>

class QSocketNotifier;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_compositor;
struct wl_seat;
struct zwlr_layer_shell_v1;
struct wl_shm;
struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwlr_virtual_pointer_manager_v1;
struct org_kde_kwin_fake_input;

namespace platform {

// Our own connection to the Wayland compositor, beside the one the toolkit
// may have: the services the toolkit does not offer (the virtual pointer)
// are asked for here. Read on the main thread's event loop when the socket
// has something; never waits except for the first round trips.
class WaylandConnection final : public QObject {
    Q_OBJECT

public:
    // Null when no compositor answers at WAYLAND_DISPLAY.
    static std::unique_ptr<WaylandConnection> connectToCompositor();
    ~WaylandConnection() override;

    wl_display* display() const { return display_; }
    zwlr_virtual_pointer_manager_v1* virtualPointerManager() const { return virtualPointerManager_; }
    // KWin's way to move the pointer, offered only to programs whose desktop
    // entry asks for it; null elsewhere.
    org_kde_kwin_fake_input* fakeInput() const { return fakeInput_; }
    // Whether the compositor is KWin (it announces interfaces of its own to
    // every client): the only one whose session-bus services are asked.
    bool isKwin() const { return kwin_; }
    // The process at the other end of the socket; 0 when unknown.
    pid_t compositorPid() const;
    const OutputLayout& layout() const { return layout_; }
    // Null when the compositor does not list the windows of other programs.
    WindowList* toplevels() const { return toplevels_.get(); }
    wl_seat* seat() const { return seat_; }
    // Whether the seat has a keyboard now (WL_SEAT_CAPABILITY_KEYBOARD).
    bool hasKeyboard() const;
    // And a pointer (WL_SEAT_CAPABILITY_POINTER).
    bool hasPointer() const;

signals:
    void seatChanged();

public:
    wl_shm* shm() const { return shm_; }
    wl_compositor* compositor() const { return compositor_; }
    zwlr_layer_shell_v1* layerShell() const { return layerShell_; }
    zwlr_screencopy_manager_v1* screencopyManager() const { return screencopyManager_; }
    // The output that shows most of a screen of the desktop (in the X11
    // root's coordinates), and where that output lies; null when none does.
    wl_output* outputAt(const QRect& desktopGeometry, QRect* where = nullptr) const;

    // Sends what was asked; false once the compositor has gone.
    bool flush();
    // Waits, at most the time given, for the compositor to answer everything
    // sent so far (start-up and tests only); false when it did not.
    bool roundtrip(int timeoutMs = 1000);
    // Reads and handles what arrives within the time, at most one batch
    // (waits for a reply, such as a screen copy); false once the compositor has gone.
    bool dispatchFor(int timeoutMs);
    // Handles what the compositor has sent already, never waiting: for an
    // answer that must not lag behind the compositor's own state.
    void readEvents();
    bool connected() const;

private:
    explicit WaylandConnection(wl_display* display);
    void markLost();

    struct Output {
        wl_output* output = nullptr;
        zxdg_output_v1* xdgOutput = nullptr;
        int x = 0; // as the compositor says; checked by the layout
        int y = 0;
        int width = 0;
        int height = 0;
    };
    void addGlobal(std::uint32_t name, const char* interface, std::uint32_t version);
    void setSeatCapabilities(std::uint32_t capabilities);
    void removeGlobal(std::uint32_t name);
    void attachXdgOutput(std::uint32_t name);
    Output* outputOf(zxdg_output_v1* xdgOutput, std::uint32_t* name);
    void setOutputPosition(zxdg_output_v1* output, int x, int y);
    void setOutputSize(zxdg_output_v1* output, int width, int height);

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    zxdg_output_manager_v1* xdgOutputManager_ = nullptr;
    zwlr_virtual_pointer_manager_v1* virtualPointerManager_ = nullptr;
    org_kde_kwin_fake_input* fakeInput_ = nullptr;
    wl_seat* seat_ = nullptr;
    std::uint32_t seatCapabilities_ = 0;
    wl_shm* shm_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    zwlr_screencopy_manager_v1* screencopyManager_ = nullptr;
    std::unique_ptr<WindowList> toplevels_;
    std::map<std::uint32_t, Output> outputs_; // by registry name
    OutputLayout layout_;
    QSocketNotifier* notifier_ = nullptr;
    bool lost_ = false;
    bool kwin_ = false;

    friend struct WaylandListeners;
};

} // namespace platform
