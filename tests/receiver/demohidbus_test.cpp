#include "receiver/demohidbus.h"

#include "receiver/receiverfixture.h"

#include "support/qtprinters.h"
#include "support/wait.h"

#include <algorithm>

namespace {

// What one round of the script hands the application, in order: the
// receiver's messages and the script's cues in one list.
class DemoScript : public ::testing::Test, public HidMessageSink {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<DemoHidBus>(1000.0);
        bus = owned.get();
        hid = std::make_unique<UsbHid>(std::move(owned), config, clock);
        relay = std::make_unique<HidMessageRelay>(*hid, *this);
        QObject::connect(bus, &DemoHidBus::cue, [this](DemoHidBus::Cue what) {
            static const char* const names[] = {"ScreenTimer", "EndBlackScreen", "RoundDone"};
            events.push_back(QStringLiteral("cue:") + QLatin1String(names[static_cast<int>(what)]));
            if (what == DemoHidBus::Cue::RoundDone)
                ++rounds;
        });
    }

    void hidMessage(std::int64_t code, std::uint32_t first, std::uint32_t second) override
    {
        if (code != HID_MSG_SCENE) // motion would drown the rest
            events.push_back(QStringLiteral("%1(%2,%3)").arg(hidMessageName(code)).arg(first).arg(second));
    }

    // The events that start with one of prefixes, in order, one line.
    QString only(const QStringList& prefixes) const
    {
        QStringList kept;
        for (const QString& e : events)
            if (std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return e.startsWith(p); }))
                kept.append(e);
        return kept.join(u' ');
    }

    QTemporaryDir dir;
    FakeClock clock{QDateTime::fromSecsSinceEpoch(1765000000)};
    RecordingSink log;
    LocalConfig config{{dir.path() + "/s", dir.path() + "/c", &clock}};
    DemoHidBus* bus = nullptr;
    std::unique_ptr<UsbHid> hid;
    std::unique_ptr<HidMessageRelay> relay;
    QStringList events;
    int rounds = 0;
};

TEST_F(DemoScript, ARoundTakesBackItsZoomAndPressesTheBlackScreenKeyOnce)
{
    hid->open();
    ASSERT_TRUE(waitUntil([&] { return rounds == 1; }, 60000)) << events.join(u' ').toStdString();

    // Every zoom in is taken back, so that rounds do not grow the spotlight.
    EXPECT_EQ(only({QStringLiteral("HID_MSG_ZOOM")}), QStringLiteral("HID_MSG_ZOOM(0,0) HID_MSG_ZOOM(1,0)"));
    // The five-minute timer counts down on the black screen; then the
    // remote's black-screen key shows the code. The remote's key is pressed
    // once: a second press would open again a black screen that the
    // presenter ended by a click.
    EXPECT_EQ(only({QStringLiteral("HID_MSG_TIMER"), QStringLiteral("HID_MSG_BLACK_SCREEN"), QStringLiteral("cue")}),
              QStringLiteral("HID_MSG_TIMER(1,5) cue:ScreenTimer cue:EndBlackScreen HID_MSG_BLACK_SCREEN(1,0) "
                             "cue:EndBlackScreen HID_MSG_TIMER(0,0) cue:RoundDone"));
    // The remote was on with the receiver's identity.
    EXPECT_TRUE(waitUntil([&] { return hid->isDeviceOpen(); }));
    EXPECT_EQ(config.deviceId(), QString::number(DemoHidBus::kIdentity));
}

TEST_F(DemoScript, RoundsFollowOneAnother)
{
    hid->open();
    ASSERT_TRUE(waitUntil([&] { return rounds == 2; }, 120000));
    hid->close();
    const qsizetype seen = events.size();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(events.size(), seen) << "a closed receiver plays nothing";
}

} // namespace
