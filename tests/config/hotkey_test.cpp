/*
 * Checks HotKey's two forms of a key combination and the keynames table behind them. A description
 * string of modifier symbols and a key name parses into a modifier bit set and a usage code, and
 * it composes back in a fixed symbol order. keynames maps each of its 92 names to a usage and to
 * the codes that key capture reports on macOS and on X11. Further tests cover the type and two
 * bytes that getConfiguration writes for the receiver, name-only equality and the localised
 * display names.
 */
#include "config/hotkey.h"
#include "config/keynames.h"

#include "base/localizer.h"
#include "support/qtprinters.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace {

TEST(HotKey, ParsesDescriptionsInAnySymbolOrder)
{
    struct Case {
        const char* description;
        std::int64_t modifiers;
        std::int64_t keyCode;
    };
    // The cases fix the bits as ⌃ 1, ⇧ 2, ⌥ 4 and ⌘ 8, so "⌘⇧C" is 8 + 2 = 10, with C's usage 6 as
    // the key code. Neither the order nor the position of a symbol matters: "C⌘" still sets ⌘. A
    // repeated symbol sets its bit once. A name that is not in the table, whether lowercase "a",
    // "space" or "F13", leaves the key code 0 but keeps any modifiers.
    const Case cases[] = {
        {"⌘⇧C", 10, 6},      {"⇧⌘C", 10, 6},     {"⌃⌥F5", 5, 62},   {"⌥⌃F5", 5, 62},
        {"⌃⌥⇧⌘Num.", 15, 99}, {"⌘", 8, 0},        {"None", 0, 0},    {"", 0, 0},
        {"a", 0, 0},          {"C", 0, 6},        {"⌘⌘C", 8, 6},      {"C⌘", 8, 6},
        {"\\", 0, 49},        {"⌘Space", 8, 44},  {"⌘space", 8, 0},   {"F13", 0, 0},
        {"⌘None", 8, 0},
    };
    for (const Case& c : cases) {
        HotKey key(QStringLiteral("Customized"), QString::fromUtf8(c.description));
        EXPECT_EQ(key.Modifiers(), c.modifiers) << c.description;
        EXPECT_EQ(key.KeyCode(), c.keyCode) << c.description;
        EXPECT_EQ(key.OS(), 255) << c.description;
    }
}

