#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// A key combination as the receiver sends it: HID modifier bits (1 Control,
// 2 Shift, 4 Alt/Option, 8 the logo key/Command) and a keyboard usage.
struct Shortcut {
    std::int64_t modifiers;
    std::int64_t keyCode;
};

// This desktop's own combination for a keyboard function of the remote's
// custom keys ("Copy", "Paste", "Search", "ZoomIn", "ZoomOut",
// "HideShowDesktop", "Lock"); none where the common table applies.
std::optional<Shortcut> desktopShortcut(std::string_view function);

} // namespace platform
