// The receiver link's events turned into what the user sees: the overlays, the
// pointer, the windows and the settings.
#include "app/appfixture.h"

#include "app/commandhandler.h"
#include "scenes/blackscreenview.h"
#include "scenes/laserview.h"
#include "scenes/magnifierview.h"
#include "scenes/sceneviewcontroller.h"
#include "scenes/scenewindow.h"
#include "scenes/scenewindowcontroller.h"
#include "scenes/spotlightview.h"
#include "scenes/virtualscene.h"
#include "settings/flywindowcontroller.h"
#include "settings/generaltabviewcontroller.h"
#include "settings/numberfield.h"

#include "settings/settingviewcontroller.h"
#include "settings/settingwindowcontroller.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <array>

namespace {

// True as soon as any scene window is visible.
bool overlaysVisible(const AppDelegate& app)
{
    bool any = false;
    for (SceneWindowController* c : app.virtualScene()->sceneWindows())
        any = any || c->window()->isVisible();
    return any;
}

// Where the open spotlight is drawn, in global coordinates: the centre of
// its clear circle on the screen that shows it.
QPointF drawnSpotlight(const AppDelegate& app, QPointF near)
{
    // Takes the first scene window that contains near; the circle's centre is in window
    // coordinates, so the window's top-left is added. Returns (0, 0) when no window contains near.
    for (SceneWindowController* c : app.virtualScene()->sceneWindows())
        if (c->window()->geometry().contains(near.toPoint()))
            return c->viewController()->spotlightView()->circle().center() + c->window()->geometry().topLeft();
    return {};
}

// The state a row puts the core into before it sends its event.
enum class Start { Idle, Spotlight, Magnifier, Black, OwnTimer, Markup };

// What StateInCallsOut compares with the core once the row's event has played, field by field
// against the core's accessors.
struct Expect {
    qint64 mode;
    bool black;
    bool markup;
    bool overlays;
    bool monitors;
    int hidden;      // pointer hides outstanding at the window system
    bool antiLoss;   // the anti-loss countdown runs
};

// What the receiver link tells, as the rows send it.
using Event = std::function<void(UsbHid&)>;
// Each factory captures its argument and emits the matching UsbHid signal, as if the link had
// decoded a report, so the rows stay plain values.
Event motion() { return [](UsbHid& h) { emit h.spotMoved(); }; }
Event sceneOpened(int scene) { return [scene](UsbHid& h) { emit h.sceneOpened(scene); }; }
Event sceneClosed(UsbHid::SceneEnd end) { return [end](UsbHid& h) { emit h.sceneClosed(end); }; }
Event blackScreenKey() { return [](UsbHid& h) { emit h.blackScreenKey(true); }; }
Event markupKey(UsbHid::MarkupAction action) { return [action](UsbHid& h) { emit h.markupKey(action); }; }
Event remotePowered(bool on) { return [on](UsbHid& h) { emit h.remotePowered(on); }; }
Event receiverPlugged(bool present) { return [present](UsbHid& h) { emit h.receiverPlugged(present); }; }
Event zoomStepped(int step) { return [step](UsbHid& h) { emit h.zoomStepped(step); }; }

// lossPrevention is written to the config before launch, so the anti-loss rows can arm the
// countdown.
struct Row {
    const char* name;
    Start start;
    Event event;
    bool lossPrevention;
    Expect expect;
};

// gtest prints a parameter with this; only the name is printed, since the Event cannot be.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class Dispatch : public AppTest, public ::testing::WithParamInterface<Row> {
protected:
    // Reaches the start state through the same signals the link sends: scene 1 is the spotlight
    // and scene 2 the magnifier.
    void enter(Start start)
    {
        switch (start) {
        case Start::Idle:
            break;
        case Start::Spotlight:
            emit hid->sceneOpened(1);
            break;
        case Start::Magnifier:
            emit hid->sceneOpened(2);
            break;
        case Start::Black:
            emit hid->blackScreenKey(false);
            break;
        case Start::OwnTimer: // the receiver knows nothing of it and still sends scenes
            // Opened through the core itself, so the receiver's state has no countdown in it.
            app->openScreenTimer();
            break;
        case Start::Markup:
            emit hid->markupKey(UsbHid::MarkupAction::On);
            break;
        }
    }
};

