/*
 * Owns the program's one connection to the Wayland compositor. It binds the globals it needs from
 * the registry, records each output's logical geometry from xdg-output into layout_, and follows
 * the seat's capabilities. Events are read from Qt's event loop through a socket notifier, or
 * synchronously by roundtrip and dispatchFor. connectToCompositor is how a connection is made,
 * because its two round trips fill in the globals and the output geometry. After any failed flush,
 * read, dispatch or late round trip, lost_ stays set: later calls return false without touching
 * the socket, and the notifier stays off.
 */
#include "platform/wayland/waylandconnection.h"

#include "fake-input-client-protocol.h"
#include "plasma-window-management-client-protocol.h"
#include "platform/wayland/plasmawindowlist.h"
#include "platform/wayland/toplevellist.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace platform {

// The C callbacks of libwayland, turned into calls on the connection.
struct WaylandListeners {
    // data is the connection passed when the listener was added in the constructor.
    static void global(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version)
    {
        static_cast<WaylandConnection*>(data)->addGlobal(name, interface, version);
    }
    static void globalRemove(void* data, wl_registry*, std::uint32_t name)
    {
        static_cast<WaylandConnection*>(data)->removeGlobal(name);
    }
    static constexpr wl_registry_listener registry{global, globalRemove};

    static void logicalPosition(void* data, zxdg_output_v1* output, std::int32_t x, std::int32_t y)
    {
        static_cast<WaylandConnection*>(data)->setOutputPosition(output, x, y);
    }
    static void logicalSize(void* data, zxdg_output_v1* output, std::int32_t width, std::int32_t height)
    {
        static_cast<WaylandConnection*>(data)->setOutputSize(output, width, height);
    }
    // The done, name and description events are ignored; position and size are applied as each one
    // arrives.
    static void ignoreDone(void*, zxdg_output_v1*) {}
    static void ignoreText(void*, zxdg_output_v1*, const char*) {}
    static void seatCapabilities(void* data, wl_seat*, std::uint32_t capabilities)
    {
        static_cast<WaylandConnection*>(data)->setSeatCapabilities(capabilities);
    }
    static void seatName(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener seat{seatCapabilities, seatName};
    static constexpr zxdg_output_v1_listener xdgOutput{logicalPosition, logicalSize, ignoreDone, ignoreText,
                                                       ignoreText};
};

std::unique_ptr<WaylandConnection> WaylandConnection::connectToCompositor()
{
    // A null name connects to the compositor the environment names; if there is none to reach,
    // there is no connection.
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return nullptr;
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    // Two round trips: the globals, then what the outputs say of themselves.
    // A compositor busy with other programs starting beside us (KWin under
    // load took more than a second) is given a few seconds; one that does
    // not answer by then is not waited for.
    constexpr int kFirstAnswerMs = 5000;
    // The first round trip delivers the globals, and addGlobal asks each output for its
    // xdg-output; the second brings their positions and sizes. On failure the unique_ptr destroys
    // the half-made connection.
    if (!connection->roundtrip(kFirstAnswerMs) || !connection->roundtrip(kFirstAnswerMs))
        return nullptr;
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display) : display_(display)
{
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &WaylandListeners::registry, this);
    // The notifier has this as its Qt parent but is deleted by hand in the destructor, before the
    // display's descriptor closes.
    notifier_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &WaylandConnection::readEvents);
}

WaylandConnection::~WaylandConnection()
{
    // Every proxy is destroyed while the display is still connected; toplevels_.reset lets the
    // window list destroy its own proxies first.
    for (auto& [name, output] : outputs_) {
        if (output.xdgOutput)
            zxdg_output_v1_destroy(output.xdgOutput);
        if (output.output)
            wl_output_destroy(output.output);
    }
    toplevels_.reset();
    if (screencopyManager_)
        zwlr_screencopy_manager_v1_destroy(screencopyManager_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (fakeInput_)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(fakeInput_)); // it has no destructor request
    // Its destructor request exists only from version 3.
    if (layerShell_ && wl_proxy_get_version(reinterpret_cast<wl_proxy*>(layerShell_)) >= 3)
        zwlr_layer_shell_v1_destroy(layerShell_);
    else if (layerShell_)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell_));
    if (compositor_)
        wl_compositor_destroy(compositor_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (virtualPointerManager_)
        zwlr_virtual_pointer_manager_v1_destroy(virtualPointerManager_);
    if (xdgOutputManager_)
        zxdg_output_manager_v1_destroy(xdgOutputManager_);
    if (registry_)
        wl_registry_destroy(registry_);
    // Deleted before wl_display_disconnect closes the descriptor, so the notifier never watches a
    // closed socket.
    delete notifier_;
    wl_display_disconnect(display_);
}

