// The demonstration of "presenter --demo" inside the application: its
// built-in receiver plays the script on settings of its own, and the
// presenter's part at the computer is played on the application core.
#include "app/appfixture.h"

#include "app/demosession.h"
#include "receiver/demohidbus.h"
#include "scenes/blackscreenview.h"
#include "scenes/sceneviewcontroller.h"
#include "scenes/scenewindowcontroller.h"
#include "scenes/virtualscene.h"
#include "settings/promptwindowcontroller.h"
#include "settings/settingwindowcontroller.h"

#include "scenes/qrdecode.h"
#include "support/qtprinters.h"
#include "support/wait.h"

namespace {

// Paints the widget and its children into an image cleared to transparent, so any pixel left
// unpainted stays transparent.
QImage render(QWidget* view)
{
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Scans every pixel and stops at the first exact match; a colour that is only close does not
// count.
bool hasColour(const QImage& image, QColor colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

// Runs the core against the DemoSession's built-in receiver and its own settings in place of the
// fixture's receiver link and config.
class Demo : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        session = std::make_unique<DemoSession>(1000.0);
        environment.hid = &session->hid();
        environment.config = &session->config();
        environment.clock = &Clock::system(); // the demonstration's receiver counts in real time
    }

    void TearDown() override
    {
        // The core goes first because the environment points into the session's receiver and
        // config.
        app.reset();
        session.reset();
    }

    // As the application starts it. Hooks on the script's cues see the core
    // just before (before) and just after (after) it plays them.
    void launchDemo(std::function<void(DemoHidBus::Cue)> before = {}, std::function<void(DemoHidBus::Cue)> after = {})
    {
        app = std::make_unique<AppDelegate>(environment);
        app->system().writeLoginItem = [this](bool start, const QString&) {
            loginItems.append(start);
            return true;
        };
        // Connected before attach and the after hook, so Qt calls it first for each cue, ahead of
        // the core's own handling.
        if (before)
            QObject::connect(&session->bus(), &DemoHidBus::cue, before);
        // The lambda reads statusArea at each call, so a test can set it before launching.
        session->attach(*app, [this] { return statusArea; });
        QObject::connect(&session->bus(), &DemoHidBus::cue, [this, after](DemoHidBus::Cue what) {
            if (after)
                after(what);
            // Tests wait for rounds to reach 1, which marks one full play of the script.
            if (what == DemoHidBus::Cue::RoundDone)
                ++rounds;
        });
        app->applicationDidFinishLaunching();
        app->loadingWindow()->switchWindow();
    }

    BlackScreenView* blackScreenView() const
    {
        // Every check uses the first scene window's view.
        return app->virtualScene()->sceneWindows().first()->viewController()->blackScreenView();
    }

    // A left-button press delivered through the fake monitors, the way a real click reaches the
    // core.
    void click() { monitors.fireLocal(mouseEvent(platform::InputEvent::LeftMouseDown)); }

    std::unique_ptr<DemoSession> session;
    bool statusArea = true;
    int rounds = 0;
};

// Sees each black screen just before the script ends it. With the screen timer it expects between
// 291 and 300 seconds left and green pixels; otherwise it collects the QR codes drawn.
TEST_F(Demo, TheBlackScreenShowsTheCountdownThenTheCodeOfTheSampleAddress)
{
    bool countdown = false;
    QStringList codes;
    launchDemo([&](DemoHidBus::Cue what) {
        // Before the script ends each black screen: what it shows.
        if (what != DemoHidBus::Cue::EndBlackScreen || !app->blackScreenEnabled())
            return;
        if (blackScreenView()->screenTimer()) {
            const std::uint32_t left = session->hid().alarmSecondsLeft();
            countdown = left > 290 && left <= 300 // five minutes, counting down
                     && hasColour(render(blackScreenView()), QColor(Qt::green)); // the time left
        } else {
            codes += decodeQrCodes(render(blackScreenView()));
        }
    });
    ASSERT_TRUE(waitUntil([&] { return rounds == 1; }, 60000));
    EXPECT_TRUE(countdown) << "the five-minute timer on the black screen";
    // Exactly one code was drawn, and it holds the maker site from the demonstration's own
    // settings.
    EXPECT_EQ(codes, QStringList{session->config().makerSite()});
    EXPECT_FALSE(app->blackScreenEnabled());
    EXPECT_TRUE(opened.isEmpty()) << "no guide opens over the demonstration";
}

// The before hook clicks while the black screen is on, and the after hook records whether it is
// still on once the script's own end has played.
TEST_F(Demo, AClickThatEndsTheBlackScreenStaysEnded)
{
    int clicks = 0;
    QList<bool> afterEnd;
    launchDemo(
        [&](DemoHidBus::Cue what) {
            // The presenter clicks just before the script would end it.
            if (what == DemoHidBus::Cue::EndBlackScreen && app->blackScreenEnabled()) {
                click();
                ++clicks;
            }
        },
        [&](DemoHidBus::Cue what) {
            if (what == DemoHidBus::Cue::EndBlackScreen)
                afterEnd.append(app->blackScreenEnabled());
        });
    ASSERT_TRUE(waitUntil([&] { return rounds == 1; }, 60000));
    EXPECT_EQ(clicks, 2) << "the countdown and the code";
    // Two black screens, the countdown and the code, so two entries, both false: the script's end
    // does not turn the screen on again.
    EXPECT_EQ(afterEnd, (QList<bool>{false, false}));
    EXPECT_FALSE(app->blackScreenEnabled());
    EXPECT_EQ(log.count(QStringLiteral("鼠标点击退出黑屏")), 2);
}

// With no status area, the settings or prompt window must be back once the round ends, and the
// core must not be Idle.
TEST_F(Demo, WithoutAStatusAreaTheSettingsWindowComesBackAfterTheEffects)
{
    statusArea = false;
    environment.statusAreaAvailable = false;
    bool sceneShown = false;
    launchDemo({}, [&](DemoHidBus::Cue) { sceneShown = sceneShown || log.count(QStringLiteral("打开场景1")) > 0; });
    ASSERT_TRUE(waitUntil([&] { return rounds == 1; }, 60000));
    EXPECT_TRUE(sceneShown);
    EXPECT_TRUE(app->settingWindow()->isVisible() || app->promptWindow()->isVisible());
    EXPECT_NE(app->mode(), AppDelegate::Idle);
}

// Builds the core by hand, without switching the splash window, to show that the script waits for
// the first window.
TEST_F(Demo, TheFirstRoundWaitsForTheFirstWindowHoweverLongTheStartTakes)
{
    app = std::make_unique<AppDelegate>(environment);
    session->attach(*app, [this] { return statusArea; });
    app->applicationDidFinishLaunching();
    // The splash stays up far longer than the opening (3 ms at this speed).
    EXPECT_FALSE(waitUntil([&] { return log.count(QStringLiteral("打开场景1")) > 0; }, 300))
        << "an effect before the settings window";
    app->loadingWindow()->switchWindow();
    EXPECT_TRUE(waitUntil([&] { return log.count(QStringLiteral("打开场景1")) > 0; }, 10000));
}

TEST_F(Demo, NeverWritesTheLoginItem)
{
    launchDemo();
    // Turned on by hand during the demonstration; the recorder must still stay empty.
    app->setUserLaunchAgents(true); // the support tab's switch
    ASSERT_TRUE(waitUntil([&] { return rounds == 1; }, 60000));
    EXPECT_TRUE(loginItems.isEmpty());
}

} // namespace
