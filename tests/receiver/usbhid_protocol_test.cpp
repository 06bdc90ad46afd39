/*
 * Tests how UsbHid reads the receiver's input reports and what they do to its state, settings and
 * outputs. Each report is unscrambled and checksummed, dropped when invalid or from the wrong
 * device, and otherwise dispatched on byte 0. Each command writes log lines and numbered messages
 * that the relay records for take(). Beyond single commands, it covers scene selection against the
 * enabled-scene mask, the interplay of scene, black screen and self markup, power-on and the
 * silence timeout, matching and opening receivers, battery levels, product models, the poll timer,
 * the resets on attach, power-on and silence, and when key settings reach the settings file.
 */
#include "receiverfixture.h"

#include "support/qtprinters.h"
#include "support/wait.h"

#include <QFile>
#include <QThread>

#include <sys/stat.h>

#include <utility>

namespace {

using M = Message;

// Seed 0x12 inverted is 0xED, and swapping its halves gives key 0xDE. inputReportParse writes the
// key into byte 3 and XORs every other byte with it, so the zero bytes come out as 0xDE.
TEST(Unscrambling, KeyIsTheInvertedSeedWithItsHalvesSwapped)
{
    std::array<std::uint8_t, 9> report{0, 0, 0, 0x12, 0, 0, 0, 0, 0};
    UsbHid::inputReportParse(report.data(), report.size());
    EXPECT_EQ(report[3], 0xDE);
    // Every other byte was XORed with the key.
    EXPECT_EQ(report[0], 0xDE);
    EXPECT_EQ(report[8], 0xDE);
}

// The key in byte 3 counts toward the sum. 0xA1 + 0x21 + 0xDE = 0x1A0 gives 0xA0; 0xFF + 0xFF +
// 0x01 + 0x02 = 0x201 gives 0x01; and 0x80 + 0x7F + 0x80 + 0x80 = 0x1FF gives 0xFF.
TEST(Unscrambling, ChecksumIsTheSumOfBytesZeroToSevenModulo256)
{
    struct Case {
        Plain plain; // byte 3 is replaced by the key
        std::uint8_t key;
        std::uint8_t checksum;
        bool valid;
    };
    const Case cases[] = {
        {{0xA1, 0x00, 0x00, 0, 0x21, 0x00, 0x00, 0x00, 0}, 0xDE, 0xA0, true},
        {{0xA1, 0x00, 0x00, 0, 0x21, 0x00, 0x00, 0x00, 0}, 0xDE, 0xFF, false},
        {{0xFF, 0xFF, 0x03, 0, 0x00, 0x00, 0x00, 0x00, 0}, 0x02, 0xFF, false},
        {{0xFF, 0xFF, 0x01, 0, 0x00, 0x00, 0x00, 0x00, 0}, 0x02, 0x01, true},
        {{0x80, 0x7F, 0x00, 0, 0x80, 0x00, 0x00, 0x00, 0}, 0x80, 0xFF, true}, // sums to 0x1FF
    };
    for (const Case& c : cases) {
        Plain plain = c.plain;
        plain[8] = c.checksum;
        // fixChecksum false with size 9 puts the case's checksum on the wire unchanged, in a
        // report exactly nine bytes long.
        const QByteArray wire = scramble(plain, c.key, false, 9);
        std::array<std::uint8_t, 9> bytes;
        std::memcpy(bytes.data(), wire.constData(), 9);
        EXPECT_EQ(UsbHid::inputReportParse(bytes.data(), 9), c.valid) << int(c.key) << " " << int(c.checksum);
        EXPECT_EQ(bytes[3], c.key);
    }
}

class Protocol : public ReceiverTest {};

// None of the first five reports may log, message or change state: one comes before attach, one
// has a bad checksum (key 0x33 with the checksum left 0), one is 8 bytes, one is empty and one is
// from another device.
TEST_F(Protocol, ReportsAreDroppedWithoutAReceiverOrAValidChecksumOrNineBytes)
{
    send({0xA6, 1, 0, 0, 0, 0, 0, 0, 0}); // no receiver yet
    attach();
    emit bus->inputReport("r1", scramble({0xA6, 1, 0, 0, 0, 0, 0, 0, 0}, 0x33, false)); // wrong checksum
    emit bus->inputReport("r1", scramble({0xA6, 1, 0, 0, 0, 0, 0, 0, 0}).left(8));      // too short
    emit bus->inputReport("r1", QByteArray());
    emit bus->inputReport("other", scramble({0xA6, 1, 0, 0, 0, 0, 0, 0, 0}));           // not ours
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_FALSE(hid->state().blackScreen);

    // A long report is cut to the receive buffer and still read.
    emit bus->inputReport("r1", scramble({0xA6, 1, 0, 0, 0, 0, 0, 0, 0}, 0x5C, true, 4096));
    EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_BLACK_SCREEN, 1, 0}}));
}

