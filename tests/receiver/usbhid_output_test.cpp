/*
 * Tests the reports UsbHid sends to the receiver. Each test attaches a receiver on the fixture's
 * bus, triggers output with requestStatus, a key query or the timer, then reads the last entry of
 * bus->sent back through unscrambleOutput. Byte 6 holds the complement of the key taken from the
 * clock, the other bytes are XORed with it, and byte 7 sums the plain bytes 0 to 5. The timer
 * tests drive the clock and call onTimer by hand, and the last test checks that open() announces a
 * receiver already present.
 */
#include "receiverfixture.h"

#include "support/qtprinters.h"

namespace {

using M = Message;
using Bytes = std::array<std::uint8_t, 8>;

class Output : public ReceiverTest {};

// Key 0x34 comes from the clock's low byte, so byte 6 on the wire is its complement 0xCB and byte
// 0 is 0x5A XOR 0x34. The checksum sums the plain bytes 0 to 5: 0x5A, three zeros, 50 and 1.
TEST_F(Output, ScramblingUsesTheLowByteOfTheTimeAsKey)
{
    clock.set(QDateTime::fromSecsSinceEpoch(0x65000034)); // low byte 0x34
    attach();
    hid->requestStatus(false, false, false);
    ASSERT_EQ(bus->sent.size(), 1);
    const QByteArray raw = bus->sent.last().second;
    ASSERT_EQ(raw.size(), 8);
    EXPECT_EQ(static_cast<std::uint8_t>(raw[6]), 0xCB);
    EXPECT_EQ(static_cast<std::uint8_t>(raw[0]), 0x5A ^ 0x34);
    bool valid = false;
    const Bytes plain = unscrambleOutput(raw, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(plain[7], static_cast<std::uint8_t>(0x5A + 0x00 + 0x00 + 0x00 + 50 + 1));
}

// Byte 1 gathers the three requestStatus flags: identity alone gives 0x20 and all three give 0x70,
// so the other two add 0x50. An enabled timer adds 0x01 and puts its remaining minutes in byte 3.
// Byte 4 holds the speed: 50 unless set, and the second setSpeed(101) leaves 77 in place.
TEST_F(Output, StatusReportCarriesTheHostState)
{
    struct Case {
        const char* name;
        std::function<void(UsbHid&)> prepare;
        bool s, d, k;
        Bytes expected; // bytes 0..5; 6 and 7 are the key and checksum
    };
    const Case cases[] = {
        {"identity wanted", [](UsbHid&) {}, true, false, false, {0x5A, 0x20, 0, 0, 50, 1}},
        {"all three asked", [](UsbHid&) {}, true, true, true, {0x5A, 0x70, 0, 0, 50, 1}},
        {"speed", [](UsbHid& h) { h.setSpeed(77); h.setSpeed(101); }, false, false, false, {0x5A, 0, 0, 0, 77, 1}},
        {"timer of 90 s", [](UsbHid& h) { h.setAlarm(true, 0, 90); }, false, false, false, {0x5A, 1, 0, 2, 50, 1}},
        {"timer of 0 s stays off", [](UsbHid& h) { h.setAlarm(true, 0, 0); }, false, false, false, {0x5A, 0, 0, 0, 50, 1}},
        {"timer disabled", [](UsbHid& h) { h.setAlarm(false, 0, 600); }, false, false, false, {0x5A, 0, 0, 0, 50, 1}},
        {"timer of 2 h", [](UsbHid& h) { h.setAlarm(true, 0, 7200); }, false, false, false, {0x5A, 1, 0, 120, 50, 1}},
        // One byte carries the minutes: a longer rest reads as 255, never wraps.
        {"timer of 255 min", [](UsbHid& h) { h.setAlarm(true, 0, 255 * 60); }, false, false, false, {0x5A, 1, 0, 255, 50, 1}},
        {"timer of 256 min", [](UsbHid& h) { h.setAlarm(true, 0, 256 * 60); }, false, false, false, {0x5A, 1, 0, 255, 50, 1}},
        {"timer of 5 h", [](UsbHid& h) { h.setAlarm(true, 0, 300 * 60); }, false, false, false, {0x5A, 1, 0, 255, 50, 1}},
        {"timer of 999 min", [](UsbHid& h) { h.setAlarm(true, 0, 999 * 60); }, false, false, false, {0x5A, 1, 0, 255, 50, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a new bus, link and relay for each case, so a speed or timer set by one case's
        // prepare is not carried into the next.
        build();
        attach();
        c.prepare(*hid);
        hid->requestStatus(c.s, c.d, c.k);
        bool valid = false;
        const Bytes b = lastOutput(&valid);
        EXPECT_TRUE(valid);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(b[i], c.expected[i]) << "byte " << i;
    }
}

// setAlarm takes a start in epoch seconds and a duration, and the remaining time is rounded up to
// whole minutes. 90 s with 29 elapsed leaves 61 s, so 2; with 30 elapsed, 60 s, so 1. A start 30 s
// in the future leaves 90 s of a 60 s timer, so 2.
TEST_F(Output, RemainingMinutesAreRoundedUp)
{
    struct Case {
        std::int64_t elapsed;
        std::uint32_t duration;
        std::uint8_t minutes;
    };
    const Case cases[] = {{0, 90, 2}, {30, 90, 1}, {29, 90, 2}, {0, 60, 1}, {0, 61, 2}, {89, 90, 1}, {90, 90, 0}, {-30, 60, 2}};
    attach();
    for (const Case& c : cases) {
        hid->setAlarm(true, clock.secondsSinceEpoch() - c.elapsed, c.duration);
        hid->requestStatus(false, false, false);
        EXPECT_EQ(lastOutput()[3], c.minutes) << c.elapsed << "/" << c.duration;
        EXPECT_EQ(hid->state().alarmRestTime, c.minutes);
    }
    // reportRestTime rounds seconds up to minutes: 1 and 60 give 1, 61 gives 2, and 0 stays 0.
    for (auto [seconds, minutes] : {std::pair{0u, 0}, {1u, 1}, {59u, 1}, {60u, 1}, {61u, 2}, {3600u, 60}})
        EXPECT_EQ(UsbHid::reportRestTime(seconds), minutes) << seconds;
}

TEST_F(Output, SceneAndSelfMarkupInByteTwo)
{
    attach();
    send({0xA1, 1, 0, 0, 0, 0, 0, 0, 0});
    // After the mode key moved to scene 2, the next press opens scene 2, and that number shows in
    // byte 2.
    send({0xA1, 3, 0, 0, 0, 0, 0, 0, 0}); // mode key: scene 2, closes the scene
    send({0xA1, 1, 0, 0, 0, 0, 0, 0, 0});
    hid->requestStatus(false, false, false);
    EXPECT_EQ(lastOutput()[2], 2);
    send({0xA1, 0, 0, 0, 0, 0, 0, 0, 0});
    send({0xAA, 1, 0, 0, 0, 0, 0, 0, 0});
    hid->requestStatus(false, false, false);
    // With self markup on and no scene held, byte 2 reads 8; quitSelfMarkup brings it back to 0.
    EXPECT_EQ(lastOutput()[2], 8);
    hid->quitSelfMarkup();
    hid->requestStatus(false, false, false);
    EXPECT_EQ(lastOutput()[2], 0);
}

// The identity report (firmware 0x40, product 6) comes first so the receiver is known before the
// assignment is built. setSelfDefinedKey marks keys to send, and the receiver's 0xA7 query is
// answered with one 0x7A report.
TEST_F(Output, KeyReportCarriesTheAssignmentAndTheSwitches)
{
    attach();
    send({0xA3, 0x40, 6, 0, 0, 0, 0, 0, 0});
    config->setShortcut(0, QStringLiteral("Copy"));
    config->setShortcut(1, QStringLiteral("VolumeUp"));
    config->setDigiLaserKeyFunc(true);
    config->setDigiLaserKeyDClickFunc(true);
    config->setUpDownKeyConfiguration(3);
    hid->setSelfDefinedKey();
    bus->sent.clear();
    send({0xA7, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(bus->sent.size(), 1);
    bool valid = false;
    const Bytes b = lastOutput(&valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ((std::array<std::uint8_t, 6>{b[0], b[1], b[2], b[3], b[4], b[5]}),
              (std::array<std::uint8_t, 6>{0x7A, 0x09 | 0x10 | 0x20 | 0xC0, 1, 6, 233, 0}));
    // Sending the key report clears keysToSend, and the double-click setting is mirrored into the
    // link's state.
    EXPECT_FALSE(hid->state().keysToSend);
    EXPECT_TRUE(hid->state().laserKeyDoubleClicks);

    // An assignment the receiver no longer offers goes out as nothing.
    config->setShortcut(0, QStringLiteral("TaskSwitch"));
    log.clear();
    send({0xA7, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(log.lines(), (QStringList{"USB查询键值信息", "无法获取快捷键TaskSwitch配置数据"}));
    EXPECT_EQ(lastOutput()[1], 0x30 | 0xC0);
    EXPECT_EQ(lastOutput()[2], 0);
}

// With a maximum output report of 7 bytes nothing is written, yet keysToSend is still cleared by
// the query. With 64 the report is padded to that length, and only the first 8 bytes are
// scrambled.
TEST_F(Output, ReportsNeedEightBytesOnTheWireAndKeepTheirLength)
{
    attach(receiverInfo("r1", 7));
    config->setShortcut(0, QStringLiteral("Copy"));
    hid->setSelfDefinedKey();
    send({0xA5, 0, 10, 0, 0, 0, 0, 0, 0});
    send({0xA7, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(bus->sent.isEmpty());
    EXPECT_FALSE(hid->state().keysToSend);

    build();
    attach(receiverInfo("r1", 64));
    hid->requestStatus(true, false, false);
    ASSERT_EQ(bus->sent.size(), 1);
    const QByteArray raw = bus->sent.last().second;
    EXPECT_EQ(raw.size(), 64);
    EXPECT_EQ(raw.mid(8), QByteArray(56, '\0')) << "bytes past 8 are not scrambled";
}

// Before any receiver is attached, neither requestStatus nor outputReport writes anything, even
// after start().
TEST_F(Output, NothingGoesOutWithoutAReceiverAndFailuresAreLogged)
{
    hid->start();
    hid->requestStatus(true, true, true);
    QByteArray buffer(8, '\0');
    hid->outputReport(buffer);
    EXPECT_TRUE(bus->sent.isEmpty());

    attach();
    bus->sendResult = false;
    hid->requestStatus(true, false, false);
    EXPECT_EQ(log.lines(), QStringList{"发送数据失败!"});
    // Two entries are expected: the status whose send failed and the one open() asks for again.
    hid->open();
    EXPECT_EQ(bus->sent.size(), 2);
}

// A start of 0 counts from the current clock here, since 89 s later 1 s remains. The alarm message
// goes out once when the time is up; later ticks stay silent with 0 s left.
TEST_F(Output, TheTimerRunsOutOnceAndStaysOvertimeUntilCleared)
{
    attach();
    powerOn();
    hid->setAlarm(true, 0, 90);
    clock.advanceSeconds(89);
    hid->onTimer();
    EXPECT_TRUE(messages.take().empty());
    EXPECT_EQ(hid->alarmSecondsLeft(), 1u);
    clock.advanceSeconds(1);
    // A status report resets the silence count, so the remote does not switch off between ticks.
    send({0xA5, 0, 10, 0, 0, 0, 0, 0, 0}); // keep the remote on
    hid->onTimer();
    EXPECT_EQ(messages.take(), (std::vector<M>{{HID_MSG_ALARM, 0, 0}}));
    hid->onTimer();
    EXPECT_TRUE(messages.take().empty());
    EXPECT_EQ(hid->alarmSecondsLeft(), 0u);

    send({0xA5, 0, 10, 0, 0, 0, 0, 0, 0});
    // Once run out, the status reply carries 0x02 in the low bits of byte 1 until a status with
    // flag 0x08 from the remote clears it.
    EXPECT_EQ(lastOutput()[1] & 0x03, 0x02) << "overtime reported";
    send({0xA5, 0x08, 10, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(lastOutput()[1] & 0x03, 0x00) << "cleared by the remote";
}

// initAlarm reads enable, start and duration from the settings. The timer runs only when enabled,
// started no later than now and not yet over: a start 600 s back with 600 s duration is over, and
// a start at now runs.
TEST_F(Output, RestoringTheTimerFromTheSettings)
{
    struct Case {
        const char* name;
        bool enabled;
        std::int64_t startFromNow;
        std::int64_t duration;
        bool running;
    };
    const Case cases[] = {
        {"running", true, -100, 600, true},    {"disabled", false, -100, 600, false},
        {"in the future", true, 10, 600, false}, {"already over", true, -600, 600, false},
        {"just started", true, 0, 600, true},
    };
    for (const Case& c : cases) {
        config->setTimerEnable(c.enabled);
        config->setTimerStart(clock.secondsSinceEpoch() + c.startFromNow);
        config->setTimerDuration(c.duration);
        hid->initAlarm();
        EXPECT_EQ(hid->state().isAlarmOpen, c.running) << c.name;
    }
}

} // namespace

// The receiver is listed as present before open(), and open() announces it through the relay built
// in SetUp.
TEST_F(Output, AReceiverPresentBeforeOpenIsAnnouncedToTheSinkSetBeforeIt)
{
    // The application sets its sink, then opens the link: the receiver that
    // was plugged in before the start must not be announced into the void.
    bus->present.append(receiverInfo());
    hid->open();
    EXPECT_EQ(messages.take(), (std::vector<Message>{{HID_MSG_RECEIVER, 1, 0}}));
    EXPECT_TRUE(hid->isDeviceInsert());
    // A second open() on a started link sends one status report and announces nothing again.
    hid->open(); // once started, open() asks for the status again
    EXPECT_EQ(bus->sent.size(), 1);
    EXPECT_TRUE(messages.take().empty());
}
