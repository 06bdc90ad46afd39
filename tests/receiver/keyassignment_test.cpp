/*
 * KeyAssignment::encode turns the two remote keys stored in a LocalConfig into the bytes written
 * to the receiver, and store turns the receiver's report back into config entries. Both check the
 * choices against a version made of firmware and product type. The written payload packs both
 * keys' types into its first byte and then two code bytes per key. The report gives type and two
 * code bytes per key, three bytes each. The tests check table cases both ways, failure on a choice
 * the version does not offer, buffer bounds, and a round trip over every choice at versions around
 * each boundary.
 */
#include "receiver/keyassignment.h"

#include "config/localconfigfixture.h"

#include "support/qtprinters.h"

#include <QList>

#include <array>
#include <vector>

namespace {

using KeyAssignmentTest = LocalConfigTest;

// The firmware goes above the low eight bits, which hold the product: version(0x40, 6) is 0x4006.
constexpr std::uint32_t version(std::uint32_t firmware, std::uint32_t product) { return firmware << 8 | product; }

TEST_F(KeyAssignmentTest, WritesThePayloadOfTheAssignedFunctions)
{
    struct Case {
        const char* key0;
        const char* custom0;
        const char* key1;
        std::uint32_t version;
        std::array<std::uint8_t, 5> payload;
    };
    // Payload byte 0 holds key 0's type in bits 0–1 and key 1's type in bits 2–3. For example 0x09
    // is type 1 then type 2, followed by 1,6 for Copy and 233,0 for VolumeUp. Type 0 with zero
    // codes means nothing assigned, so Customized with no description writes all zeros.
    const Case cases[] = {
        {"Copy", "None", "VolumeUp", version(0x40, 6), {0x09, 1, 6, 233, 0}}, // Ctrl+C on this desktop
        {"Customized", "⌘⇧C", "None", version(0x40, 6), {0x01, 10, 6, 0, 0}},
        {"Laser", "None", "SelfMarkup", version(0x40, 6), {0x0F, 6, 0, 7, 0}},
        {"TaskSwitch", "None", "Whiteboard", version(0x30, 5), {0x07, 8, 0, 1, 113}},
        {"None", "None", "VolumeMute", version(0x30, 5), {0x08, 0, 0, 226, 0}},
        {"Customized", "None", "None", version(0x30, 5), {0x00, 0, 0, 0, 0}},
        {"Customized", "⌘", "HideShowDesktop", version(0x30, 5), {0x05, 8, 0, 8, 7}},
    };
    for (const Case& c : cases) {
        auto config = makeConfig();
        config->setShortcut(0, QString::fromUtf8(c.key0));
        config->setCustomKey(0, QString::fromUtf8(c.custom0));
        config->setShortcut(1, QString::fromUtf8(c.key1));
        std::array<std::uint8_t, 6> buffer;
        buffer.fill(0xEE);
        // Count 2 asks for 5 bytes, written into a view that starts one byte in, so buffer[0]
        // shows whether anything was written before the view.
        EXPECT_EQ(KeyAssignment::encode(*config, 2, c.version, std::span(buffer).subspan(1)), 5u) << c.key0;
        EXPECT_EQ((std::array<std::uint8_t, 5>{buffer[1], buffer[2], buffer[3], buffer[4], buffer[5]}), c.payload)
            << c.key0 << " " << c.key1;
        EXPECT_EQ(buffer[0], 0xEE) << "nothing before the output";
    }
    EXPECT_TRUE(log.lines().isEmpty());
}

// A failed encode returns 0 and logs one line naming the missing choice. The expected bytes show
// that the five bytes are zeroed first, then filled key by key up to the failing one: Laser on
// product 5 leaves all zeros, while a failing key 1 leaves key 0's type and codes.
TEST_F(KeyAssignmentTest, AnAssignmentTheReceiverNoLongerOffersFails)
{
    struct Case {
        const char* key0;
        const char* key1;
        std::uint32_t version;
        const char* missing;
        std::array<std::uint8_t, 5> payload;
    };
    const Case cases[] = {
        // Laser stored, then a receiver of product type 5.
        {"Laser", "Copy", version(0x40, 5), "Laser", {0, 0, 0, 0, 0}},
        // Firmware downgrade that drops self markup: key 0 stays written.
        {"VolumeUp", "SelfMarkup", version(0x30, 6), "SelfMarkup", {0x02, 233, 0, 0, 0}},
        {"Copy", "Bogus", version(0x40, 6), "Bogus", {0x01, 1, 6, 0, 0}},
    };
    for (const Case& c : cases) {
        log.clear();
        auto config = makeConfig();
        config->setShortcut(0, QString::fromUtf8(c.key0));
        config->setShortcut(1, QString::fromUtf8(c.key1));
        std::array<std::uint8_t, 5> out;
        out.fill(0xEE);
        EXPECT_EQ(KeyAssignment::encode(*config, 2, c.version, out), 0u) << c.missing;
        EXPECT_EQ(out, c.payload) << c.missing;
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("无法获取快捷键%1配置数据").arg(c.missing)});
    }
}