// Each case builds a fresh link, so one command's state cannot change the next. In the identity
// case the id bytes 0x39 0x30 read little-endian as 0x3039 = 12345, the number the log shows, and
// firmware 0x30 with product 5 goes out as 0x3005.
TEST_F(Protocol, EveryCommandLogsAndSendsItsMessage)
{
    struct Case {
        const char* name;
        Plain plain;
        QStringList log;
        std::vector<M> messages;
    };
    const Case cases[] = {
        {"scene key", {0xA1, 1, 0, 0, 0, 0, 0, 0, 0}, {"打开场景1"}, {{HID_MSG_SCENE, 1, 1}}},
        {"identity", {0xA3, 0x30, 5, 0, 0x39, 0x30, 0, 0, 0},
         {"USB设备ID接收成功", "当前配置文件：12345"}, {{HID_MSG_ID_INFO, 0, 0x3005}}},
        {"status", {0xA5, 0, 10, 0, 0, 0, 0, 0, 0}, {}, {}},
        {"black screen", {0xA6, 1, 0, 0, 0, 0, 0, 0, 0}, {"黑屏命令", "开启黑屏模式"}, {{HID_MSG_BLACK_SCREEN, 1, 0}}},
        {"black screen, bit clear", {0xA6, 0, 0, 0, 0, 0, 0, 0, 0}, {"黑屏命令"}, {}},
        {"key query", {0xA7, 0, 0, 0, 0, 0, 0, 0, 0}, {"USB查询键值信息"}, {}},
        {"custom keys", {0xA8, 0x09, 1, 0, 8, 6, 233, 0, 0}, {"USB自定义按键接收成功"}, {{HID_MSG_CUSTOM_KEYS, 0, 0}}},
        {"self markup on", {0xAA, 1, 0, 0, 0, 0, 0, 0, 0}, {"全时标注命令", "开启全时标注模式"}, {{HID_MSG_SELF_MARKUP, 1, 0}}},
        {"self markup off", {0xAA, 0, 0, 0, 0, 0, 0, 0, 0}, {"全时标注命令", "退出全时标注模式"}, {{HID_MSG_SELF_MARKUP, 0, 0}}},
        {"self markup erase while off", {0xAA, 2, 0, 0, 0, 0, 0, 0, 0}, {"全时标注命令"}, {}},
        {"self markup nothing", {0xAA, 0xFF, 0, 0, 0, 0, 0, 0, 0}, {"全时标注命令"}, {}},
        {"timer key", {0xAC, 0xFD, 10, 0, 0, 0, 0, 0, 0}, {"开关定时器"}, {{HID_MSG_TIMER, 1, 10}}},
        {"unknown A2", {0xA2, 0, 0, 0, 0, 0, 0, 0, 0}, {"无法识别到命令：0xA2"}, {}},
        {"unknown 07", {0x07, 0, 0, 0, 0, 0, 0, 0, 0}, {"无法识别到命令：0x07"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        attach();
        send(c.plain);
        EXPECT_EQ(log.lines(), c.log);
        EXPECT_EQ(messages.take(), c.messages);
    }
}

// Identity comes first so the settings land in this receiver's domain. The laser switch turned off
// just before is set again by the report, and remoteKeysWanted is cleared once the assignment is
// stored.
TEST_F(Protocol, CustomKeyReportIsStoredInTheSettings)
{
    attach();
    send({0xA3, 0x40, 6, 0, 1, 0, 0, 0, 0});
    config->setDigiLaserKeyFunc(false);
    send({0xA8, 0x09 | 0x10 | 0x20, 0xFE, 0, 1, 6, 233, 0, 0}); // Ctrl+C: copy on this desktop
    EXPECT_EQ(config->getShortcut(0), "Copy");
    EXPECT_EQ(config->getShortcut(1), "VolumeUp");
    EXPECT_EQ(config->getUpDownKeyConfiguration(), 2);
    EXPECT_TRUE(config->digiLaserKeyFunc());
    EXPECT_TRUE(config->digiLaserKeyDClickFunc());
    EXPECT_FALSE(hid->state().remoteKeysWanted);
}

// The mask's low three bits enable scenes 1 to 3, and the mode key moves to the next enabled
// scene, wrapping round. Mask 7 goes 3 to 1, mask 5 from 1 to 3, mask 3 from 2 to 1, and mask 0 or
// a lone scene's bit keeps or picks that scene. Only one log line appears, and no message.
TEST_F(Protocol, ModeKeyCyclesThroughTheEnabledScenes)
{
    struct Case {
        std::int64_t mask;
        std::int64_t from;
        std::int64_t to;
    };
    const Case cases[] = {
        {7, 1, 2}, {7, 2, 3}, {7, 3, 1}, {4, 1, 3}, {4, 2, 3}, {4, 3, 3}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3},
        {1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {2, 1, 2}, {2, 3, 2}, {5, 1, 3}, {5, 3, 1}, {3, 2, 1}, {6, 3, 2},
    };
    for (const Case& c : cases) {
        config->setLastScene(c.from);
        config->setEnabledScenes(c.mask);
        build();
        attach();
        send({0xA1, 3, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(hid->state().scene, c.to) << "mask " << c.mask << " from " << c.from;
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("场景切换到%1").arg(c.to)});
        EXPECT_TRUE(messages.take().empty());
    }
}

// Firmware 0x45 fixes scene 3 at identity, and the mode key then neither changes it nor logs. With
// the laser's double-click assigned, setSelfDefinedKey also leaves scene 3 and the mode key stays
// put.
TEST_F(Protocol, ModeKeyDoesNotCycleOnLaserOnlyFirmwareOrWithTheDoubleClickFunction)
{
    attach();
    send({0xA3, 0x45, 6, 0, 0, 0, 0, 0, 0}); // firmware 0x45: laser only
    EXPECT_EQ(hid->state().scene, 3);
    log.clear();
    send({0xA1, 3, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(hid->state().scene, 3);
    EXPECT_TRUE(log.lines().isEmpty());

    build();
    attach();
    config->setDigiLaserKeyDClickFunc(true);
    hid->setSelfDefinedKey();
    EXPECT_EQ(hid->state().scene, 3);
    EXPECT_TRUE(hid->state().keysToSend);
    send({0xA1, 3, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(hid->state().scene, 3);
}

// Opening a disabled scene moves to an enabled one: mask 6 from 1 opens 2, mask 5 from 2 opens 1,
// mask 3 from 3 opens 1. With mask 0 it opens 3, or 2 when starting from 3.
TEST_F(Protocol, OpeningASceneMovesItOntoAnEnabledOne)
{
    struct Case {
        std::int64_t mask;
        std::int64_t from;
        std::int64_t opened;
    };
    const Case cases[] = {
        {7, 1, 1}, {6, 1, 2}, {4, 1, 3}, {0, 1, 3}, {5, 2, 1}, {4, 2, 3}, {0, 2, 3},
        {3, 3, 1}, {2, 3, 2}, {0, 3, 2}, {1, 1, 1}, {2, 2, 2},
    };
    for (const Case& c : cases) {
        config->setLastScene(c.from);
        config->setEnabledScenes(c.mask);
        build();
        attach();
        send({0xA1, 1, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_SCENE, 1, std::uint32_t(c.opened)}}))
            << "mask " << c.mask << " from " << c.from;
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("打开场景%1").arg(c.opened)});
    }
}

// The pointer box is one 1440×900 screen starting at (100, 800), with y rounding toward 900.
TEST_F(Protocol, SceneKeyOpensMovesAndCloses)
{
    attach();
    hid->spotReset({0, 0, 1440, 900}, {{0, 0, 1440, 900}}, {100, 800}, 1.0, 900);
    send({0xA1, 1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_SCENE, 1, 1}}));

    // While the scene key is held, bytes 4 and 5 are signed counts: +10 and -20 move the pointer
    // to (110, 780), and the report gives {SCENE, 0, 0} instead of another open.
    send({0xA1, 1, 0, 0, 10, std::uint8_t(-20), 0, 0, 0}); // byte 5 positive moves down
    EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_SCENE, 0, 0}}));
    EXPECT_EQ(hid->spotPosition().x, 110);
    EXPECT_EQ(hid->spotPosition().y, 780);
    // -128 and 127 push past the screen, so the pointer is held at the corner (0, 900).
    send({0xA1, 1, 0, 0, std::uint8_t(-128), 127, 0, 0, 0});
    EXPECT_EQ(hid->spotPosition().x, 0);
    EXPECT_EQ(hid->spotPosition().y, 900);

    // Scene 0 selects nothing; scene 2 switches while the key is held.
    send({0xA1, 1, 0, 0, 0, 0, 0, 0, 0});
    messages.take();
    send({0xA1, 1, 2, 0, 0, 0, 0, 0, 0});
    // Byte 2 picks a scene while the key is held; 0 changes nothing, and 2 gives the two messages
    // shown.
    EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_SCENE, 2, 0}, {HID_MSG_SCENE, 1, 2}}));
    log.clear();

    send({0xA1, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_SCENE, 2, 1}}));
    EXPECT_EQ(log.lines(), QStringList{"关闭场景2"});
    // A second release finds the scene already closed and sends nothing.
    send({0xA1, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(messages.take().empty()) << "already closed";
}

TEST_F(Protocol, ZoomKeysZoomAndActAsTheSceneKey)
{
    attach();
    // Byte 1 0x18 gives a zoom message with 0 and also opens scene 1; 0x10 alone gives zoom 1
    // followed by the held-key scene message.
    send({0xA1, 0x18, 0, 0, 0, 0, 0, 0, 0}); // both bits: zoom in
    EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_ZOOM, 0, 0}, {HID_MSG_SCENE, 1, 1}}));
    EXPECT_EQ(log.lines(), (QStringList{"光圈放大", "打开场景1"}));
    send({0xA1, 0x10, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_ZOOM, 1, 0}, {HID_MSG_SCENE, 0, 0}}));
}

