/*
 * Keeps KWin's window list from the plasma window management protocol. The manager listener
 * announces each window by its compositor id; added() binds a window proxy, keys an entry by it
 * and gives it a local id, and the per-window listener updates that entry's app id and active
 * state until unmapped() drops and destroys it. activated() and activate() answer the WindowList
 * interface from this map.
 */
#include "platform/wayland/plasmawindowlist.h"

#include "plasma-window-management-client-protocol.h"

#include <wayland-client.h>

namespace platform {
namespace {

// Every listener receives the PlasmaWindowList as its data pointer, set when each listener was
// added.
PlasmaWindowList* listOf(void* data) { return static_cast<PlasmaWindowList*>(data); }

void onTitle(void*, org_kde_plasma_window*, const char*) {}
void onAppId(void* data, org_kde_plasma_window* window, const char* appId) { listOf(data)->setAppId(window, appId); }
void onState(void* data, org_kde_plasma_window* window, std::uint32_t flags) { listOf(data)->setState(window, flags); }
void onDesktop(void*, org_kde_plasma_window*, std::int32_t) {}
void onIconName(void*, org_kde_plasma_window*, const char*) {}
void onUnmapped(void* data, org_kde_plasma_window* window) { listOf(data)->unmapped(window); }
void onInitialState(void*, org_kde_plasma_window*) {}
void onParent(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
void onGeometry(void*, org_kde_plasma_window*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) {}
void onIcon(void*, org_kde_plasma_window*) {}
void onPid(void*, org_kde_plasma_window*, std::uint32_t) {}
void onDesktopName(void*, org_kde_plasma_window*, const char*) {}
void onMenu(void*, org_kde_plasma_window*, const char*, const char*) {}
// libwayland calls these slots by position in the protocol's event order, so each has to be
// filled; the empty handlers stand for events this list ignores.
const org_kde_plasma_window_listener kWindow{onTitle,    onAppId,   onState,       onDesktop,     onIconName,
                                             onUnmapped, onInitialState, onParent, onGeometry,    onIcon,
                                             onPid,      onDesktopName, onDesktopName, onMenu,     onDesktopName,
                                             onDesktopName, onDesktopName};

void onShowDesktop(void*, org_kde_plasma_window_management*, std::uint32_t) {}
void onWindow(void* data, org_kde_plasma_window_management*, std::uint32_t id) { listOf(data)->added(id); }
void onStacking(void*, org_kde_plasma_window_management*, wl_array*) {}
void onStackingUuid(void*, org_kde_plasma_window_management*, const char*) {}
void onWindowUuid(void*, org_kde_plasma_window_management*, std::uint32_t, const char*) {}
const org_kde_plasma_window_management_listener kManager{onShowDesktop, onWindow, onStacking, onStackingUuid,
                                                         onWindowUuid};

} // namespace

PlasmaWindowList::PlasmaWindowList(org_kde_plasma_window_management* manager) : manager_(manager)
{
    // The listener refers to `this`, so this object has to outlive the manager proxy, which its
    // destructor destroys.
    org_kde_plasma_window_management_add_listener(manager_, &kManager, this);
}

PlasmaWindowList::~PlasmaWindowList()
{
    // Only windows still mapped are left in the map, since unmapped() destroys the others, so no
    // proxy is destroyed twice.
    for (const auto& [window, entry] : windows_)
        org_kde_plasma_window_destroy(window);
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_)); // it has no destructor request
}

// Returns a copy of the first entry flagged active, in the map's pointer order; with no active
// window known yet the result is empty.
std::optional<WindowList::Window> PlasmaWindowList::activated() const
{
    for (const auto& [window, entry] : windows_)
        if (entry.activated)
            return entry;
    return std::nullopt;
}

// Looks the window up by the local id, not the compositor's; true means only that the request was
// sent, not that KWin made the window active.
bool PlasmaWindowList::activate(std::uint64_t id, wl_seat*)
{
    for (const auto& [window, entry] : windows_) {
        if (entry.id == id) {
            // The ACTIVE bit appears in both the mask and the state, so only that bit is changed
            // and it is set.
            org_kde_plasma_window_set_state(window, ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE,
                                            ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE);
            return true;
        }
    }
    return false;
}

void PlasmaWindowList::added(std::uint32_t compositorId)
{
    org_kde_plasma_window* window = org_kde_plasma_window_management_get_window(manager_, compositorId);
    // operator[] creates the entry, so the window is in the map before its first event can arrive.
    Window& entry = windows_[window];
    // nextId_ starts at 1 and only grows, so ids are not reused while this list lives; the tag is
    // ORed into every one.
    entry.id = kIdTag | nextId_++;
    org_kde_plasma_window_add_listener(window, &kWindow, this);
}

void PlasmaWindowList::setAppId(org_kde_plasma_window* window, const char* appId)
{
    if (const auto found = windows_.find(window); found != windows_.end())
        found->second.appId = appIdFrom(appId);
}

void PlasmaWindowList::setState(org_kde_plasma_window* window, std::uint32_t flags)
{
    if (const auto found = windows_.find(window); found != windows_.end())
        found->second.activated = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
}

void PlasmaWindowList::unmapped(org_kde_plasma_window* window)
{
    // The proxy is destroyed only when an entry was removed, which keeps a repeated event from
    // destroying it twice.
    if (windows_.erase(window) != 0)
        org_kde_plasma_window_destroy(window);
}

} // namespace platform
