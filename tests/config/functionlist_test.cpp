/*
 * Checks which functions a receiver is offered, with firmware and product packed by version(). It
 * covers the fixture config's getPredefineHotKeys for several firmware and product pairs, the
 * getHotKeys choice lists with their Customized and None entries, and the free functionList, which
 * is compared entry by entry against a typed table. Names are compared in order, and every key
 * listed is expected to carry OS 255.
 */
#include "config/functionlist.h"
#include "localconfigfixture.h"

#include "support/qtprinters.h"

#include <QList>

#include <array>
#include <vector>

namespace {

// Keeps only the names, so a mismatch prints as a readable list of function names.
QStringList names(const QList<HotKey>& list)
{
    QStringList out;
    for (const HotKey& key : list)
        out.append(key.Name());
    return out;
}

// Firmware sits above an 8-bit product: version(0x40, 6) is 0x4006. A product above 0xFF overlaps
// the firmware bits, so version(0xFF, 0x106) is 0xFF00 | 0x106 = 0xFF06, the same value as
// firmware 0xFF with product 6.
constexpr std::uint32_t version(std::uint32_t firmware, std::uint32_t product) { return firmware << 8 | product; }

TEST_F(LocalConfigTest, FunctionListsFollowFirmwareAndProductType)
{
    struct Case {
        std::uint32_t firmware, product;
        QStringList expected;
    };
    const QStringList common = {"Copy", "Paste", "Search", "ZoomIn", "ZoomOut", "HideShowDesktop", "Lock",
                                "VolumeUp", "VolumeDown", "VolumeMute"};
    const QStringList tail = {"Megaphone", "Whiteboard", "MouseLeft", "MouseRight", "Scrolldown", "Scrollup"};
    // The pairs 0x1F/0x20 and 0x3F/0x40 pin the thresholds. Markup appears from firmware 0x20 and
    // SelfMarkup from 0x40. Product 6 gets Laser, while products 5 and 0 get TaskSwitch.
    const Case cases[] = {
        {0x1F, 6, common + tail + QStringList{"Laser"}},
        {0x30, 5, common + QStringList{"Markup"} + tail + QStringList{"TaskSwitch"}},
        {0x40, 6, common + QStringList{"Markup", "SelfMarkup"} + tail + QStringList{"Laser"}},
        {0x20, 5, common + QStringList{"Markup"} + tail + QStringList{"TaskSwitch"}},
        {0x3F, 6, common + QStringList{"Markup"} + tail + QStringList{"Laser"}},
        {0x00, 0, common + tail + QStringList{"TaskSwitch"}},
        {0xFF, 0x106, common + QStringList{"Markup", "SelfMarkup"} + tail + QStringList{"Laser"}},
    };
    auto config = makeConfig();
    for (const Case& c : cases) {
        const QList<HotKey> list = config->getPredefineHotKeys(version(c.firmware, c.product));
        EXPECT_EQ(names(list), c.expected) << std::hex << c.firmware << " " << c.product;
        for (const HotKey& key : list)
            EXPECT_EQ(key.OS(), 255);
    }
    // The counts follow from the lists: 10 common plus 6 tail plus Laser is 17, Markup makes 18
    // and SelfMarkup makes 19.
    EXPECT_EQ(config->getPredefineHotKeys(version(0x1F, 6)).size(), 17);
    EXPECT_EQ(config->getPredefineHotKeys(version(0x30, 5)).size(), 18);
    EXPECT_EQ(config->getPredefineHotKeys(version(0x40, 6)).size(), 19);
}

TEST_F(LocalConfigTest, ChoiceListsEndWithCustomizedAndNone)
{
    auto config = makeConfig();
    config->setCustomKey(1, QStringLiteral("⌃⌥F5"));
    // Only slots 0 and 1 exist, so a negative index, the index just past the end and a large index
    // each yield an empty result.
    for (std::int32_t index : {-1, 2, 100})
        EXPECT_FALSE(config->getHotKeys(index, version(0x40, 6))) << index;

    const QList<HotKey> list = *config->getHotKeys(1, version(0x40, 6));
    // The 19 functions of firmware 0x40 with product 6 come first, then Customized at index 19 and
    // None at index 20.
    ASSERT_EQ(list.size(), 21);
    EXPECT_EQ(list.at(19).Name(), "Customized");
    // "⌃⌥F5" parses to control 1 plus option 4, with the F5 usage 62 as the key code.
    EXPECT_EQ(list.at(19).Modifiers(), 5);
    EXPECT_EQ(list.at(19).KeyCode(), 62);
    EXPECT_EQ(list.at(20).Name(), "None");
    EXPECT_EQ(list.at(20).Modifiers(), 0);
    EXPECT_EQ(list.at(20).KeyCode(), 0);
    // Slot 0 still holds its default description, so its Customized entry carries no key code.
    EXPECT_EQ(config->getHotKeys(0, version(0x40, 6))->at(19).KeyCode(), 0) << "key 0 has no combination";
}

// The whole function list typed from the table, with this desktop's own
// combinations for the keyboard functions: a swapped or mistyped entry fails.
TEST(FunctionListTable, EveryEntryInOrderWithItsCodes)
{
    struct Expected {
        const char* name;
        std::int64_t modifiers;
        std::int64_t keyCode;
    };
    const Expected expected[] = {
        {"Copy", 1, 6},          {"Paste", 1, 25},         {"Search", 8, 0},        {"ZoomIn", 1, 46},
        {"ZoomOut", 1, 45},      {"HideShowDesktop", 8, 7}, {"Lock", 8, 15},        {"VolumeUp", 255, 233},
        {"VolumeDown", 255, 234}, {"VolumeMute", 255, 226}, {"Markup", 256, 1},     {"SelfMarkup", 256, 7},
        {"Megaphone", 256, 9},   {"Whiteboard", 1, 113},   {"MouseLeft", 256, 2},   {"MouseRight", 256, 3},
        {"Scrolldown", 256, 5},  {"Scrollup", 256, 4},     {"Laser", 256, 6},       {"TaskSwitch", 256, 8},
    };
    // Firmware 0x40 offers markup and self markup; product 6 has the laser
    // and no task switch, any other product the reverse.
    for (std::uint32_t product : {6u, 5u}) {
        const QList<HotKey> list = functionList((0x40u << 8) | product);
        QList<Expected> wanted;
        // Drops TaskSwitch for product 6 and Laser otherwise, which leaves 19 of the 20 rows in
        // each pass.
        for (const Expected& e : expected)
            if (std::string_view(e.name) != (product == 6 ? "TaskSwitch" : "Laser"))
                wanted.append(e);
        // Asserted first, so the indexed loop below never reads past either list.
        ASSERT_EQ(list.size(), wanted.size()) << "product " << product;
        for (qsizetype i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(wanted[i].name);
            EXPECT_EQ(list[i].Name(), QLatin1String(wanted[i].name));
            EXPECT_EQ(list[i].Modifiers(), wanted[i].modifiers);
            EXPECT_EQ(list[i].KeyCode(), wanted[i].keyCode);
            EXPECT_EQ(list[i].OS(), 255);
        }
    }
}

} // namespace
