#include "platform/shortcuts.h"

namespace platform {

// Linux desktops copy with Ctrl, not with the logo key (which opens the
// overview on some of them), and use the logo key for the desktop itself.
std::optional<Shortcut> desktopShortcut(std::string_view function)
{
    struct Entry {
        std::string_view function;
        Shortcut shortcut;
    };
    static constexpr Entry kEntries[] = {
        {"Copy", {1, 6}},     {"Paste", {1, 25}},          {"Search", {8, 0}}, {"ZoomIn", {1, 46}},
        {"ZoomOut", {1, 45}}, {"HideShowDesktop", {8, 7}}, {"Lock", {8, 15}},
    };
    for (const Entry& e : kEntries)
        if (e.function == function)
            return e.shortcut;
    return std::nullopt;
}

} // namespace platform
