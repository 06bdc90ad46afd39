#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

struct wl_seat;
struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

namespace platform {

// The windows of every program as the compositor lists them, with the one
// that has the focus: the front-most program of a Wayland session, which
// Xwayland cannot see when it is a native one.
class ToplevelList {
public:
    // Our ids never meet an X11 window's, which fit in 32 bits.
    static constexpr std::uint64_t kIdTag = std::uint64_t(1) << 62;

    struct Toplevel {
        std::uint64_t id = 0;
        QString appId;
        bool activated = false;
    };

    explicit ToplevelList(zwlr_foreign_toplevel_manager_v1* manager);
    ~ToplevelList();
    ToplevelList(const ToplevelList&) = delete;
    ToplevelList& operator=(const ToplevelList&) = delete;

    std::optional<Toplevel> activated() const;
    // Asks the compositor to give a listed window the focus; false when it
    // is no longer listed.
    bool activate(std::uint64_t id, wl_seat* seat);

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