TEST(HotKey, ComposesDescriptionsControlOptionCommandShift)
{
    struct Case {
        std::int64_t modifiers;
        std::int64_t keyCode;
        const char* description;
    };
    // Whatever the input order, symbols come out as ⌃⌥⌘⇧. A key code without a name is left out,
    // so 0 with 50 gives "None" and 2 with 100 gives just "⇧".
    const Case cases[] = {
        {10, 6, "⌘⇧C"}, {5, 62, "⌃⌥F5"}, {15, 4, "⌃⌥⌘⇧A"}, {8, 0, "⌘"},
        {0, 0, "None"},  {0, 50, "None"}, {0, 44, "Space"},  {2, 100, "⇧"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HotKey("x", c.modifiers, c.keyCode, 255).getCustomizedName(), QString::fromUtf8(c.description));
}

TEST(HotKey, NamesExactlyTheNinetyTwoKeys)
{
    std::size_t named = 0;
    // Scanning from -1 to 256 also covers a negative code and codes past one byte.
    for (std::int64_t usage = -1; usage <= 256; ++usage) {
        const QString name = HotKey::keyToString(usage);
        // Usages 4 to 99 are 96 values, and leaving out 50, 57, 71 and 88 leaves 92.
        const bool expected = usage >= 4 && usage <= 99 && usage != 50 && usage != 57 && usage != 71 && usage != 88;
        EXPECT_EQ(!name.isNull(), expected) << usage;
        if (!name.isNull()) {
            ++named;
            // Each name must map back to the usage it came from.
            EXPECT_EQ(HotKey::getKeyCode(name), usage) << name.toStdString();
        }
    }
    EXPECT_EQ(named, 92u);
    EXPECT_EQ(keynames::all().size(), 92u);
    EXPECT_EQ(HotKey::keyToString(44), "Space");
    EXPECT_EQ(HotKey::keyToString(49), "\\");
    EXPECT_EQ(HotKey::getKeyCode("Nope"), 0);
}

// Every name with its usage and captured macOS key code, as the key table
// gives them, so that a swapped pair fails.
TEST(KeyNames, EveryNameUsageAndCapturedCodeAsTabled)
{
    struct Row {
        const char* name;
        int usage;
        int mac; // -1: no captured key has this name
    };
    // The four rows with mac -1 are PrintScreen, Pause, Insert and NumLock, which are tested on
    // X11 further down.
    const Row rows[] = {
        {"A", 4, 0}, {"B", 5, 11}, {"C", 6, 8}, {"D", 7, 2}, {"E", 8, 14}, {"F", 9, 3}, {"G", 10, 5}, {"H", 11, 4},
        {"I", 12, 34}, {"J", 13, 38}, {"K", 14, 40}, {"L", 15, 37}, {"M", 16, 46}, {"N", 17, 45}, {"O", 18, 31},
        {"P", 19, 35}, {"Q", 20, 12}, {"R", 21, 15}, {"S", 22, 1}, {"T", 23, 17}, {"U", 24, 32}, {"V", 25, 9},
        {"W", 26, 13}, {"X", 27, 7}, {"Y", 28, 16}, {"Z", 29, 6}, {"1", 30, 18}, {"2", 31, 19}, {"3", 32, 20},
        {"4", 33, 21}, {"5", 34, 23}, {"6", 35, 22}, {"7", 36, 26}, {"8", 37, 28}, {"9", 38, 25}, {"0", 39, 29},
        {"Enter", 40, 36}, {"Escape", 41, 53}, {"Backspace", 42, 117}, {"Tab", 43, 48}, {"Space", 44, 49},
        {"-", 45, 27}, {"=", 46, 24}, {"[", 47, 33}, {"]", 48, 30}, {"\\", 49, 42}, {";", 51, 41}, {"'", 52, 39},
        {"`", 53, 50}, {",", 54, 43}, {".", 55, 47}, {"/", 56, 44}, {"F1", 58, 122}, {"F2", 59, 120}, {"F3", 60, 99},
        {"F4", 61, 118}, {"F5", 62, 96}, {"F6", 63, 97}, {"F7", 64, 98}, {"F8", 65, 100}, {"F9", 66, 101},
        {"F10", 67, 109}, {"F11", 68, 103}, {"F12", 69, 111}, {"PrintScreen", 70, -1}, {"Pause", 72, -1},
        {"Insert", 73, -1}, {"Home", 74, 115}, {"PageUp", 75, 116}, {"Delete", 76, 51}, {"End", 77, 119},
        {"PageDown", 78, 121}, {"Right", 79, 124}, {"Left", 80, 123}, {"Down", 81, 125}, {"Up", 82, 126},
        {"NumLock", 83, -1}, {"Num/", 84, 75}, {"Num*", 85, 67}, {"Num-", 86, 78}, {"Num+", 87, 69},
        {"Num1", 89, 83}, {"Num2", 90, 84}, {"Num3", 91, 85}, {"Num4", 92, 86}, {"Num5", 93, 87}, {"Num6", 94, 88},
        {"Num7", 95, 89}, {"Num8", 96, 91}, {"Num9", 97, 92}, {"Num0", 98, 82}, {"Num.", 99, 65},
    };
    // Both counts must be 92, so the rows and the table cover the same number of keys.
    ASSERT_EQ(std::size(rows), 92u);
    ASSERT_EQ(keynames::all().size(), 92u);
    for (const Row& row : rows) {
        const QString name = QString::fromUtf8(row.name);
        EXPECT_EQ(keynames::usageOf(name), row.usage) << row.name;
        EXPECT_EQ(keynames::nameOf(row.usage), name) << row.usage;
        if (row.mac >= 0) {
            EXPECT_EQ(keynames::capturedKeyName(keynames::CaptureCodes::MacVirtual, row.mac), name) << row.name;
        }
        // Looks the row up in the raw table by name, so the stored mac and X11 columns are
        // compared directly and not only through the lookup functions.
        const auto entry = std::find_if(keynames::all().begin(), keynames::all().end(),
                                        [&](const KeyName& key) { return name == QLatin1String(key.name); });
        ASSERT_NE(entry, keynames::all().end()) << row.name;
        EXPECT_EQ(entry->macKeyCode, row.mac) << row.name;
        // The X11 column names the same physical key as the macOS one.
        if (row.mac >= 0 && entry->x11KeyCode >= 0) {
            EXPECT_EQ(keynames::macKeyCodeOfX11(entry->x11KeyCode), row.mac) << row.name;
        }
    }
}

// Key capture names the same physical keys on macOS and on X11.
TEST(KeyNames, CapturedKeyCodesOfBothPlatforms)
{
    using keynames::CaptureCodes;
    struct Case {
        std::int64_t mac;
        std::int64_t x11;
        const char* name;
    };
    const Case cases[] = {
        {0, 38, "A"},         {8, 54, "C"},          {6, 52, "Z"},          {18, 10, "1"},
        {29, 19, "0"},        {36, 36, "Enter"},     {53, 9, "Escape"},     {117, 22, "Backspace"},
        {51, 119, "Delete"},   {48, 23, "Tab"},       {49, 65, "Space"},     {42, 51, "\\"},
        {50, 49, "`"},        {122, 67, "F1"},       {103, 95, "F11"},      {111, 96, "F12"},
        {115, 110, "Home"},   {121, 117, "PageDown"}, {126, 111, "Up"},     {123, 113, "Left"},
        {75, 106, "Num/"},    {67, 63, "Num*"},      {78, 82, "Num-"},      {69, 86, "Num+"},
        {83, 87, "Num1"},     {91, 80, "Num8"},      {82, 90, "Num0"},      {65, 91, "Num."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keynames::capturedKeyName(CaptureCodes::MacVirtual, c.mac), c.name) << c.mac;
        EXPECT_EQ(keynames::capturedKeyName(CaptureCodes::X11, c.x11), c.name) << c.x11;
    }
    // Unlisted macOS codes, including -1 and 300, give a null name.
    for (std::int64_t unnamed : {-1, 10, 52, 57, 64, 127, 300})
        EXPECT_TRUE(keynames::capturedKeyName(CaptureCodes::MacVirtual, unnamed).isNull()) << unnamed;
    // Keypad Enter, Shift and Control have no name.
    for (std::int64_t unnamed : {104, 50, 37})
        EXPECT_TRUE(keynames::capturedKeyName(CaptureCodes::X11, unnamed).isNull()) << unnamed;

    // Each column names distinct codes.
    for (auto codes : {CaptureCodes::MacVirtual, CaptureCodes::X11}) {
        // A code seen twice in one column would give a single captured code two names.
        QSet<int> seen;
        for (const KeyName& key : keynames::all()) {
            const int code = codes == CaptureCodes::MacVirtual ? key.macKeyCode : key.x11KeyCode;
            // A negative code marks a key that has no capture code on that platform, so it is not
            // counted.
            if (code < 0)
                continue;
            EXPECT_FALSE(seen.contains(code)) << key.name;
            seen.insert(code);
        }
    }
}

// Keys a Mac keyboard lacks are captured on X11 (evdev key codes) and keep
// their usage; on macOS no key gets their names.
TEST(KeyNames, PrintPauseInsertAndNumLockAreCapturedOnX11Only)
{
    using keynames::CaptureCodes;
    struct Case {
        std::int64_t x11;
        const char* name;
        std::int64_t usage;
    };
    // These four keys have X11 codes only, but their usages 70, 72, 73 and 83 still come from the
    // shared table.
    const Case cases[] = {
        {107, "PrintScreen", 70},
        {127, "Pause", 72},
        {118, "Insert", 73},
        {77, "NumLock", 83},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keynames::capturedKeyName(CaptureCodes::X11, c.x11), c.name) << c.x11;
        EXPECT_EQ(keynames::usageOf(QString::fromLatin1(c.name)), c.usage) << c.name;
        EXPECT_EQ(keynames::macKeyCodeOfX11(c.x11), -1) << c.name;
        // Alt+Shift and the key, as a capture stores it.
        const HotKey captured(QStringLiteral("Customized"), QStringLiteral("⌥⇧") + QString::fromLatin1(c.name));
        // ⌥ is bit 4 and ⇧ is bit 2, so the captured modifiers are 6.
        EXPECT_EQ(captured.Modifiers(), 4 | 2) << c.name;
        EXPECT_EQ(captured.KeyCode(), c.usage) << c.name;
        std::uint8_t bytes[2] = {};
        // A keyboard combination reports type 1 and writes the modifier byte, then the usage byte.
        EXPECT_EQ(captured.getConfiguration(bytes), 1) << c.name;
        EXPECT_EQ(bytes[0], 4 | 2) << c.name;
        EXPECT_EQ(bytes[1], c.usage) << c.name;
    }
}