TEST_P(Dispatch, StateInCallsOut)
{
    // The order matters: config before launch, then the start state, then the event under test.
    const Row& row = GetParam();
    config->setLossPrevention(row.lossPrevention);
    launch();
    enter(row.start);
    row.event(*hid);
    const Expect& e = row.expect;
    EXPECT_EQ(app->mode(), e.mode);
    EXPECT_EQ(app->blackScreenEnabled(), e.black);
    EXPECT_EQ(app->selfMarkupEnabled(), e.markup);
    EXPECT_EQ(overlaysVisible(*app), e.overlays);
    EXPECT_EQ(app->monitorsInstalled(), e.monitors);
    // hidden counts pointer hides still outstanding, so two scene openings without a close leave
    // 2.
    EXPECT_EQ(desktop.hidden, e.hidden);
    EXPECT_EQ(app->antiLossPending(), e.antiLoss);
    // The receiver link's flags follow the screen whenever the core ends a mode.
    if (!e.black) {
        EXPECT_FALSE(hid->state().blackScreen);
    }
    if (!e.markup) {
        EXPECT_FALSE(hid->state().selfMarkup);
    }
}

// Idle shows nothing. A scene shows overlays with monitors and one hide. The black screen keeps
// the Idle mode but shows overlays, monitors and one hide. Markup shows overlays with no monitors
// and no hide.
const Expect kIdle{AppDelegate::Idle, false, false, false, false, 0, false};
const Expect kScene{AppDelegate::SceneShown, false, false, true, true, 1, false};
const Expect kBlack{AppDelegate::Idle, true, false, true, true, 1, false};
const Expect kMarkup{AppDelegate::Idle, false, true, true, false, 0, false};