// A scene key ends the black screen and self markup first, in that order, then opens the scene,
// all within one report.
TEST_F(Protocol, SceneKeyEndsBlackScreenAndSelfMarkupInTheSameReport)
{
    attach();
    send({0xA6, 1, 0, 0, 0, 0, 0, 0, 0});
    send({0xAA, 1, 0, 0, 0, 0, 0, 0, 0});
    messages.take();
    log.clear();
    send({0xA1, 1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(messages.take(),
              (std::vector<M>{{HID_MSG_BLACK_SCREEN, 0, 0}, {HID_MSG_SELF_MARKUP, 0, 0}, {HID_MSG_SCENE, 1, 1}}));
    EXPECT_EQ(log.lines(), (QStringList{"关闭黑屏模式", "关闭全时标注模式", "打开场景1"}));
}

// The black screen key first closes an open scene. sceneOpen stays true until a report without the
// key, which is why the second press closes the scene again before toggling the black screen off.
TEST_F(Protocol, BlackScreenKeyClosesAnOpenSceneAndToggles)
{
    attach();
    send({0xA1, 1, 0, 0, 0, 0, 0, 0, 0});
    messages.take();
    log.clear();
    send({0xA6, 1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_SCENE, 2, 1}, {HID_MSG_BLACK_SCREEN, 1, 0}}));
    EXPECT_EQ(log.lines(), (QStringList{"黑屏命令", "关闭场景1", "开启黑屏模式"}));
    EXPECT_TRUE(hid->state().sceneOpen) << "cleared by the next report without a key";
    send({0xA6, 1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_SCENE, 2, 1}, {HID_MSG_BLACK_SCREEN, 0, 0}}));
    // quitBlackScreen from the application turns the black screen off, so the next press turns it
    // on again.
    hid->quitBlackScreen();
    send({0xA6, 1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(messages.take().back(), (M{HID_MSG_BLACK_SCREEN, 1, 0}));
}

// The timer is written while the device id is -1, then the id becomes 0. Identity bytes 0xFF ×4
// read as -1 and switch the settings back to that domain, which restores the timer: 100 of 600 s
// gone, 500 left. Firmware 0x3F and product 0xA4 make version 0x3FA4.
TEST_F(Protocol, IdentityNamesTheSettingsDomainAndRestoresTheTimer)
{
    config->setDeviceId(QStringLiteral("-1"));
    config->setTimerEnable(true);
    config->setTimerDuration(600);
    config->setTimerStart(clock.secondsSinceEpoch() - 100);
    config->setDeviceId(QStringLiteral("0"));
    build();
    attach();
    send({0xA3, 0x3F, 0xA4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0});
    EXPECT_EQ(hid->getDeviceId(), "-1");
    EXPECT_EQ(config->deviceId(), "-1");
    EXPECT_EQ(hid->getVersion(), 0x3FA4u);
    EXPECT_EQ(hid->getProductModel(), "LM20");
    EXPECT_TRUE(hid->state().isAlarmOpen);
    EXPECT_EQ(hid->alarmSecondsLeft(), 500u);
    EXPECT_FALSE(hid->state().identityWanted);
}

// A status before identity is answered with the identity bit 0x20 but does not switch the remote
// on; after identity the next status switches it on.
TEST_F(Protocol, PowerOnNeedsTheIdentityAndSilenceSwitchesOffOnce)
{
    attach();
    send({0xA5, 0, 10, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(messages.take().empty()) << "status before identity is answered but does not switch on";
    ASSERT_EQ(bus->sent.size(), 1);
    EXPECT_EQ(lastOutput()[1] & 0x20, 0x20) << "identity wanted";

    send({0xA3, 0x30, 5, 0, 1, 0, 0, 0, 0});
    messages.take();
    log.clear();
    send({0xA5, 0, 10, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_POWER, 1, 0}}));
    EXPECT_EQ(log.lines(), QStringList{"设备电源开启"});
    EXPECT_EQ(lastOutput()[1] & 0x20, 0) << "identity known";

    log.clear();
    // Ticks 1 to 39 stay silent and the 40th switches the remote off; later ticks send nothing
    // more, since it is declared off once.
    for (int tick = 1; tick < 40; ++tick)
        hid->onTimer();
    EXPECT_TRUE(messages.messages.empty()) << "39 silent ticks";
    hid->onTimer();
    EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_POWER, 0, 0}}));
    EXPECT_EQ(log.lines(), QStringList{"设备电源关闭"});
    for (int tick = 0; tick < 100; ++tick)
        hid->onTimer();
    EXPECT_TRUE(messages.messages.empty()) << "declared off once";

    // Scene reports keep it alive too.
    send({0xA5, 0, 10, 0, 0, 0, 0, 0, 0});
    messages.take();
    // A scene report at tick 30 restarts the count, so 39 ticks in total never reach 40 silent
    // ones.
    for (int tick = 0; tick < 39; ++tick) {
        if (tick == 30)
            send({0xA1, 0, 0, 0, 0, 0, 0, 0, 0});
        hid->onTimer();
    }
    EXPECT_TRUE(messages.messages.empty());
}