TEST(HotKey, ReceiverTypeAndCodeBytes)
{
    struct Case {
        const char* name;
        std::int64_t modifiers;
        std::int64_t keyCode;
        std::uint8_t type;
        std::array<std::uint8_t, 2> bytes;
    };
    // The cases fix the encoding. Modifiers 255 give type 2, with the key code split low byte
    // first, so 0x1234 writes 0x34 then 0x12. Modifiers 256 give type 3, with the code in the
    // first byte and 0 in the second. The other pairs with a non-zero part give type 1, with the
    // modifiers and then the key. A pair of 0 and 0 gives type 0.
    const Case cases[] = {
        {"VolumeUp", 255, 233, 2, {233, 0}}, {"Laser", 256, 6, 3, {6, 0}},
        {"Consumer16", 255, 0x1234, 2, {0x34, 0x12}}, {"Copy", 8, 6, 1, {8, 6}},
        {"Modifier only", 8, 0, 1, {8, 0}}, {"Key only", 0, 68, 1, {0, 68}},
        {"None", 0, 0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        // Prefilled with 0xEE so that a byte left unwritten shows, including the zero bytes the
        // cases expect.
        std::array<std::uint8_t, 2> bytes{0xEE, 0xEE};
        EXPECT_EQ(HotKey(c.name, c.modifiers, c.keyCode, 255).getConfiguration(bytes), c.type) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

TEST(HotKey, EqualByNameOnly)
{
    // isEqual compares names only: the modifiers, key code and OS all differ here.
    EXPECT_TRUE(HotKey("Copy", 8, 6, 255).isEqual(HotKey("Copy", 0, 0, 0)));
    EXPECT_FALSE(HotKey("Copy", 8, 6, 255) == HotKey("Paste", 8, 6, 255));
}

TEST(HotKey, DisplayNameFromTheLocalisationTable)
{
    // The expected text depends on the language the process's Localizer runs in; the other strings
    // are the non-English table's entries.
    const bool english = Localizer::instance().language() == u"en";
    const HotKey copy("Copy", 8, 6, 255);
    EXPECT_EQ(copy.getResourceName(), english ? "Copy" : "复制");

    HotKey customized(QStringLiteral("Customized"), QStringLiteral("⇧⌘C"));
    // The display name appends the composed description, so "⇧⌘C" shows in canonical order as ⌘⇧C.
    EXPECT_EQ(customized.getResourceName(), english ? "Customized(⌘⇧C)" : "自定义(⌘⇧C)");
    // Made once, then kept.
    customized.setModifiers(0);
    EXPECT_EQ(customized.getResourceName(), english ? "Customized(⌘⇧C)" : "自定义(⌘⇧C)");

    const HotKey empty(QStringLiteral("Customized"), QStringLiteral("None"));
    // A "None" description adds no parenthesised combination.
    EXPECT_EQ(empty.getResourceName(), english ? "Customized" : "自定义");
    // A name without a text shows itself.
    EXPECT_EQ(HotKey("Unheard", 0, 0, 255).getResourceName(), "Unheard");
}

TEST(HotKey, EveryFunctionHasADisplayTextInBothLanguages)
{
    // Every function name from the lists, plus the Customized and None entries that the choice
    // lists add.
    const char* names[] = {"Copy", "Paste", "Search", "ZoomIn", "ZoomOut", "HideShowDesktop", "Lock",
                           "VolumeUp", "VolumeDown", "VolumeMute", "Markup", "SelfMarkup", "Megaphone",
                           "Whiteboard", "MouseLeft", "MouseRight", "Scrolldown", "Scrollup", "Laser",
                           "TaskSwitch", "Customized", "None"};
    for (const char* language : {"en", "zh-Hans"}) {
        // Builds a separate Localizer for each language and looks up "Hotkey" plus the name, so
        // both tables are checked whatever language the process runs in.
        const Localizer localizer{QString::fromLatin1(language)};
        for (const char* name : names)
            EXPECT_FALSE(localizer.table().value(QStringLiteral("Hotkey") + name).isEmpty()) << language << name;
    }
}

} // namespace
