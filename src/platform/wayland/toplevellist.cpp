/*
 * Keeps the compositor's window list from the wlroots foreign-toplevel protocol, and answers which
 * window is active and asks for one to be activated. The manager listener adds an entry for each
 * new handle and attaches the handle listener to it. App-id and state events write only into the
 * entry's pending copy; done copies pending into shown, so readers never see an update half
 * applied. closed removes one entry and destroys its proxy, finished drops every entry and the
 * manager, and the destructor destroys whatever is left.
 */
#include "platform/wayland/toplevellist.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

namespace platform {
namespace {

ToplevelList* listOf(void* data) { return static_cast<ToplevelList*>(data); }

void onTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
void onAppId(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId)
{
    listOf(data)->setAppId(handle, appId);
}
void onOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void onState(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states)
{
    bool activated = false;
    const auto* state = static_cast<const std::uint32_t*>(states->data);
    // size counts bytes, so the loop runs over size / 4 state values; for example, size 8 holds
    // two states. Any one equal to the activated state marks the window active, and an empty array
    // means it is not.
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
        activated = activated || state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    listOf(data)->setActivated(handle, activated);
}
void onDone(void* data, zwlr_foreign_toplevel_handle_v1* handle) { listOf(data)->done(handle); }
void onClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle) { listOf(data)->closed(handle); }
void onParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
// Listener slots follow the protocol's event order: title, app_id, output_enter, output_leave,
// state, done, closed, parent. onOutput fills both output slots.
const zwlr_foreign_toplevel_handle_v1_listener kHandle{onTitle, onAppId, onOutput, onOutput,
                                                       onState, onDone,  onClosed, onParent};

void onToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle)
{
    listOf(data)->added(handle);
}
void onFinished(void* data, zwlr_foreign_toplevel_manager_v1*) { listOf(data)->finished(); }
const zwlr_foreign_toplevel_manager_v1_listener kManager{onToplevel, onFinished};

} // namespace

ToplevelList::ToplevelList(zwlr_foreign_toplevel_manager_v1* manager) : manager_(manager)
{
    zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &kManager, this);
}

ToplevelList::~ToplevelList()
{
    for (const auto& [handle, entry] : toplevels_)
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    if (manager_)
        zwlr_foreign_toplevel_manager_v1_destroy(manager_);
}

// Only shown values count, so a window is reported active only after its done event. If several
// are marked active, the first in map order (by handle pointer) is returned.
std::optional<WindowList::Window> ToplevelList::activated() const
{
    for (const auto& [handle, entry] : toplevels_)
        if (entry.shown.activated)
            return entry.shown;
    return std::nullopt;
}

// Matches against shown ids, which added sets equal to pending ids, so a window can be activated
// before its first done.
bool ToplevelList::activate(std::uint64_t id, wl_seat* seat)
{
    if (!seat)
        return false;
    for (const auto& [handle, entry] : toplevels_) {
        if (entry.shown.id == id) {
            zwlr_foreign_toplevel_handle_v1_activate(handle, seat);
            return true;
        }
    }
    return false;
}

void ToplevelList::added(zwlr_foreign_toplevel_handle_v1* handle)
{
    Entry& entry = toplevels_[handle];
    // The counter only grows, so ids are never reused while this list lives, even after windows
    // close.
    entry.pending.id = kIdTag | nextId_++;
    entry.shown.id = entry.pending.id;
    // The entry exists before the listener is attached, so the handle's first events already find
    // it in toplevels_.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandle, this);
}

void ToplevelList::setAppId(zwlr_foreign_toplevel_handle_v1* handle, const char* appId)
{
    if (const auto found = toplevels_.find(handle); found != toplevels_.end())
        found->second.pending.appId = appIdFrom(appId);
}

void ToplevelList::setActivated(zwlr_foreign_toplevel_handle_v1* handle, bool activated)
{
    if (const auto found = toplevels_.find(handle); found != toplevels_.end())
        found->second.pending.activated = activated;
}

void ToplevelList::done(zwlr_foreign_toplevel_handle_v1* handle)
{
    if (const auto found = toplevels_.find(handle); found != toplevels_.end())
        found->second.shown = found->second.pending;
}

void ToplevelList::closed(zwlr_foreign_toplevel_handle_v1* handle)
{
    // A handle is destroyed only if it was still listed, so a handle already dropped by finished
    // is not destroyed twice.
    if (toplevels_.erase(handle) != 0)
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
}

void ToplevelList::finished()
{
    // The compositor sends nothing more; what it listed is no longer true.
    for (const auto& [handle, entry] : toplevels_)
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    toplevels_.clear();
    zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    // Cleared so the destructor does not destroy the manager a second time.
    manager_ = nullptr;
}

} // namespace platform
