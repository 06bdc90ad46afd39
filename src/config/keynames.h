#pragma once

#include <QString>

#include <cstdint>
#include <span>

// The 92 key names that key descriptions use, with their USB HID keyboard
// usage IDs and the native key codes that key capture gives them on each
// platform (the same physical key on both).
struct KeyName {
    const char* name;
    std::uint8_t usage;
    std::int16_t macKeyCode; // macOS virtual key code; -1: no captured key has this name
    std::int16_t x11KeyCode; // X11 key code (evdev code + 8); -1: likewise
};

namespace keynames {

std::span<const KeyName> all();

// The usage of a name (exact, case-sensitive); 0 when there is none.
std::uint8_t usageOf(const QString& name);

// The name of a usage; a null string when the usage has none.
QString nameOf(std::int64_t usage);

// Which column of the table key capture reads.
enum class CaptureCodes { MacVirtual, X11 };

// The name of a captured native key code; a null string when it has none.
QString capturedKeyName(CaptureCodes codes, std::int64_t keyCode);

// The macOS virtual key code of the physical key that has this X11 key code;
// -1 when the table has none.
std::int64_t macKeyCodeOfX11(std::int64_t x11KeyCode);

} // namespace keynames