// Removal sends power off before the receiver-out message, closes the device and wants the
// identity again; silence ticks afterwards add nothing.
TEST_F(Protocol, RemovalSwitchesTheRemoteOffBeforeTheSilenceDoes)
{
    attach();
    powerOn();
    emit bus->removed("r1");
    EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_POWER, 0, 0}, {HID_MSG_RECEIVER, 0, 0}}));
    EXPECT_EQ(log.lines(), (QStringList{"设备电源关闭", "接收器拔出"}));
    EXPECT_EQ(bus->closed, QStringList{"r1"});
    for (int tick = 0; tick < 50; ++tick)
        hid->onTimer();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_FALSE(hid->isDeviceInsert());
    EXPECT_TRUE(hid->state().identityWanted);
}

// The second receiver is never opened, and its reports and its removal are ignored; only removing
// r1 ends the link.
TEST_F(Protocol, OnlyTheFirstOfTwoReceiversIsUsed)
{
    emit bus->attached(receiverInfo("r1"));
    emit bus->attached(receiverInfo("r2"));
    EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_RECEIVER, 1, 0}}));
    EXPECT_EQ(bus->opened, QStringList{"r1"});
    send({0xA6, 1, 0, 0, 0, 0, 0, 0, 0}, "r2");
    EXPECT_TRUE(messages.take().empty());
    emit bus->removed("r2");
    EXPECT_TRUE(messages.take().empty());
    EXPECT_TRUE(hid->isDeviceInsert());
    emit bus->removed("r1");
    EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_RECEIVER, 0, 0}}));
    EXPECT_FALSE(hid->isDeviceInsert());
}

