#pragma once

#include "platform/wayland/windowlist.h"

#include <map>

struct org_kde_plasma_window;
struct org_kde_plasma_window_management;

namespace platform {

// The window list of KWin (org_kde_plasma_window_management), which KWin
// offers only to a program whose desktop entry asks for it.
class PlasmaWindowList final : public WindowList {
public:
    explicit PlasmaWindowList(org_kde_plasma_window_management* manager);
    ~PlasmaWindowList() override;
    PlasmaWindowList(const PlasmaWindowList&) = delete;
    PlasmaWindowList& operator=(const PlasmaWindowList&) = delete;

    std::optional<Window> activated() const override;
    bool activate(std::uint64_t id, wl_seat* seat) override;

    // Called by the protocol listeners.
    void added(std::uint32_t compositorId);
    void setAppId(org_kde_plasma_window* window, const char* appId);
    void setState(org_kde_plasma_window* window, std::uint32_t flags);
    void unmapped(org_kde_plasma_window* window);

private:
    org_kde_plasma_window_management* manager_;
    std::map<org_kde_plasma_window*, Window> windows_;
    std::uint64_t nextId_ = 1;
};

} // namespace platform