TEST_F(KeyAssignmentTest, TheOutputBufferIsNeverOverrun)
{
    auto config = makeConfig();
    config->setShortcut(0, QStringLiteral("Copy"));
    config->setShortcut(1, QStringLiteral("Paste"));
    std::array<std::uint8_t, 8> storage;
    // Any view shorter than five bytes gives 0, and no byte past the view is touched.
    for (std::size_t size = 0; size <= 5; ++size) {
        storage.fill(0xEE);
        const std::uint32_t written = KeyAssignment::encode(*config, 2, version(0x40, 6), std::span(storage).first(size));
        EXPECT_EQ(written, size == 5 ? 5u : 0u) << size;
        for (std::size_t i = size; i < storage.size(); ++i)
            EXPECT_EQ(storage[i], 0xEE) << "byte " << i << " written with a buffer of " << size;
    }
    std::array<std::uint8_t, 1> one{0xEE};
    // With count 0 the payload is the single type byte, zero with no keys. This fits a length of
    // one plus two bytes per key, which is why a negative count gives 0.
    EXPECT_EQ(KeyAssignment::encode(*config, 0, version(0x40, 6), one), 1u);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(KeyAssignment::encode(*config, -3, version(0x40, 6), one), 0u);
    // A third key has no choice list.
    std::array<std::uint8_t, 7> three{};
    // Seven bytes is exactly enough for three keys, so this fails because of the third key and not
    // because of the size.
    EXPECT_EQ(KeyAssignment::encode(*config, 3, version(0x40, 6), three), 0u);
}

TEST_F(KeyAssignmentTest, ReadsTheConfigurationTheReceiverReports)
{
    struct Case {
        std::array<std::uint8_t, 3> key; // type, first code byte, second code byte
        std::uint32_t version;
        const char* name;
        const char* description;
    };
    // For type 1 the first code byte holds modifier bits: 8 alone reads as ⌘, 10 adds ⇧, 15 gives
    // all four. A combination that matches a named choice reads back as that choice, so 1,1,6 is
    // Copy, not Customized. Type 2 and 3 choices are checked against the version: Laser needs a
    // product other than 5 and self markup needs firmware 0x40.
    const Case cases[] = {
        {{1, 1, 6}, version(0x40, 6), "Copy", "None"},
        {{1, 8, 6}, version(0x40, 6), "Customized", "⌘C"}, // another desktop's copy
        {{1, 10, 6}, version(0x40, 6), "Customized", "⇧⌘C"},
        {{1, 8, 0}, version(0x40, 6), "Search", "None"}, // the logo key alone
        {{1, 15, 62}, version(0x40, 6), "Customized", "⌃⌥⇧⌘F5"},
        {{1, 0, 50}, version(0x40, 6), "Customized", "None"}, // usage 50 has no name
        {{1, 1, 113}, version(0x40, 6), "Whiteboard", "None"},
        {{1, 8, 7}, version(0x40, 6), "HideShowDesktop", "None"},
        {{1, 0, 68}, version(0x40, 6), "Customized", "F11"},
        {{2, 233, 0}, version(0x40, 6), "VolumeUp", "None"},
        {{2, 1, 1}, version(0x40, 6), "None", "None"},
        {{3, 6, 0}, version(0x40, 6), "Laser", "None"},
        {{3, 6, 0}, version(0x40, 5), "None", "None"}, // no laser on product type 5
        {{3, 8, 0}, version(0x40, 5), "TaskSwitch", "None"},
        {{3, 7, 0}, version(0x30, 6), "None", "None"},  // self markup needs firmware 0x40
        {{0, 8, 6}, version(0x40, 6), "None", "None"},
    };
    for (const Case& c : cases) {
        for (std::int32_t index : {0, 1}) {
            auto config = makeConfig();
            // A description is set beforehand, so a result that is not Customized must also reset
            // it to "None".
            config->setCustomKey(index, QStringLiteral("⌘X"));
            std::array<std::uint8_t, 6> reported{};
            // Key index selects the report's first or second three bytes, and the other key's
            // zeros must read back as None.
            std::copy(c.key.begin(), c.key.end(), reported.begin() + 3 * index);
            KeyAssignment::store(*config, reported, c.version);
            EXPECT_EQ(config->getShortcut(index), c.name) << int(c.key[0]) << "," << int(c.key[1]) << "," << int(c.key[2]);
            EXPECT_EQ(config->getCustomKey(index), QString::fromUtf8(c.description)) << c.name;
            EXPECT_EQ(config->getShortcut(1 - index), "None");
            // A fresh config on the same files sees the choice, so store saved it and did not only
            // change memory.
            EXPECT_EQ(makeConfig()->getShortcut(index), c.name) << "stored";
        }
    }
}

