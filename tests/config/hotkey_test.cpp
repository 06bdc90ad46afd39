#include "config/hotkey.h"
#include "config/keynames.h"

#include "base/localizer.h"
#include "support/qtprinters.h"

#include <QSet>

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(HotKey, ParsesDescriptionsInAnySymbolOrder)
{
    struct Case {
        const char* description;
        std::int64_t modifiers;
        std::int64_t keyCode;
    };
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
    for (std::int64_t usage = -1; usage <= 256; ++usage) {
        const QString name = HotKey::keyToString(usage);
        const bool expected = usage >= 4 && usage <= 99 && usage != 50 && usage != 57 && usage != 71 && usage != 88;
        EXPECT_EQ(!name.isNull(), expected) << usage;
        if (!name.isNull()) {
            ++named;
            EXPECT_EQ(HotKey::getKeyCode(name), usage) << name.toStdString();
        }
    }
    EXPECT_EQ(named, 92u);
    EXPECT_EQ(keynames::all().size(), 92u);
    EXPECT_EQ(HotKey::keyToString(44), "Space");
    EXPECT_EQ(HotKey::keyToString(49), "\\");
    EXPECT_EQ(HotKey::getKeyCode("Nope"), 0);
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
    for (std::int64_t unnamed : {-1, 10, 52, 57, 64, 127, 300})
        EXPECT_TRUE(keynames::capturedKeyName(CaptureCodes::MacVirtual, unnamed).isNull()) << unnamed;
    // Keys a Mac keyboard lacks stay unnamed on X11 too: Print, Pause, Insert, Num Lock, keypad Enter.
    for (std::int64_t unnamed : {107, 127, 118, 77, 104, 50, 37})
        EXPECT_TRUE(keynames::capturedKeyName(CaptureCodes::X11, unnamed).isNull()) << unnamed;

    // Each column names distinct codes.
    for (auto codes : {CaptureCodes::MacVirtual, CaptureCodes::X11}) {
        QSet<int> seen;
        for (const KeyName& key : keynames::all()) {
            const int code = codes == CaptureCodes::MacVirtual ? key.macKeyCode : key.x11KeyCode;
            if (code < 0)
                continue;
            EXPECT_FALSE(seen.contains(code)) << key.name;
            seen.insert(code);
        }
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
    const Case cases[] = {
        {"VolumeUp", 255, 233, 2, {233, 0}}, {"Laser", 256, 6, 3, {6, 0}},
        {"Consumer16", 255, 0x1234, 2, {0x34, 0x12}}, {"Copy", 8, 6, 1, {8, 6}},
        {"Modifier only", 8, 0, 1, {8, 0}}, {"Key only", 0, 68, 1, {0, 68}},
        {"None", 0, 0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 2> bytes{0xEE, 0xEE};
        EXPECT_EQ(HotKey(c.name, c.modifiers, c.keyCode, 255).getConfiguration(bytes), c.type) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

TEST(HotKey, EqualByNameOnly)
{
    EXPECT_TRUE(HotKey("Copy", 8, 6, 255).isEqual(HotKey("Copy", 0, 0, 0)));
    EXPECT_FALSE(HotKey("Copy", 8, 6, 255) == HotKey("Paste", 8, 6, 255));
}

TEST(HotKey, DisplayNameFromTheLocalisationTable)
{
    const bool english = Localizer::instance().language() == u"en";
    const HotKey copy("Copy", 8, 6, 255);
    EXPECT_EQ(copy.getResourceName(), english ? "Copy" : "复制");

    HotKey customized(QStringLiteral("Customized"), QStringLiteral("⇧⌘C"));
    EXPECT_EQ(customized.getResourceName(), english ? "Customized(⌘⇧C)" : "自定义(⌘⇧C)");
    // Made once, then kept.
    customized.setModifiers(0);
    EXPECT_EQ(customized.getResourceName(), english ? "Customized(⌘⇧C)" : "自定义(⌘⇧C)");

    const HotKey empty(QStringLiteral("Customized"), QStringLiteral("None"));
    EXPECT_EQ(empty.getResourceName(), english ? "Customized" : "自定义");
    // A name without a text shows itself.
    EXPECT_EQ(HotKey("Unheard", 0, 0, 255).getResourceName(), "Unheard");
}

TEST(HotKey, EveryFunctionHasADisplayTextInBothLanguages)
{
    const char* names[] = {"Copy", "Paste", "Search", "ZoomIn", "ZoomOut", "HideShowDesktop", "Lock",
                           "VolumeUp", "VolumeDown", "VolumeMute", "Markup", "SelfMarkup", "Megaphone",
                           "Whiteboard", "MouseLeft", "MouseRight", "Scrolldown", "Scrollup", "Laser",
                           "TaskSwitch", "Customized", "None"};
    for (const char* language : {"en", "zh-Hans"}) {
        const Localizer localizer{QString::fromLatin1(language)};
        for (const char* name : names)
            EXPECT_FALSE(localizer.table().value(QStringLiteral("Hotkey") + name).isEmpty()) << language << name;
    }
}

} // namespace
