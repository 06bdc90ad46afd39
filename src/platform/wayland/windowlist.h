#pragma once

#include <QString>

#include <cstdint>
#include <optional>

struct wl_seat;

namespace platform {

// The windows of every program as the compositor lists them, with the one
// that has the focus: the front-most program of a Wayland session, which
// Xwayland cannot see when it is a native one. One per compositor family.
class WindowList {
public:
    // Our ids never meet an X11 window's, which fit in 32 bits.
    static constexpr std::uint64_t kIdTag = std::uint64_t(1) << 62;

    struct Window {
        std::uint64_t id = 0;
        QString appId;
        bool activated = false;
    };

    virtual ~WindowList() = default;

    virtual std::optional<Window> activated() const = 0;
    // Asks the compositor to give a listed window the focus; false when it
    // is no longer listed.
    virtual bool activate(std::uint64_t id, wl_seat* seat) = 0;

protected:
    // A program chooses its own app id; a sane length is plenty for a name.
    static QString appIdFrom(const char* appId) { return QString::fromUtf8(appId).left(256); }
};

} // namespace platform