// What the host writes and the receiver reports back is the same assignment,
// for every choice of every receiver.
TEST_F(KeyAssignmentTest, EveryAssignmentSurvivesTheRoundTripThroughTheReceiver)
{
    // The firmware and product lists sit on each side of the 0x20 and 0x40 firmware steps and
    // include products 0 and 7, so every version limit is crossed.
    const std::vector<std::uint32_t> firmwares = {0x00, 0x1F, 0x20, 0x3F, 0x40, 0xFF};
    const std::vector<std::uint32_t> products = {0, 5, 6, 7};
    const QStringList customized = {"⌃⌥F5", "⇧⌘C", "⌥Num.", "⌃⇧⌘\\", "Space", "⌃⌥⇧⌘Z"};
    auto host = makeConfig();
    QTemporaryDir receiverDir;
    // The receiver side has its own directory, so store there cannot read the host's saved values.
    LocalConfig receiver(LocalConfig::Environment{receiverDir.path(), receiverDir.path(), &clock});

    const auto roundTrip = [&](std::uint32_t v, std::int32_t index, const HotKey& choice) {
        const std::int32_t other = 1 - index;
        host->setShortcut(index, choice.Name());
        host->setShortcut(other, QStringLiteral("None"));
        std::array<std::uint8_t, 5> payload{};
        ASSERT_EQ(KeyAssignment::encode(*host, 2, v, payload), 5u) << choice.Name().toStdString();

        // The payload is rebuilt as the receiver's report by splitting byte 0's two-bit types into
        // each key's first byte: {0x09,1,6,233,0} becomes {1,1,6,2,233,0}.
        const std::array<std::uint8_t, 6> reported = {std::uint8_t(payload[0] & 3),        payload[1], payload[2],
                                                      std::uint8_t((payload[0] >> 2) & 3), payload[3], payload[4]};
        KeyAssignment::store(receiver, reported, v);
        EXPECT_EQ(receiver.getShortcut(index), choice.Name()) << std::hex << v << " " << choice.Name().toStdString();
        EXPECT_EQ(receiver.getShortcut(other), "None");
        // Customized is compared by parsed modifiers and key code, so a description spelled
        // differently on read-back still passes.
        if (choice.Name() == u"Customized") {
            const HotKey back(QStringLiteral("Customized"), receiver.getCustomKey(index));
            EXPECT_EQ(back.Modifiers(), choice.Modifiers()) << choice.getCustomizedName().toStdString();
            EXPECT_EQ(back.KeyCode(), choice.KeyCode()) << choice.getCustomizedName().toStdString();
        }
        // Written again, the read-back assignment gives the same bytes.
        std::array<std::uint8_t, 5> again{};
        KeyAssignment::encode(receiver, 2, v, again);
        EXPECT_EQ(again, payload);
    };

    int checked = 0;
    for (std::uint32_t firmware : firmwares) {
        for (std::uint32_t product : products) {
            const std::uint32_t v = version(firmware, product);
            for (std::int32_t index : {0, 1}) {
                // Customized is skipped in the choice list because it needs a description; the
                // descriptions in customized cover it instead.
                const QList<HotKey> choices = host->getHotKeys(index, v).value();
                for (const HotKey& choice : choices) {
                    if (choice.Name() == u"Customized")
                        continue;
                    roundTrip(v, index, choice);
                    ++checked;
                }
                for (const QString& description : customized) {
                    host->setCustomKey(index, description);
                    roundTrip(v, index, HotKey(QStringLiteral("Customized"), description));
                    ++checked;
                }
                // The description is reset so that the next index or version starts from none.
                host->setCustomKey(index, QStringLiteral("None"));
            }
        }
    }
    // With 48 version and index pairs and six descriptions each, custom keys alone give 288, so
    // more than 500 also shows that the choice lists were not nearly empty.
    EXPECT_GT(checked, 500);
}

} // namespace