// Each row is named by its name field. Power off arms anti-loss only when loss prevention is on,
// while removing the receiver never arms it. A scene opened over the black screen leaves one hide,
// but a second scene leaves two.
INSTANTIATE_TEST_SUITE_P(
    Messages, Dispatch,
    ::testing::Values(
        Row{"MotionWithoutSceneDoesNothing", Start::Idle, motion(), false, kIdle},
        Row{"CloseWithoutSceneDoesNothing", Start::Idle, sceneClosed(UsbHid::SceneEnd::Released), false, kIdle},
        Row{"OpenShowsTheSceneAndHidesThePointer", Start::Idle, sceneOpened(1), false, kScene},
        Row{"ReopeningTheOpenSceneChangesNothing", Start::Spotlight, sceneOpened(1), false, kScene},
        Row{"ASecondSceneReplacesTheFirst", Start::Spotlight, sceneOpened(2), false,
            {AppDelegate::SceneShown, false, false, true, true, 2, false}},
        Row{"CloseEndsTheScene", Start::Spotlight, sceneClosed(UsbHid::SceneEnd::Released), false, kIdle},
        Row{"SceneChangedEndsTheScene", Start::Magnifier, sceneClosed(UsbHid::SceneEnd::Reselected), false, kIdle},
        Row{"BlackScreenOverASceneReplacesIt", Start::Spotlight, blackScreenKey(), false, kBlack},
        Row{"ASecondBlackScreenMessageHidesIt", Start::Black, blackScreenKey(), false, kIdle},
        Row{"PowerOffEndsTheBlackScreenAndArmsAntiLoss", Start::Black, remotePowered(false), true,
            {AppDelegate::Idle, false, false, false, false, 0, true}},
        Row{"PowerOffEndsSelfMarkup", Start::Markup, remotePowered(false), false, kIdle},
        Row{"PowerOffClosesTheScene", Start::Magnifier, remotePowered(false), false, kIdle},
        Row{"PowerOffWithoutLossPreventionArmsNothing", Start::Idle, remotePowered(false), false, kIdle},
        Row{"RemovalClosesTheSceneAndNeverArmsAntiLoss", Start::Spotlight, receiverPlugged(false), true, kIdle},
        Row{"ZoomWithoutSceneIsIgnored", Start::Idle, zoomStepped(1), false, kIdle},
        Row{"MarkupOverASceneReplacesIt", Start::Spotlight, markupKey(UsbHid::MarkupAction::On), false, kMarkup},
        Row{"MarkupOverTheBlackScreenReplacesIt", Start::Black, markupKey(UsbHid::MarkupAction::On), false, kMarkup},
        Row{"BlackScreenOverMarkupReplacesIt", Start::Markup, blackScreenKey(), false, kBlack},
        Row{"SceneOverTheBlackScreenReplacesIt", Start::Black, sceneOpened(2), false,
            {AppDelegate::SceneShown, false, false, true, true, 1, false}},
        Row{"SceneOverTheOwnCountdownReplacesIt", Start::OwnTimer, sceneOpened(1), false, kScene},
        Row{"SceneOverMarkupReplacesIt", Start::Markup, sceneOpened(3), false, kScene},
        Row{"MarkupEraseKeepsMarkup", Start::Markup, markupKey(UsbHid::MarkupAction::Erase), false, kMarkup},
        Row{"MarkupCloseEndsIt", Start::Markup, markupKey(UsbHid::MarkupAction::Off), false, kIdle}),
    [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

using DispatchCases = AppTest;

// Power off arms the anti-loss countdown and power on cancels it. Calling antiLossPlay directly
// plays it once and logs once; after loss prevention is switched off, the same call is silent.
TEST_F(DispatchCases, PowerOnWithinTwentySecondsCancelsTheAntiLossAlarm)
{
    config->setLossPrevention(true);
    launch();
    emit hid->remotePowered(false);
    ASSERT_TRUE(app->antiLossPending());
    emit hid->remotePowered(true);
    EXPECT_FALSE(app->antiLossPending());
    EXPECT_EQ(antiLoss.starts, 0);

    emit hid->remotePowered(false);
    app->antiLossPlay(); // the 20 s are up
    EXPECT_EQ(antiLoss.starts, 1);
    EXPECT_EQ(log.count("防丢语音播报"), 1);
    config->setLossPrevention(false);
    app->antiLossPlay(); // switched off meanwhile: silent
    EXPECT_EQ(antiLoss.starts, 1);
}

TEST_F(DispatchCases, EffectsBeforeTheOverlaysExistAreDropped)
{
    // The receiver is opened early in the start; a report that arrives
    // before the overlays exist must not reach for them.
    bus->present = {receiverInfo()};
    // The reports are queued for the moment the bus attaches, which happens during launch, before
    // the overlays exist. The link's state and the battery log must show them, while the core
    // stays idle with no overlay and no popup.
    QObject::connect(bus, &FakeHidBus::attached, [this] {
        send({0xA1, 1, 0, 0, 0, 0, 0, 0, 0}); // the scene key held
        send({0xA6, 1, 0, 0, 0, 0, 0, 0, 0}); // the black-screen key
        send({0xAA, 1, 0, 0, 0, 0, 0, 0, 0}); // self markup on
        send({0xA5, 1, 10, 0, 0, 0, 0, 0, 0}); // the battery low
    });
    launch();
    EXPECT_TRUE(hid->state().blackScreen && hid->state().selfMarkup) << "the link heard the keys";
    EXPECT_EQ(log.count("电池电量不足"), 1);
    EXPECT_EQ(app->mode(), AppDelegate::Idle);
    EXPECT_FALSE(app->blackScreenEnabled());
    EXPECT_FALSE(app->selfMarkupEnabled());
    EXPECT_FALSE(app->flyWindow()->isVisible());
}

// Levels are kept between 0 and 100. Spotlight at 100 plus 1 stays 100, and 99 plus 1 gives 100.
// Magnifier at 0 minus 1 stays 0, and 50 minus 1 gives 49. Laser at 25 plus 1 gives 26.
TEST_F(DispatchCases, ZoomStepsTheOpenScenesSizeWithinItsBounds)
{
    struct Case {
        int scene;
        qint64 start;
        int step;
        qint64 expected;
    };
    const Case cases[] = {{1, 100, 1, 100}, {1, 99, 1, 100}, {2, 0, -1, 0}, {2, 50, -1, 49}, {3, 25, 1, 26}};
    launch();
    const SceneViewController* views = app->virtualScene()->sceneWindows().first()->viewController();
    // Maps scene 1 to the spotlight, scene 2 to the magnifier and any other to the laser.
    const auto shownScale = [views](int scene) {
        return scene == 1 ? views->spotlightView()->scale()
             : scene == 2 ? views->magnifierView()->scale()
                          : views->laserView()->scale();
    };
    for (const Case& c : cases) {
        // The scenes not under test are set to 15, 50 and 25. For the magnifier case 50 with step
        // -1, the sum must be 49 + 15 + 25 = 89, which proves only the open scene moved.
        config->setScaleLevelSpotlight(c.scene == 1 ? c.start : 15);
        config->setScaleLevelMagnifier(c.scene == 2 ? c.start : 50);
        config->setScaleLevelLaser(c.scene == 3 ? c.start : 25);
        emit hid->sceneOpened(c.scene);
        emit hid->zoomStepped(c.step);
        const qint64 level = c.scene == 1 ? config->scaleLevelSpotlight()
                           : c.scene == 2 ? config->scaleLevelMagnifier()
                                          : config->scaleLevelLaser();
        EXPECT_EQ(level, c.expected) << "scene " << c.scene << " from " << c.start;
        EXPECT_EQ(config->scaleLevelSpotlight() + config->scaleLevelMagnifier() + config->scaleLevelLaser(),
                  c.expected + (c.scene == 1 ? 0 : 15) + (c.scene == 2 ? 0 : 50) + (c.scene == 3 ? 0 : 25))
            << "only the open scene's level moves";
        EXPECT_EQ(shownScale(c.scene), c.expected) << "the open scene changes its size at once";
        // Closed each time, so the next case opens from a fresh scene.
        emit hid->sceneClosed(UsbHid::SceneEnd::Released);
    }
    // A scene number the overlays do not know has no size to step.
    const auto stored = [this] {
        return std::array{config->scaleLevelSpotlight(), config->scaleLevelMagnifier(), config->scaleLevelLaser()};
    };
    const auto levels = stored();
    const qint64 before[] = {shownScale(1), shownScale(2), shownScale(3)};
    // Scene 5 has no view: neither the stored levels nor any shown size may change.
    emit hid->sceneOpened(5);
    emit hid->zoomStepped(1);
    EXPECT_EQ(stored(), levels);
    for (int scene : {1, 2, 3}) {
        EXPECT_EQ(shownScale(scene), before[scene - 1]);
    }
}

TEST_F(DispatchCases, BatteryWarningPopsUpOnTheScreenOfThePointer)
{
    launch();
    EXPECT_FALSE(app->flyWindow()->isVisible());
    // The popup goes to the top-right of the primary screen, 50 from the right and 30 from the
    // top. On a 1920-wide screen at the origin with a 300-wide popup, it lands at (1570, 30).
    desktop.pointer = {2000, 300}; // on no screen: the main screen takes it
    emit hid->batteryLow();
    EXPECT_TRUE(app->flyWindow()->isVisible());
    EXPECT_EQ(app->flyWindow()->deviceImage(), QStringLiteral("DeviceTypePresenter"));
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(app->flyWindow()->pos(), QPoint(primary.right() + 1 - app->flyWindow()->width() - 50, primary.y() + 30));
    ASSERT_FALSE(desktop.focused.isEmpty());
    // The popup's own window is the last one given focus.
    EXPECT_EQ(desktop.focused.last(), app->flyWindow()->windowHandle());
}

TEST_F(DispatchCases, TheSpotMovesOverTheScreensAsQtPlacesThem)
{
    // desktop.warps records every move of the pointer, and its last entry is where the spot was
    // sent.
    attach();
    launch();
    powerOn();
    desktop.pointer = {100, 600};
    emit hid->sceneOpened(1);
    const SpotPoint spot = hid->spotPosition();
    EXPECT_DOUBLE_EQ(spot.x, 100);
    EXPECT_DOUBLE_EQ(spot.y, 600);

    // Up past the top of the screen at the origin: onto the screen above it.
    for (int i = 0; i < 20; ++i)
        send({0xA1, 1, 0, 0, 0, static_cast<std::uint8_t>(-100), 0, 0, 0});
    emit hid->spotMoved();
    ASSERT_FALSE(desktop.warps.isEmpty());
    EXPECT_LT(desktop.warps.last().y(), 0);
    // Far to the left, at that height no screen is there: the pointer stays on one.
    for (int i = 0; i < 40; ++i)
        send({0xA1, 1, 0, 0, static_cast<std::uint8_t>(-100), 0, 0, 0, 0});
    emit hid->spotMoved();
    const QPoint last = desktop.warps.last().toPoint();
    bool onAScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
        onAScreen = onAScreen || screen->geometry().contains(last);
    // The coordinates are streamed so a failure shows where the pointer ended.
    EXPECT_TRUE(onAScreen) << last.x() << "," << last.y();
}

// Xwayland under a scale, or a located pointer, can give a place between
// pixels: the spot takes whole points, x toward zero and y toward the main
// screen's bottom edge, as the link has always counted them.
TEST_F(DispatchCases, APointerBetweenPixelsOpensTheSpotOnWholePoints)
{
    // x goes toward zero, and y toward the main screen's bottom edge. 100.5 gives 100 and -100.5
    // gives -100. bottom - 299.75 gives bottom - 299 above the edge, while bottom + 50.5 gives
    // bottom + 50 below it.
    attach();
    launch();
    powerOn();
    const QRect main = QGuiApplication::primaryScreen()->geometry();
    const double bottom = main.y() + main.height();
    struct Case {
        QPointF pointer;
        QPointF spot;
    };
    const Case cases[] = {
        {{100.5, bottom - 299.75}, {100, bottom - 299}},  // above the main screen's bottom
        {{-100.5, bottom + 50.5}, {-100, bottom + 50}},   // below it, on the left screen
        {{100.25, bottom - 1.5}, {100, bottom - 1}},
    };
    for (const Case& c : cases) {
        desktop.pointer = c.pointer;
        emit hid->sceneOpened(1);
        emit hid->spotMoved();
        ASSERT_FALSE(desktop.warps.isEmpty());
        EXPECT_EQ(desktop.warps.last(), c.spot) << c.pointer.x() << "," << c.pointer.y();
        EXPECT_EQ(app->spotPosition(), c.spot);
        // Each case closes its scene, so the next opening starts from its own pointer.
        emit hid->sceneClosed(UsbHid::SceneEnd::Released);
    }
}

TEST_F(DispatchCases, MotionWarpsThePointerOnlyWhileASceneIsOpen)
{
    launch();
    // With no scene, motion moves nothing. After opening with no motion report, the one warp goes
    // to where the pointer already is.
    emit hid->spotMoved();
    EXPECT_TRUE(desktop.warps.isEmpty());
    emit hid->sceneOpened(1);
    emit hid->spotMoved();
    ASSERT_EQ(desktop.warps.size(), 1);
    EXPECT_EQ(desktop.warps.first(), desktop.pointer);
}

// locatesLater keeps the desktop's answer in pendingLocate until the test calls it. The spot then
// goes to the answer plus the motion made since the opening. If the scene closed first, it stays
// at believed plus motion.
TEST_F(DispatchCases, TheSpotGoesWhereTheDesktopLearnsThePointerIsKeepingTheMotionSince)
{
    struct Case {
        const char* what;
        int reports;       // motion reports to the right before the answer
        QPointF answer;
        bool closeFirst;   // the scene closed before the answer came
        int warps;         // the answer's
    };
    const Case cases[] = {
        {"the pointer was elsewhere", 0, {400, 300}, false, 1},
        {"the pointer was elsewhere, moved since", 3, {400, 300}, false, 1},
        {"where it was believed, moved since", 3, {100, 600}, false, 1},
        {"where it was believed", 0, {100, 600}, false, 0},
        {"after the scene closed", 3, {400, 300}, true, 0},
    };
    const QPointF believed(100, 600);
    attach();
    launch();
    powerOn();
    desktop.locatesLater = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        desktop.pointer = believed;
        emit hid->sceneOpened(1);
        ASSERT_TRUE(desktop.pendingLocate);
        for (int i = 0; i < c.reports; ++i) {
            send({0xA1, 1, 0, 0, 10, 0, 0, 0, 0});
            emit hid->spotMoved();
        }
        const QPointF moved = app->spotPosition() - believed;
        EXPECT_EQ(moved.x() > 0, c.reports > 0);
        if (c.closeFirst)
            emit hid->sceneClosed(UsbHid::SceneEnd::Reselected);
        const qsizetype warps = desktop.warps.size();
        // Exchanging leaves pendingLocate empty, so the next opening's ASSERT sees a request of
        // its own.
        std::exchange(desktop.pendingLocate, nullptr)(c.answer);
        const QPointF expected = c.closeFirst ? believed + moved : c.answer + moved;
        EXPECT_EQ(app->spotPosition(), expected);
        if (!c.closeFirst) {
            EXPECT_EQ(drawnSpotlight(*app, expected), expected) << "drawn where the spot is";
        }
        EXPECT_EQ(desktop.warps.size() - warps, c.warps);
        if (c.warps > 0) {
            EXPECT_EQ(desktop.warps.last(), expected) << "the pointer goes where the spot is drawn";
        }
        emit hid->sceneClosed(UsbHid::SceneEnd::Reselected);
    }

    // An answer to an earlier opening comes after the next one asked again.
    desktop.pointer = believed;
    emit hid->sceneOpened(1);
    const auto earlier = std::exchange(desktop.pendingLocate, nullptr);
    emit hid->sceneClosed(UsbHid::SceneEnd::Reselected);
    emit hid->sceneOpened(1);
    earlier({900, 100});
    EXPECT_EQ(app->spotPosition(), believed);
}

// desktop.corrections reports a place learned after the locate gave up. An open spot and its
// drawing move there without warping the pointer, later motion goes on from it, and once the scene
// is closed a correction changes nothing.
TEST_F(DispatchCases, APlaceTheDesktopLearnsLateMovesTheSpotNotThePointer)
{
    attach();
    launch();
    powerOn();
    ASSERT_TRUE(desktop.corrections);
    desktop.pointer = {100, 600};
    emit hid->sceneOpened(1);
    send({0xA1, 1, 0, 0, 10, 0, 0, 0, 0});
    emit hid->spotMoved();
    const qsizetype warps = desktop.warps.size();

    // The locate had given up: the pointer is truly elsewhere.
    desktop.corrections({400, 300});
    EXPECT_EQ(app->spotPosition(), QPointF(400, 300));
    EXPECT_EQ(drawnSpotlight(*app, {400, 300}), QPointF(400, 300));
    EXPECT_EQ(desktop.warps.size(), warps) << "the pointer is there already";
    // The next motion goes on from there.
    send({0xA1, 1, 0, 0, 10, 0, 0, 0, 0});
    emit hid->spotMoved();
    ASSERT_GT(desktop.warps.size(), warps);
    EXPECT_GT(desktop.warps.last().x(), 400);
    EXPECT_EQ(desktop.warps.last().y(), 300);
    EXPECT_EQ(drawnSpotlight(*app, desktop.warps.last()), desktop.warps.last()) << "the motion is drawn";

    // Without a scene there is no spot to move.
    emit hid->sceneClosed(UsbHid::SceneEnd::Reselected);
    const QPointF spot = app->spotPosition();
    const qsizetype closed = desktop.warps.size();
    desktop.corrections({50, 50});
    EXPECT_EQ(app->spotPosition(), spot);
    EXPECT_EQ(desktop.warps.size(), closed);
}

TEST_F(DispatchCases, FocusGoesToTheOverlayAndBackToTheProgramInFront)
{
    // A presentation program in front keeps the keyboard, so nothing is focused, and nothing is
    // activated on close.
    desktop.active = {77, QStringLiteral("libreoffice-impress"), 1000};
    launch();
    emit hid->sceneOpened(1);
    EXPECT_EQ(app->sceneAppType(), SystemIntegration::Impress);
    EXPECT_EQ(log.count("当前应用为PowerPoint"), 1);
    EXPECT_TRUE(desktop.focused.isEmpty()) << "a presentation program keeps the keyboard";
    emit hid->sceneClosed(UsbHid::SceneEnd::Released);
    EXPECT_TRUE(desktop.activated.isEmpty()) << "nothing to give back: it kept the focus";

    desktop.active = {78, QStringLiteral("Gedit"), 1001};
    emit hid->sceneOpened(1);
    // Any other program in front hands the focus to the overlay of the screen under the pointer,
    // and gets it back when the scene closes.
    ASSERT_EQ(desktop.focused.size(), 1);
    // The overlay under the pointer (700, 450) is that screen's.
    EXPECT_EQ(desktop.focused.first()->geometry(), QGuiApplication::screenAt({700, 450})->geometry());
    emit hid->sceneClosed(UsbHid::SceneEnd::Released);
    EXPECT_EQ(desktop.activated, QList<quint64>{78});
}

TEST_F(DispatchCases, TheOwnCountdownGivesWayToASceneAndNothingIsLeftBehind)
{
    // The countdown started by the timer command must stop refreshing and stop its alarm once a
    // scene replaces it. Closing the scene must leave no black screen, no monitors, no overlays
    // and no hidden pointer.
    launch();
    CommandHandler(*app).run(QStringLiteral("timer"));
    const BlackScreenView* view = app->virtualScene()->sceneWindows().first()->viewController()->blackScreenView();
    ASSERT_TRUE(view->isRefreshing());
    // The scene key held and released over it.
    emit hid->sceneOpened(1);
    EXPECT_EQ(log.count("显示退出黑屏窗口"), 1);
    EXPECT_FALSE(view->isRefreshing()) << "no hidden countdown left to sound its alarm";
    EXPECT_GE(timerAlarm.stops, 1);
    emit hid->sceneClosed(UsbHid::SceneEnd::Released);
    EXPECT_FALSE(app->blackScreenEnabled());
    EXPECT_FALSE(app->monitorsInstalled());
    EXPECT_FALSE(overlaysVisible(*app));
    EXPECT_EQ(desktop.hidden, 0);

    CommandHandler(*app).run(QStringLiteral("settings"));
    EXPECT_TRUE(app->settingWindow()->isVisible());
    // After this, one black-screen key must be enough to turn the black screen on.
    emit hid->blackScreenKey(false);
    EXPECT_TRUE(app->blackScreenEnabled()) << "one press of the black-screen key";
}

TEST_F(DispatchCases, TheProgramBehindTheBlackScreenIsTheScenesToo)
{
    // Given the focus back as the black screen gives way, the program is in
    // front for the scene although the window system still names our overlay.
    launch();
    // The program in front as the black screen opens is remembered. The scene, opened while our
    // own pid is in front, still counts as that program's, and it is activated again after each of
    // the two modes.
    desktop.active = {78, QStringLiteral("libreoffice-impress"), 1001};
    emit hid->blackScreenKey(false);
    desktop.active = {5, QStringLiteral("presenter"), 4242};
    emit hid->sceneOpened(2);
    EXPECT_EQ(app->sceneAppType(), SystemIntegration::Impress);
    emit hid->sceneClosed(UsbHid::SceneEnd::Released);
    EXPECT_EQ(desktop.activated, (QList<quint64>{78, 78})) << "back after the black screen, and after the scene";
}

TEST_F(DispatchCases, OurOwnWindowInFrontLeavesTheKeyboardToTheOverlay)
{
    // Our windows are hidden as an overlay opens; the window manager would
    // hand the keys to whatever program comes next.
    const std::function<void()> opens[] = {
        [this] { emit hid->sceneOpened(2); },
        [this] { emit hid->blackScreenKey(false); },
        [this] { emit hid->markupKey(UsbHid::MarkupAction::On); },
    };
    launch();
    for (const auto& open : opens) {
        desktop.active = {3, QStringLiteral("presenter"), 4242};
        desktop.focused.clear();
        open();
        EXPECT_EQ(desktop.focused.size(), 1);
        if (app->mode() == AppDelegate::SceneShown) {
            EXPECT_FALSE(app->virtualScene()->sceneWindows().first()->window()->ignoresMouseEvents())
                << "a window that lets input through would get no keys either";
        }
        app->applicationDidResignActive();
        // Losing activation makes the overlay take the focus back, except in markup mode.
        EXPECT_EQ(desktop.focused.size(), app->selfMarkupEnabled() ? 1 : 2) << "and takes it back";
        monitors.fireGlobal(keyEvent(x11key::Space));
        emit hid->markupKey(UsbHid::MarkupAction::Off);
        // Activation is never handed back to our own process.
        EXPECT_TRUE(desktop.activated.isEmpty()) << "ourselves are never given the focus back";
    }
}

TEST_F(DispatchCases, ReopeningTheOpenSceneStillReevaluatesTheFocus)
{
    launch();
    desktop.active = {78, QStringLiteral("Gedit"), 1001};
    // The second opening of the same scene evaluates the focus again, and the program in front at
    // that moment gets the focus back on close.
    emit hid->sceneOpened(2);
    desktop.active = {79, QStringLiteral("Firefox"), 1002};
    emit hid->sceneOpened(2);
    EXPECT_EQ(desktop.focused.size(), 2);
    EXPECT_EQ(monitors.installs, 4 + 2) << "four scene monitors once, besides the two F2 monitors";
    emit hid->sceneClosed(UsbHid::SceneEnd::Released);
    EXPECT_EQ(desktop.activated, QList<quint64>{79});
}

TEST_F(DispatchCases, QrCodeIsStoredAndShownAtOnceWhenAsked)
{
    launch();
    UploadResponse result;
    result.downloadUrl = QStringLiteral("https://share.example/uld/abc");
    result.securityCode = QStringLiteral("1234");
    result.expired = 1765003600;
    // Storing copies the link, password and expiry into the config without showing anything. A
    // second call with no result and true shows the black screen, and the view shows it too.
    app->setQrCode(result, false);
    EXPECT_EQ(config->getQrUrl(true), result.downloadUrl);
    EXPECT_EQ(config->getQrPassword(true), QStringLiteral("1234"));
    EXPECT_EQ(config->qrExpired(), 1765003600);
    EXPECT_FALSE(app->blackScreenEnabled());
    app->setQrCode(std::nullopt, true);
    EXPECT_TRUE(app->blackScreenEnabled());
    EXPECT_TRUE(app->virtualScene()->sceneWindows().first()->viewController()->blackScreenEnabled());
}

TEST_F(DispatchCases, IdentityAndKeysReachTheSettingsWindow)
{
    attach();
    launch();
    powerOn();
    // The identity changes the title, and the window opens on the general tab.
    emit hid->identityReceived(0x6005);
    SettingViewController* view = app->settingWindow()->contentViewController();
    EXPECT_TRUE(view->titleLabel()->text().endsWith(QStringLiteral(" KX15")));
    EXPECT_EQ(view->currentTab(), SettingViewController::GeneralTab);
    auto* general = static_cast<GeneralTabViewController*>(view->page(SettingViewController::GeneralTab));
    // Turning the timer on shows the duration field with the minutes and enables the button.
    // Turning it off hides and disables them, and an expiry hides the field.
    emit hid->timerKey(1, 5);
    EXPECT_FALSE(general->durationField()->isHidden());
    EXPECT_EQ(general->durationField()->text(), QStringLiteral("5"));
    EXPECT_TRUE(general->screenTimerButton()->isEnabled());
    emit hid->timerKey(0, 0);
    EXPECT_TRUE(general->durationField()->isHidden());
    EXPECT_FALSE(general->screenTimerButton()->isEnabled());
    emit hid->timerKey(1, 5);
    emit hid->timerExpired();
    EXPECT_TRUE(general->durationField()->isHidden());
}

// Before the splash window switches, no settings window exists. The timer key still writes the
// config: 5 minutes is stored as 300 seconds, starting at the fixture clock's current time.
TEST_F(DispatchCases, TheTimerKeyNeedsNoSettingsWindow)
{
    // While the splash shows, no window is built yet.
    app = std::make_unique<AppDelegate>(environment);
    app->system().writeLoginItem = [](bool, const QString&) { return true; };
    app->applicationDidFinishLaunching();
    ASSERT_EQ(app->existingSettingWindow(), nullptr);
    emit hid->timerKey(1, 5);
    EXPECT_TRUE(config->timerEnable());
    EXPECT_EQ(config->timerDuration(), 300);
    EXPECT_EQ(config->timerStart(), clock.now().toSecsSinceEpoch());
    EXPECT_EQ(hid->alarmSecondsLeft(), 300u) << "the receiver is told of the timer";
    emit hid->timerKey(0, 0);
    EXPECT_FALSE(config->timerEnable());
    EXPECT_FALSE(hid->state().isAlarmOpen);

    emit hid->timerKey(1, 5);
    emit hid->timerExpired();
    EXPECT_FALSE(config->timerEnable());
    EXPECT_EQ(app->existingSettingWindow(), nullptr);

    // The window built as the splash goes shows what the settings hold.
    emit hid->timerKey(1, 7);
    app->loadingWindow()->switchWindow();
    ASSERT_NE(app->existingSettingWindow(), nullptr);
    auto* general = static_cast<GeneralTabViewController*>(
        app->settingWindow()->contentViewController()->page(SettingViewController::GeneralTab));
    EXPECT_EQ(general->durationField()->text(), QStringLiteral("7"));
}

} // namespace