bool WaylandConnection::flush()
{
    if (lost_)
        return false;
    // EAGAIN only means the socket is full for now; the rest goes later,
    // unless the library has given up on the connection for good.
    if ((wl_display_flush(display_) < 0 && errno != EAGAIN) || wl_display_get_error(display_) != 0)
        markLost();
    // A false result means the connection is lost for good, not that some bytes are still waiting
    // to be sent.
    return !lost_;
}

pid_t WaylandConnection::compositorPid() const
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // SO_PEERCRED gives the credentials of the process at the other end of the Unix socket; 0
    // means they could not be read.
    if (getsockopt(wl_display_get_fd(display_), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return 0;
    return peer.pid;
}

// Also checks the library's own error, which dispatching can set before markLost has been called.
bool WaylandConnection::connected() const { return !lost_ && wl_display_get_error(display_) == 0; }

bool WaylandConnection::roundtrip(int timeoutMs)
{
    if (lost_)
        return false;
    // A sync's callback comes after the answers to everything sent before it.
    bool done = false;
    // The listener is static so that it outlives this call. Its data points to the local flag,
    // which is why the callback is destroyed below if it has not fired: a late answer then cannot
    // write into a finished call.
    static constexpr wl_callback_listener kSynced{
        [](void* data, wl_callback* callback, std::uint32_t) {
            *static_cast<bool*>(data) = true;
            wl_callback_destroy(callback);
        }};
    wl_callback* callback = wl_display_sync(display_);
    wl_callback_add_listener(callback, &kSynced, &done);
    QDeadlineTimer deadline(timeoutMs);
    while (!done && !lost_ && !deadline.hasExpired())
        dispatchFor(int(std::max<qint64>(1, deadline.remainingTime())));
    if (!done) {
        // Late or gone: this connection is not to be relied on any more.
        wl_callback_destroy(callback);
        markLost();
    }
    return done;
}

bool WaylandConnection::dispatchFor(int timeoutMs)
{
    if (lost_)
        return false;
    // prepare_read fails while events are already queued; those must be dispatched first, or poll
    // would wait for events that have already been read.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
            markLost();
            return false;
        }
    }
    // Sends what is buffered, such as a sync request, before waiting; otherwise the wait would be
    // for an answer to a request the compositor never received.
    flush();
    pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
    // Each prepare_read must be followed by read_events or cancel_read, so a timeout or a poll
    // error cancels the read.
    if (poll(&fd, 1, timeoutMs) > 0) {
        if (wl_display_read_events(display_) < 0)
            markLost();
    } else {
        wl_display_cancel_read(display_);
    }
    // Runs the listeners for whatever the read just queued.
    if (!lost_ && wl_display_dispatch_pending(display_) < 0)
        markLost();
    return !lost_;
}

// Picks the output whose layout rectangle overlaps desktopGeometry the most; for example, a
// rectangle at x 1800, 400 wide and 100 high, over outputs split at x 1920, covers 120*100 = 12000
// on the left and 280*100 = 28000 on the right, so the right one wins. With no overlap the result
// is null and where is left untouched.
wl_output* WaylandConnection::outputAt(const QRect& desktopGeometry, QRect* where) const
{
    wl_output* best = nullptr;
    qint64 bestArea = 0;
    for (const auto& [name, output] : outputs_) {
        const QRect shared = layout_.output(name).intersected(desktopGeometry);
        const qint64 area = qint64(shared.width()) * shared.height();
        // The comparison is strict, so with equal areas the output with the lower registry name is
        // kept.
        if (!shared.isEmpty() && area > bestArea) {
            bestArea = area;
            best = output.output;
            if (where)
                *where = layout_.output(name);
        }
    }
    return best;
}

bool WaylandConnection::hasKeyboard() const { return (seatCapabilities_ & WL_SEAT_CAPABILITY_KEYBOARD) != 0; }
bool WaylandConnection::hasPointer() const { return (seatCapabilities_ & WL_SEAT_CAPABILITY_POINTER) != 0; }

void WaylandConnection::setSeatCapabilities(std::uint32_t capabilities)
{
    seatCapabilities_ = capabilities;
    // Later, from the event loop: a listener may make requests of its own.
    QMetaObject::invokeMethod(this, &WaylandConnection::seatChanged, Qt::QueuedConnection);
}

void WaylandConnection::readEvents()
{
    // Never waits: a notifier may fire after someone else has read the
    // socket empty (a screen copy waiting for its frame). What the listeners
    // asked in answer (a window of KWin's list to follow) goes at once.
    if (dispatchFor(0))
        flush();
}

void WaylandConnection::markLost()
{
    // The notifier is disabled because a dead socket keeps reporting readable, which would call
    // readEvents over and over.
    lost_ = true;
    if (notifier_)
        notifier_->setEnabled(false);
}