// The match succeeds if any listed collection has the receiver's usage page and usage, even when
// the first one does not.
TEST_F(Protocol, AReceiverMatchesByAnyOfItsCollections)
{
    // hidapi may list the keyboard collection first.
    emit bus->attached({"k", 0x0C45, 0x8206, 0x0001, 6, 20, 8, {{0x0001, 6}, {0xFF00, 1}}});
    EXPECT_EQ(bus->opened, QStringList{"k"});
}

// Each of a to e differs from the receiver in vendor, product, usage page, usage or every
// collection, so none is opened or announced.
TEST_F(Protocol, DevicesThatDoNotMatchOrCannotBeOpenedAreLeftAlone)
{
    const platform::HidDeviceInfo others[] = {
        {"a", 0x0C46, 0x8206, 0xFF00, 1, 20, 8, {}}, {"b", 0x0C45, 0x8207, 0xFF00, 1, 20, 8, {}},
        {"c", 0x0C45, 0x8101, 0xFF01, 1, 20, 8, {}}, {"d", 0x0C45, 0x8101, 0xFF00, 2, 20, 8, {}},
        {"e", 0x0C45, 0x8206, 0x0001, 6, 20, 8, {{0x0001, 6}, {0x000C, 1}}},
    };
    for (const auto& other : others)
        emit bus->attached(other);
    EXPECT_TRUE(messages.take().empty());
    EXPECT_TRUE(bus->opened.isEmpty());

    // An open the bus refuses raises receiverUnavailable on every attach but is logged only once,
    // and leaves no receiver inserted.
    bus->refuse = QStringList{"locked"};
    int unavailable = 0;
    QObject::connect(hid.get(), &UsbHid::receiverUnavailable, [&](const platform::HidDeviceInfo&, const QString& reason) {
        ++unavailable;
        EXPECT_EQ(reason, "permission denied");
    });
    emit bus->attached(receiverInfo("locked"));
    emit bus->attached(receiverInfo("locked"));
    EXPECT_EQ(unavailable, 2);
    EXPECT_EQ(log.lines(), QStringList{"接收器无法打开: locked (permission denied)"}) << "logged once";
    EXPECT_FALSE(hid->isDeviceInsert());
    // A later receiver that can be opened is still taken, even with an 8-byte input size.
    emit bus->attached(receiverInfo("r1", 8, 8));
    EXPECT_TRUE(hid->isDeviceInsert());
}

