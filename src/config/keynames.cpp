#include "config/keynames.h"

#include <array>

namespace {

// Usage IDs 50, 57, 71 and 88 have no name. The macOS column names the
// forward-delete key (117) "Backspace" and the key that erases backwards (51)
// "Delete", as stored descriptions there have always read. The X11 column
// names the keys by what they do: BackSpace (22) is "Backspace", usage 42,
// and Delete (119) is "Delete", usage 76, so that a captured BackSpace
// programs a BackSpace. Print, Pause, Insert and Num Lock have no key on a
// Mac keyboard, so only the X11 column names them.
constexpr std::array<KeyName, 92> kKeys = {{
    {"A", 4, 0, 38},          {"B", 5, 11, 56},        {"C", 6, 8, 54},         {"D", 7, 2, 40},
    {"E", 8, 14, 26},         {"F", 9, 3, 41},         {"G", 10, 5, 42},        {"H", 11, 4, 43},
    {"I", 12, 34, 31},        {"J", 13, 38, 44},       {"K", 14, 40, 45},       {"L", 15, 37, 46},
    {"M", 16, 46, 58},        {"N", 17, 45, 57},       {"O", 18, 31, 32},       {"P", 19, 35, 33},
    {"Q", 20, 12, 24},        {"R", 21, 15, 27},       {"S", 22, 1, 39},        {"T", 23, 17, 28},
    {"U", 24, 32, 30},        {"V", 25, 9, 55},        {"W", 26, 13, 25},       {"X", 27, 7, 53},
    {"Y", 28, 16, 29},        {"Z", 29, 6, 52},
    {"1", 30, 18, 10},        {"2", 31, 19, 11},       {"3", 32, 20, 12},       {"4", 33, 21, 13},
    {"5", 34, 23, 14},        {"6", 35, 22, 15},       {"7", 36, 26, 16},       {"8", 37, 28, 17},
    {"9", 38, 25, 18},        {"0", 39, 29, 19},
    {"Enter", 40, 36, 36},    {"Escape", 41, 53, 9},   {"Backspace", 42, 117, 22},
    {"Tab", 43, 48, 23},      {"Space", 44, 49, 65},   {"-", 45, 27, 20},       {"=", 46, 24, 21},
    {"[", 47, 33, 34},        {"]", 48, 30, 35},       {"\\", 49, 42, 51},      {";", 51, 41, 47},
    {"'", 52, 39, 48},        {"`", 53, 50, 49},       {",", 54, 43, 59},       {".", 55, 47, 60},
    {"/", 56, 44, 61},
    {"F1", 58, 122, 67},      {"F2", 59, 120, 68},     {"F3", 60, 99, 69},      {"F4", 61, 118, 70},
    {"F5", 62, 96, 71},       {"F6", 63, 97, 72},      {"F7", 64, 98, 73},      {"F8", 65, 100, 74},
    {"F9", 66, 101, 75},      {"F10", 67, 109, 76},    {"F11", 68, 103, 95},    {"F12", 69, 111, 96},
    {"PrintScreen", 70, -1, 107}, {"Pause", 72, -1, 127}, {"Insert", 73, -1, 118},
    {"Home", 74, 115, 110},   {"PageUp", 75, 116, 112}, {"Delete", 76, 51, 119}, {"End", 77, 119, 115},
    {"PageDown", 78, 121, 117}, {"Right", 79, 124, 114}, {"Left", 80, 123, 113}, {"Down", 81, 125, 116},
    {"Up", 82, 126, 111},     {"NumLock", 83, -1, 77},
    {"Num/", 84, 75, 106},    {"Num*", 85, 67, 63},    {"Num-", 86, 78, 82},    {"Num+", 87, 69, 86},
    {"Num1", 89, 83, 87},     {"Num2", 90, 84, 88},    {"Num3", 91, 85, 89},    {"Num4", 92, 86, 83},
    {"Num5", 93, 87, 84},     {"Num6", 94, 88, 85},    {"Num7", 95, 89, 79},    {"Num8", 96, 91, 80},
    {"Num9", 97, 92, 81},     {"Num0", 98, 82, 90},    {"Num.", 99, 65, 91},
}};

// Usage ID -> index into kKeys, for the lookups on every report.
constexpr std::array<std::int8_t, 100> kByUsage = [] {
    std::array<std::int8_t, 100> table{};
    for (auto& entry : table)
        entry = -1;
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        table[kKeys[i].usage] = static_cast<std::int8_t>(i);
    return table;
}();

} // namespace

namespace keynames {

std::span<const KeyName> all() { return kKeys; }

std::uint8_t usageOf(const QString& name)
{
    for (const KeyName& key : kKeys)
        if (name == QLatin1String(key.name))
            return key.usage;
    return 0;
}

QString nameOf(std::int64_t usage)
{
    if (usage < 0 || usage >= static_cast<std::int64_t>(kByUsage.size()) || kByUsage[usage] < 0)
        return {};
    return QLatin1String(kKeys[static_cast<std::size_t>(kByUsage[usage])].name);
}

QString capturedKeyName(CaptureCodes codes, std::int64_t keyCode)
{
    if (keyCode < 0)
        return {};
    for (const KeyName& key : kKeys) {
        const std::int16_t code = codes == CaptureCodes::MacVirtual ? key.macKeyCode : key.x11KeyCode;
        if (code == keyCode)
            return QLatin1String(key.name);
    }
    return {};
}

std::int64_t macKeyCodeOfX11(std::int64_t x11KeyCode)
{
    for (const KeyName& key : all())
        if (key.x11KeyCode >= 0 && key.x11KeyCode == x11KeyCode)
            return key.macKeyCode;
    return -1;
}

} // namespace keynames