void WaylandConnection::addGlobal(std::uint32_t name, const char* interface, std::uint32_t version)
{
    // Any KWin global marks the compositor as KWin; 13 is the length of the prefix compared.
    if (std::strncmp(interface, "org_kde_kwin_", 13) == 0)
        kwin_ = true;
    if (std::strcmp(interface, wl_output_interface.name) == 0) {
        Output& output = outputs_[name];
        // Outputs are keyed by registry name, so removeGlobal can find one when it goes away.
        output.output = static_cast<wl_output*>(wl_registry_bind(registry_, name, &wl_output_interface, 1));
        // The xdg-output manager may be announced before or after the outputs, so attachment is
        // tried from both sides; attachXdgOutput skips outputs that already have one.
        attachXdgOutput(name);
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && !xdgOutputManager_) {
        xdgOutputManager_ = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry_, name, &zxdg_output_manager_v1_interface, std::min(version, 2u)));
        for (const auto& [outputName, output] : outputs_)
            attachXdgOutput(outputName);
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0 &&
               !virtualPointerManager_) {
        virtualPointerManager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry_, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && !fakeInput_) {
        fakeInput_ = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry_, name, &org_kde_kwin_fake_input_interface, std::min(version, 4u)));
    } else if (std::strcmp(interface, org_kde_plasma_window_management_interface.name) == 0 && !toplevels_
               && version >= 4) {
        // From version 4 on, its windows can be let go of.
        toplevels_ = std::make_unique<PlasmaWindowList>(static_cast<org_kde_plasma_window_management*>(
            wl_registry_bind(registry_, name, &org_kde_plasma_window_management_interface, 4)));
    } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 && !toplevels_) {
        // Listened to at once: the compositor lists its windows right after the bind.
        toplevels_ = std::make_unique<ToplevelList>(static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(registry_, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, 3u))));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 && !screencopyManager_) {
        screencopyManager_ = static_cast<zwlr_screencopy_manager_v1*>(
            wl_registry_bind(registry_, name, &zwlr_screencopy_manager_v1_interface, 1));
    } else if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !compositor_) {
        compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry_, name, &wl_compositor_interface, 1));
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !layerShell_) {
        layerShell_ = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry_, name, &zwlr_layer_shell_v1_interface, std::min(version, 3u)));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !shm_) {
        shm_ = static_cast<wl_shm*>(wl_registry_bind(registry_, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat_) {
        // Only the first seat is bound; its capabilities decide hasKeyboard and hasPointer.
        seat_ = static_cast<wl_seat*>(wl_registry_bind(registry_, name, &wl_seat_interface, 1));
        wl_seat_add_listener(seat_, &WaylandListeners::seat, this);
    }
}

void WaylandConnection::attachXdgOutput(std::uint32_t name)
{
    // operator[] would create an entry for an unknown name, but both callers pass names already in
    // outputs_.
    Output& output = outputs_[name];
    // The guard keeps an output from getting a second xdg-output when this runs for it again.
    if (!xdgOutputManager_ || !output.output || output.xdgOutput)
        return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &WaylandListeners::xdgOutput, this);
}

void WaylandConnection::removeGlobal(std::uint32_t name)
{
    // Only output removals are acted on here; for any other global the name is not found and
    // nothing happens.
    const auto found = outputs_.find(name);
    if (found == outputs_.end())
        return;
    if (found->second.xdgOutput)
        zxdg_output_v1_destroy(found->second.xdgOutput);
    wl_output_destroy(found->second.output);
    outputs_.erase(found);
    layout_.removeOutput(name);
}

// name is written only when an output matches; a null result leaves it unchanged.
WaylandConnection::Output* WaylandConnection::outputOf(zxdg_output_v1* xdgOutput, std::uint32_t* name)
{
    for (auto& [outputName, output] : outputs_) {
        if (output.xdgOutput == xdgOutput) {
            *name = outputName;
            return &output;
        }
    }
    return nullptr;
}

void WaylandConnection::setOutputPosition(zxdg_output_v1* xdgOutput, int x, int y)
{
    std::uint32_t name = 0;
    if (Output* output = outputOf(xdgOutput, &name)) {
        output->x = x;
        output->y = y;
        // The layout gets the stored values of both fields, so until the size event arrives it
        // holds the size still stored from before.
        layout_.setOutput(name, output->x, output->y, output->width, output->height);
    }
}

void WaylandConnection::setOutputSize(zxdg_output_v1* xdgOutput, int width, int height)
{
    std::uint32_t name = 0;
    if (Output* output = outputOf(xdgOutput, &name)) {
        output->width = width;
        output->height = height;
        layout_.setOutput(name, output->x, output->y, output->width, output->height);
    }
}

} // namespace platform