// The stored level stays within 1 to 10 (0 gives 1, 11 and 255 give 10). Flag 0x01 warns once per
// low period, and a report without it logs the recovery. 0x03, low while charging, warns nothing
// but still counts as low, so the next 0x01 stays silent. Flag 0x08 also logs the alarm event
// being cleared.
TEST_F(Protocol, BatteryLevelsAndTheOncePerLowPeriodWarning)
{
    attach();
    powerOn();
    struct Step {
        std::uint8_t flags;
        std::uint8_t level;
        std::vector<M> messages;
        QStringList log;
        std::uint8_t storedLevel;
    };
    const Step steps[] = {
        {0x00, 0, {}, {}, 1},
        {0x00, 11, {}, {}, 10},
        {0x00, 255, {}, {}, 10},
        {0x01, 2, {{HID_MSG_BATTERY, 1, 2}}, {"电池电量不足"}, 2},
        {0x01, 2, {}, {}, 2}, // not again
        {0x00, 7, {}, {"电池电量恢复正常"}, 7},
        {0x03, 1, {}, {}, 1}, // low while charging: no warning
        {0x01, 1, {}, {}, 1}, // still the same low period
        {0x00, 5, {}, {"电池电量恢复正常"}, 5},
        {0x01, 5, {{HID_MSG_BATTERY, 1, 2}}, {"电池电量不足"}, 5},
        {0x08, 5, {}, {"电池电量恢复正常", "清除闹铃事件"}, 5},
    };
    int i = 0;
    for (const Step& s : steps) {
        log.clear();
        send({0xA5, s.flags, s.level, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(messages.take(), s.messages) << "step " << i;
        EXPECT_EQ(log.lines(), s.log) << "step " << i;
        EXPECT_EQ(hid->state().batteryLevel, s.storedLevel) << "step " << i;
        ++i;
    }
}

// Bars match the level halved and rounded up: 7 gives 4, 2 and 1 give 1, and 0 is stored as 1.
// Status is 1 with 0x02, 2 with 0x06 and 0 with 0x04 alone. Low is reported only with 0x01 and
// without 0x02.
TEST_F(Protocol, BatteryBarsAndStatus)
{
    struct Case {
        std::uint8_t flags, level;
        int bars, status;
        bool low;
    };
    const Case cases[] = {
        {0x00, 7, 4, 0, false}, {0x00, 10, 5, 0, false}, {0x00, 1, 1, 0, false}, {0x01, 2, 1, 0, true},
        {0x03, 2, 1, 1, false}, {0x06, 10, 5, 2, false}, {0x04, 10, 5, 0, false}, {0x00, 0, 1, 0, false},
    };
    attach();
    powerOn();
    for (const Case& c : cases) {
        // A normal report first ends any low period, so each case starts outside one.
        send({0xA5, 0, 10, 0, 0, 0, 0, 0, 0}); // leave any low period
        send({0xA5, c.flags, c.level, 0, 0, 0, 0, 0, 0});
        int status = -1;
        bool low = true;
        EXPECT_EQ(hid->getBatteryStatus(&status, &low), c.bars) << int(c.flags) << "/" << int(c.level);
        EXPECT_EQ(status, c.status) << int(c.flags);
        EXPECT_EQ(low, c.low) << int(c.flags);
    }
}

TEST_F(Protocol, ProductModels)
{
    struct Case {
        std::uint8_t firmware, product;
        const char* model;
    };
    // The model depends on firmware as well as product: product 0x5A gives PN90VX with firmware
    // 0x40 but PN90 with 0x3F.
    const Case cases[] = {
        {0x30, 0, "KX10"},   {0x30, 9, "KX19"},   {0x30, 163, "KX50"}, {0x30, 164, "LM20"}, {0x30, 165, "LM21"},
        {0x30, 168, "VT70"}, {0x30, 166, "PN166"}, {0x40, 0x5A, "PN90VX"}, {0x3F, 0x5A, "PN90"}, {0x40, 5, "KX15"},
        {0x30, 10, "PN10"},
    };
    for (const Case& c : cases) {
        build();
        attach();
        send({0xA3, c.firmware, c.product, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(hid->getProductModel(), c.model) << int(c.firmware) << " " << int(c.product);
    }
}

TEST_F(Protocol, LostKeyAssignmentAsksForBothDirections)
{
    attach();
    powerOn();
    // Status bytes 4 and 5 at 0xA5 0x5A set both keysToSend and remoteKeysWanted. The reply's byte
    // 1 is 0x50, the two request bits other than identity's 0x20.
    send({0xA5, 0, 10, 0, 0xA5, 0x5A, 0, 0, 0});
    EXPECT_TRUE(hid->state().keysToSend);
    EXPECT_TRUE(hid->state().remoteKeysWanted);
    EXPECT_EQ(lastOutput()[1], 0x50);
}

} // namespace

namespace {

// The timer polls only while there is something to watch: a powered remote's silence or a running
// alarm. It stops when the remote is declared off or the alarm runs out.
TEST_F(Protocol, ThePollTimerRunsOnlyWhileItHasSomethingToWatch)
{
    ASSERT_TRUE(hid->start());
    EXPECT_FALSE(hid->isPolling()) << "idle without a receiver";
    attach();
    EXPECT_FALSE(hid->isPolling()) << "a receiver alone";
    powerOn();
    EXPECT_TRUE(hid->isPolling()) << "watching for silence";
    for (int tick = 0; tick < 40; ++tick)
        hid->onTimer();
    EXPECT_FALSE(hid->isPolling()) << "remote off";
    hid->setAlarm(true, 0, 2);
    EXPECT_TRUE(hid->isPolling()) << "timer running";
    clock.advanceSeconds(2);
    hid->onTimer();
    EXPECT_EQ(messages.take().back(), (Message{HID_MSG_ALARM, 0, 0}));
    EXPECT_FALSE(hid->isPolling()) << "timer ran out";

    // The real timer drives it too.
    hid->setAlarm(true, 0, 1);
    clock.advanceSeconds(1);
    // Without manual ticks, only the link's own timer can deliver the alarm within the 2000 ms
    // wait.
    EXPECT_TRUE(waitUntil([&] { return !messages.messages.empty(); }, 2000));
    EXPECT_EQ(messages.take(), (std::vector<Message>{{HID_MSG_ALARM, 0, 0}}));
}

// When the bus fails to start, start() returns false and logs, and a later alarm does not start
// polling.
TEST_F(Protocol, StartFailsQuietlyWithoutABus)
{
    bus->startResult = false;
    EXPECT_FALSE(hid->start());
    EXPECT_EQ(log.lines(), QStringList{"创建IO管理器失败!"});
    hid->setAlarm(true, 0, 60);
    EXPECT_FALSE(hid->isPolling());
}

} // namespace

namespace {

// Snapshot of four state flags for one comparison; sceneOnlyLaser is read from
// laserKeyDoubleClicks.
struct Flags {
    bool blackScreen, sceneOpen, sceneOnlyLaser, selfMarkup;
    bool operator==(const Flags&) const = default;
};

Flags flagsOf(const UsbHid& hid)
{
    const auto& s = hid.state();
    return {s.blackScreen, s.sceneOpen, s.laserKeyDoubleClicks, s.selfMarkup};
}

void PrintTo(const Flags& f, std::ostream* out)
{
    *out << "{black " << f.blackScreen << ", scene " << f.sceneOpen << ", only laser " << f.sceneOnlyLaser
         << ", markup " << f.selfMarkup << "}";
}

// raiseAll sets all four flags and then clears what that produced, so each check starts from a
// known state.
class Flagged : public Protocol {
protected:
    // A scene open, the black screen and self markup on, the laser's
    // double-click assigned.
    void raiseAll()
    {
        send({0xA1, 1, 0, 0, 0, 0, 0, 0, 0});
        send({0xA6, 1, 0, 0, 0, 0, 0, 0, 0});
        send({0xAA, 1, 0, 0, 0, 0, 0, 0, 0});
        config->setDigiLaserKeyDClickFunc(true);
        hid->setSelfDefinedKey();
        ASSERT_EQ(flagsOf(*hid), (Flags{true, true, true, true}));
        messages.take();
        log.clear();
    }
    // Unlike ReceiverTest::powerOn, this leaves messages, log and sent reports in place.
    void powerOn()
    {
        send({0xA3, 0x30, 5, 0, 1, 0, 0, 0, 0});
        send({0xA5, 0, 10, 0, 0, 0, 0, 0, 0});
    }
};

} // namespace

// Removal clears everything but the double-click, and a new attach clears that too. Power-on
// clears all four. Forty silent ticks switch the remote off and clear all but self markup.
TEST_F(Flagged, TheReceiverStartsOverOnAttachPowerOnAndSilence)
{
    // Removal keeps only the laser's double-click; the next attach clears that too.
    attach();
    raiseAll();
    emit bus->removed("r1");
    EXPECT_EQ(flagsOf(*hid), (Flags{false, false, true, false}));
    attach();
    EXPECT_EQ(flagsOf(*hid), (Flags{false, false, false, false}));

    // Power on: the remote starts from nothing.
    raiseAll();
    powerOn();
    EXPECT_EQ(flagsOf(*hid), (Flags{false, false, false, false}));

    // Silence: the remote is off, self markup stays for the application to end.
    raiseAll();
    for (int tick = 0; tick < 40; ++tick)
        hid->onTimer();
    EXPECT_EQ(flagsOf(*hid), (Flags{false, false, false, true}));
}

// With scene 1 open and all three scenes enabled, the mode key switches to scene 2 and then closes
// it, in one report.
TEST_F(Flagged, TheModeKeyWhileASceneIsOpenClosesIt)
{
    attach();
    config->setEnabledScenes(7);
    send({0xA1, 1, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(hid->state().sceneOpen);
    messages.take();
    log.clear();
    send({0xA1, 3, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_SCENE, 2, 1}}));
    EXPECT_EQ(log.lines(), (QStringList{"场景切换到2", "关闭场景2"}));
    EXPECT_FALSE(hid->state().sceneOpen);
}

namespace {

// Which file a path names and when it was last written.
std::pair<ino_t, std::int64_t> fileVersion(const QString& path)
{
    // Compares inode and modification time in nanoseconds, so a rewrite in place or through a new
    // file both count as a change; a missing file gives {0, 0}.
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {0, 0};
    return {info.st_ino, std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

} // namespace

TEST_F(Protocol, TheKeyReportWritesTheLaserSwitchesOnlyWhenTheyChange)
{
    attach();
    send({0xA3, 0x30, 5, 0, 1, 0, 0, 0, 0}); // identity: the receiver's own settings file
    // The receiver's own settings file sits under the settings directory and is named after the
    // device id from the identity.
    const QString file = dir.path() + "/s/" + hid->getDeviceId() + ".conf";
    const Plain laserOnly{0xA8, 0x09 | 0x10, 1, 0, 8, 6, 233, 0, 0};
    send(laserOnly);
    EXPECT_TRUE(config->digiLaserKeyFunc());
    EXPECT_FALSE(config->digiLaserKeyDClickFunc());
    const auto written = fileVersion(file);
    ASSERT_NE(written.first, 0u) << file.toStdString();

    // The 20 ms pause lets any rewrite show a different modification time.
    QThread::msleep(20);
    send(laserOnly);
    EXPECT_EQ(fileVersion(file), written) << "the same report changes nothing and writes nothing";

    // Swapping the two laser switches changes both settings, so the file must be written again.
    send({0xA8, 0x09 | 0x20, 1, 0, 8, 6, 233, 0, 0});
    EXPECT_FALSE(config->digiLaserKeyFunc());
    EXPECT_TRUE(config->digiLaserKeyDClickFunc());
    EXPECT_NE(fileVersion(file), written);
}
