#pragma once

#include "platform/wayland/windowlist.h"

#include <map>
struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

namespace platform {

// The window list of a wlroots compositor (zwlr_foreign_toplevel_manager_v1).
class ToplevelList final : public WindowList {
public:
    using Toplevel = Window;

    explicit ToplevelList(zwlr_foreign_toplevel_manager_v1* manager);
    ~ToplevelList() override;
    ToplevelList(const ToplevelList&) = delete;
    ToplevelList& operator=(const ToplevelList&) = delete;

    std::optional<Window> activated() const override;
    bool activate(std::uint64_t id, wl_seat* seat) override;

    // Called by the protocol listeners.
    void added(zwlr_foreign_toplevel_handle_v1* handle);
    void setAppId(zwlr_foreign_toplevel_handle_v1* handle, const char* appId);
    void setActivated(zwlr_foreign_toplevel_handle_v1* handle, bool activated);
    void done(zwlr_foreign_toplevel_handle_v1* handle);
    void closed(zwlr_foreign_toplevel_handle_v1* handle);
    void finished();

private:
    struct Entry {
        Toplevel shown;   // as of the last done event
        Toplevel pending; // changes until then
    };
    zwlr_foreign_toplevel_manager_v1* manager_;
    std::map<zwlr_foreign_toplevel_handle_v1*, Entry> toplevels_;
    std::uint64_t nextId_ = 1;
};

} // namespace platform
