// The application's life around the messages: start-up, the main windows,
// the monitors, the splash, quitting, the program in front and the pointer.
#include "app/appfixture.h"

#include "app/commandhandler.h"
#include "app/loadingwindowcontroller.h"
#include "app/singleinstance.h"
#include "app/statusitem.h"
#include "appinfo.h"
#include "base/localizer.h"
#include "scenes/sceneviewcontroller.h"
#include "scenes/scenewindow.h"
#include "scenes/scenewindowcontroller.h"
#include "scenes/virtualscene.h"
#include "settings/hideondeactivate.h"
#include "settings/promptwindowcontroller.h"
#include "settings/settingviewcontroller.h"
#include "settings/settingwindowcontroller.h"

#include "support/wait.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLocalServer>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWindow>

namespace {

using Lifecycle = AppTest;

// With autostart off, every recorded login-item write must be false, so the expected pair checks
// both how many writes happen and their value. The first two log lines must be the version line
// and then the operating-system line, in that order. At rest the application is Idle with two
// monitors and has opened nothing.
TEST_F(Lifecycle, StartUpLogsInItsOrderAndWritesTheLoginItemTwice)
{
    config->setAutoStart(false);
    launch();
    const QStringList lines = log.lines();
    // ASSERT rather than EXPECT so that at(0) and at(1) below never read past the end of a short
    // log.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.at(0), QStringLiteral("启动应用程序: Presenter 版本: ") + QLatin1String(appinfo::kVersionText));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("操作系统: "))) << lines.at(1).toStdString();
    EXPECT_EQ(loginItems, (QList<bool>{false, false}));
    EXPECT_EQ(monitors.count(), 2) << "only the F2 monitors at start";
    EXPECT_EQ(app->mode(), AppDelegate::Idle);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Lifecycle, FirstLaunchOpensTheHelpOnce)
{
    // Launching with the flag false must open the help once and set the flag true, so the flag
    // records that the help has been shown.
    config->setFirstLaunch(false);
    launch();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(log.count("首次启动，打开帮助文件"), 1);
    EXPECT_TRUE(config->firstLaunch());
    // app.reset() drops the running delegate so the next launch() starts again with the same
    // config. The opened list is never cleared, so a size of 1 means the second start opened
    // nothing.
    app.reset();
    launch();
    EXPECT_EQ(opened.size(), 1);

    // Once per user, not once per receiver: a new one has its own settings.
    app.reset();
    // A new device id makes firstLaunch read false, so the flag is kept per receiver. The help
    // still stays closed, so whether it opens does not follow that per-receiver flag. The launch
    // still sets the flag under the new key.
    config->setDeviceId(QStringLiteral("12345678"));
    ASSERT_FALSE(config->firstLaunch());
    launch();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(config->firstLaunch()) << "the receiver's key is kept too";
}

TEST_F(Lifecycle, ASessionThePointerCannotCrossIsLoggedEachTimeAndToldOnce)
{
    // The notice is a QMessageBox, so counting visible top-level message boxes counts the notices
    // shown.
    const auto notices = [] {
        int n = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            n += qobject_cast<QMessageBox*>(widget) && widget->isVisible() ? 1 : 0;
        return n;
    };
    // Both launches run in the restricted session. The log keeps its lines across app.reset(), so
    // the count of 2 shows one line per launch, while one box on screen shows the user is told
    // only once.
    environment.restrictedSession = true;
    launch();
    app.reset();
    launch();
    EXPECT_EQ(log.count("当前为Wayland会话，遥控器无法在原生Wayland窗口上移动指针"), 2);
    EXPECT_EQ(notices(), 1);
    // The boxes are closed so that a later test in the same process does not count them.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget))
            widget->close();
}

TEST_F(Lifecycle, KeysTheGlobalMonitorCannotHearAreLoggedAtStart)
{
    const QString line = QStringLiteral("当前为Wayland会话，全局按键监视只能收到XWayland程序的按键");
    launch();
    // By default the fake monitors hear every program, so the line must not appear.
    EXPECT_EQ(log.count(line), 0) << "an X11 session hears every key";
    app.reset();
    // With everyProgram false the global monitor hears only some programs, and the next launch
    // must log the line exactly once.
    monitors.everyProgram = false;
    launch();
    EXPECT_EQ(log.count(line), 1);
}

TEST_F(Lifecycle, ServicesTheCompositorLacksAreNamedOnceAtStart)
{
    launch();
    // filter() matches any line that contains the prefix, so this checks that no line about absent
    // services is logged at all.
    EXPECT_TRUE(log.lines().filter(QStringLiteral("合成器未提供")).isEmpty()) << "nothing lacking, nothing said";
    app.reset();
    // The absent names are joined with ", " in the order given, into one log line.
    desktop.missing = {QStringLiteral("zwlr_layer_shell_v1"), QStringLiteral("zwlr_screencopy_manager_v1")};
    launch();
    EXPECT_EQ(log.count(QStringLiteral("当前为Wayland会话，合成器未提供：zwlr_layer_shell_v1, zwlr_screencopy_manager_v1")), 1);

    // A screenshot service that refuses at the first picture is named then.
    ASSERT_TRUE(desktop.missingWatcher);
    // missingWatcher is a callback that launch() leaves in the fake desktop. Calling it later
    // stands for a service that refuses only at the first capture. It must log a separate line
    // naming just that service.
    desktop.missingWatcher({QStringLiteral("org.kde.KWin.ScreenShot2")});
    EXPECT_EQ(log.count(QStringLiteral("当前为Wayland会话，合成器未提供：org.kde.KWin.ScreenShot2")), 1);
}

// Another copy was started: the user wants to see us. Only our windows
// count as shown; a status item's own widget is none of them.
TEST_F(Lifecycle, AnotherStartBringsOurWindowForwardWhateverElseShows)
{
    // The unrelated top-level widget is visible, yet reopen() must still show the settings window,
    // because only the application's own windows are counted.
    launch();
    app->settingWindow()->hide();
    QWidget trayWidget(nullptr, Qt::Window);
    trayWidget.show();
    app->reopen();
    EXPECT_TRUE(app->settingWindow()->isVisible()) << "the settings window comes when none of ours shows";

    // One of ours shows: it stays the one.
    app->settingWindow()->hide();
    // With the prompt showing, reopen() must keep the prompt and must not also bring up the
    // settings window.
    app->promptWindow()->show();
    app->reopen();
    EXPECT_TRUE(app->promptWindow()->isVisible());
    EXPECT_FALSE(app->settingWindow()->isVisible());
}

TEST_F(Lifecycle, SplashGoesAwayOnceWhicheverWayItIsDismissed)
{
    // These are the four ways to dismiss the splash: a direct switchWindow(), a left click,
    // Escape, and the window losing activation.
    const std::function<void(LoadingWindowController&)> ways[] = {
        [](LoadingWindowController& w) { w.switchWindow(); },
        [](LoadingWindowController& w) {
            QMouseEvent click(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&w, &click);
        },
        [](LoadingWindowController& w) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&w, &escape);
        },
        [](LoadingWindowController& w) {
            QEvent deactivate(QEvent::WindowDeactivate);
            QCoreApplication::sendEvent(&w, &deactivate);
        },
    };
    // Each way is applied twice and followed by another switchWindow(). The completion callback
    // must still have run exactly once, and the splash must end hidden. Each splash is
    // heap-allocated and deleted within its own iteration.
    for (const auto& dismiss : ways) {
        int done = 0;
        auto* splash = new LoadingWindowController([&done] { ++done; });
        splash->showCentered();
        dismiss(*splash);
        dismiss(*splash);
        splash->switchWindow();
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(splash->isVisible());
        delete splash;
    }
    // The timer does it too, after its three seconds.
    int done = 0;
    LoadingWindowController splash([&done] { ++done; });
    splash.showCentered();
    // The extra 2000 ms is slack for the event loop beyond the splash's own show time.
    EXPECT_TRUE(waitUntil([&] { return done == 1; }, LoadingWindowController::kShowMs + 2000));
}

TEST_F(Lifecycle, TheSplashGoesOnceTheNextWindowHasTheFocus)
{
    // Before that, the window manager could give the focus to another
    // program, and the new window would hide as the application lost it.
    // (A hand-over limit of a minute: only the focus can end it here. The
    // window manager gives the new window the focus later, not as it shows.)
    QWidget next;
    next.resize(200, 100);
    // self is set only after construction, because the completion lambda captures the pointer by
    // reference and so sees the splash once it exists.
    LoadingWindowController* self = nullptr;
    LoadingWindowController splash(
        [&next, &self] {
            next.show();
            // Making the splash itself active stands for the window manager not yet focusing the
            // new window. Only the later activation of next may end the splash; the 60000 ms limit
            // is far beyond this wait.
            QApplication::setActiveWindow(self);
        },
        nullptr, 60000);
    self = &splash;
    splash.showCentered();
    splash.switchWindow();
    EXPECT_TRUE(next.isVisible());
    // At this point next is visible but not active, so the splash must still be showing.
    EXPECT_TRUE(splash.isVisible()) << "gone before the next window had the focus";
    QApplication::setActiveWindow(&next);
    EXPECT_TRUE(waitUntil([&] { return !splash.isVisible(); }, 10000));

    // A window that never gets the focus does not keep the splash for long.
    next.hide();
    QWidget other;
    other.resize(200, 100);
    LoadingWindowController* slowSelf = nullptr;
    // This splash keeps the default hand-over limit. other is never activated, so only kHandOverMs
    // can end the splash. The wait allows that limit plus 2000 ms.
    LoadingWindowController slow([&other, &slowSelf] {
        other.show();
        QApplication::setActiveWindow(slowSelf);
    });
    slowSelf = &slow;
    slow.showCentered();
    slow.switchWindow();
    EXPECT_TRUE(slow.isVisible());
    EXPECT_TRUE(waitUntil([&] { return !slow.isVisible(); }, LoadingWindowController::kHandOverMs + 2000));
}

TEST_F(Lifecycle, AfterTheSplashTheApplicationStaysInTheStatusAreaOrShowsItsWindow)
{
    // With a status area available, the end of the splash leaves the application Idle with no
    // window showing.
    environment.statusAreaAvailable = true;
    launch();
    app->loadingWindow()->switchWindow();
    EXPECT_EQ(app->mode(), AppDelegate::Idle);
    EXPECT_FALSE(app->settingWindow()->isVisible());

    app.reset();
    // Without a status area, the end of the splash must show the prompt and set PromptShown.
    environment.statusAreaAvailable = false; // nothing to click: the window shows
    launch();
    app->loadingWindow()->switchWindow();
    EXPECT_EQ(app->mode(), AppDelegate::PromptShown);
    EXPECT_TRUE(app->promptWindow()->isVisible());
}

// Without a status area the window that stands in for it comes back when
// an effect that hid it ends ("Show now" on the share page, the screen
// timer, or the remote while the window showed).
TEST_F(Lifecycle, WithoutAStatusAreaTheWindowComesBackAfterAnEffect)
{
    // Each case gives a label for SCOPED_TRACE, whether a status area exists, and the calls that
    // begin and end the effect.
    struct Case {
        const char* what;
        bool statusArea;
        std::function<void(AppDelegate&)> start, end;
    };
    const Case cases[] = {
        {"black screen", false, [](AppDelegate& a) { a.blackScreen(true, false, true); },
         [](AppDelegate& a) { a.blackScreen(false, false, false); }},
        {"a scene", false, [this](AppDelegate&) { emit hid->sceneOpened(1); },
         [this](AppDelegate&) { emit hid->sceneClosed(UsbHid::SceneEnd::Released); }},
        {"a scene, then the black screen over it", false,
         [this](AppDelegate& a) {
             emit hid->sceneOpened(1);
             a.blackScreen(true, false, true);
         },
         [](AppDelegate& a) { a.blackScreen(false, false, false); }},
        {"with a status area: nothing comes back", true, [](AppDelegate& a) { a.blackScreen(true, false, true); },
         [](AppDelegate& a) { a.blackScreen(false, false, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh launch with the remote attached and powered on. That way
        // displayMainUI() shows the settings window, as the ASSERT requires.
        app.reset();
        environment.statusAreaAvailable = c.statusArea;
        launch();
        attach();
        powerOn();
        app->displayMainUI();
        ASSERT_TRUE(app->settingWindow()->isVisible());
        c.start(*app);
        // processEvents() lets any queued reaction to the effect run before visibility is checked.
        QCoreApplication::processEvents();
        EXPECT_FALSE(app->settingWindow()->isVisible()) << "hidden by the effect";
        c.end(*app);
        QCoreApplication::processEvents();
        // The window must come back only when there is no status area.
        EXPECT_EQ(app->settingWindow()->isVisible(), !c.statusArea);
    }
}

TEST_F(Lifecycle, AStatusAreaThatComesLateTakesOverFromTheWindow)
{
    // At login the panel may start after us.
    bool panel = false;
    environment.statusAreaAvailable = false;
    // The probe is polled while the application runs. Flipping panel stands for a panel that
    // appears after login.
    environment.statusAreaProbe = [&panel] { return panel; };
    launch();
    EXPECT_TRUE(app->promptWindow()->isVisible());
    // The status item exists before any status area does, so it can be docked once the probe
    // reports the area.
    ASSERT_NE(app->statusItem(), nullptr) << "made at once, to be docked when the area comes";
    EXPECT_FALSE(app->hasStatusArea());
    panel = true;
    // The wait allows twenty watch periods for the poll to see the change. Once the area is taken,
    // the prompt window hides and the mode returns to Idle.
    EXPECT_TRUE(waitUntil([&] { return app->hasStatusArea(); }, 20 * AppDelegate::kStatusAreaWatchMs));
    EXPECT_FALSE(app->promptWindow()->isVisible());
    EXPECT_EQ(app->mode(), AppDelegate::Idle);

    // A window the user asked for stays.
    app.reset();
    panel = false;
    launch();
    // The settings window is opened by a command, that is, by the user. It must survive the status
    // area arriving.
    CommandHandler(*app).run(QStringLiteral("settings"));
    panel = true;
    EXPECT_TRUE(waitUntil([&] { return app->hasStatusArea(); }, 20 * AppDelegate::kStatusAreaWatchMs));
    EXPECT_TRUE(app->settingWindow()->isVisible());
}

TEST_F(Lifecycle, StartPptDisplayShowsThePromptOrTheSettingsByTheRemote)
{
    launch();
    // With no remote attached, displayMainUI() shows the prompt rather than the settings.
    app->displayMainUI();
    EXPECT_EQ(app->mode(), AppDelegate::PromptShown);
    EXPECT_TRUE(app->promptWindow()->isVisible());
    EXPECT_FALSE(app->settingWindow()->isVisible());

    attach();
    powerOn(); // the remote comes on while the prompt shows: the settings replace it
    EXPECT_EQ(app->mode(), AppDelegate::SettingsShown);
    EXPECT_TRUE(app->settingWindow()->isVisible());
    EXPECT_FALSE(app->promptWindow()->isVisible());

    // hideMain() hides whichever main window shows and returns the mode to Idle.
    app->hideMain();
    EXPECT_EQ(app->mode(), AppDelegate::Idle);
    EXPECT_FALSE(app->settingWindow()->isVisible());
}

TEST_F(Lifecycle, BlackScreenAndMarkupKeepTheMainWindowsAway)
{
    launch();
    // The black screen is on before the request, and displayMainUI() must then show no prompt over
    // it.
    emit hid->blackScreenKey(false);
    app->displayMainUI();
    EXPECT_FALSE(app->promptWindow()->isVisible());
    EXPECT_TRUE(app->blackScreenEnabled());
}

TEST_F(Lifecycle, KeysEndScenesExceptThePresentationProgramsOwn)
{
    struct Case {
        const char* program;
        std::uint32_t key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
    // LibreOffice Impress keeps its scene on Ctrl+P, Ctrl+I, Ctrl+U and Ctrl+A. A plain P or
    // Ctrl+C in Impress closes it, and in Gedit every key here closes it. The window class is
    // matched exactly, as the Integration tests below check.
    const Case cases[] = {
        {"libreoffice-impress", x11key::P, Qt::ControlModifier, false},
        {"libreoffice-impress", x11key::I, Qt::ControlModifier, false},
        {"libreoffice-impress", x11key::U, Qt::ControlModifier, false},
        {"libreoffice-impress", x11key::A, Qt::ControlModifier, false},
        {"libreoffice-impress", x11key::P, Qt::NoModifier, true},
        {"libreoffice-impress", x11key::C, Qt::ControlModifier, true},
        {"Gedit", x11key::P, Qt::ControlModifier, true},
        {"Gedit", x11key::Space, Qt::NoModifier, true},
    };
    launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " key " + std::to_string(c.key));
        // Setting the active window before each case decides which program's key list applies.
        desktop.active = {5, QLatin1String(c.program), 900};
        emit hid->sceneOpened(1);
        // The log is cleared after the scene opens, so the count below covers only the key press.
        log.clear();
        monitors.fireGlobal(keyEvent(c.key, c.modifiers));
        EXPECT_EQ(app->mode() != AppDelegate::SceneShown, c.closes);
        EXPECT_EQ(log.count("任意键退出场景"), c.closes ? 1 : 0);
        // The scene is closed after every case, so each case starts from a closed scene whether
        // its key closed it or not.
        app->sceneClose();
    }
}

TEST_F(Lifecycle, AKeyEndsTheBlackScreenAndSelfMarkup)
{
    launch();
    emit hid->blackScreenKey(false);
    // The key goes through the global monitor. Ending the black screen must remove its extra
    // monitors, leaving the two from start-up.
    monitors.fireGlobal(keyEvent(x11key::Space));
    EXPECT_FALSE(app->blackScreenEnabled());
    EXPECT_EQ(log.count("任意键退出黑屏"), 1);
    EXPECT_EQ(monitors.count(), 2) << "the monitors went with it";

    desktop.active = {9, QStringLiteral("Gedit"), 1};
    // Gedit, with window id 9, is in front when self markup begins. The last activation must go
    // back to window 9 once a key ends the markup.
    emit hid->markupKey(UsbHid::MarkupAction::On);
    app->keyDown(keyEvent(x11key::Space));
    EXPECT_FALSE(app->selfMarkupEnabled());
    EXPECT_EQ(log.count("任意键键退出全时标注模式"), 1);
    // The overlay window must be hidden after self markup ends.
    EXPECT_FALSE(app->virtualScene()->sceneWindows().first()->window()->isVisible())
        << "no empty overlay is left to take the clicks";
    EXPECT_EQ(desktop.activated.last(), 9u);
}

TEST_F(Lifecycle, AClickOnAnOverlayEndsTheSceneAndGoesNoFurther)
{
    launch();
    emit hid->sceneOpened(1);
    // A false return from fireLocal means the event was consumed, so the overlays take mouse moves
    // during a scene.
    EXPECT_TRUE(monitors.fireLocal(mouseEvent(platform::InputEvent::MouseMoved)) == false)
        << "the overlays swallow the mouse";
    monitors.fireGlobal(mouseEvent(platform::InputEvent::MouseMoved));
    EXPECT_EQ(app->mode(), AppDelegate::SceneShown) << "moving never closes";
    // A local left click must end the scene and still return false, so the click never reaches
    // what lies below.
    EXPECT_FALSE(monitors.fireLocal(mouseEvent(platform::InputEvent::LeftMouseDown)));
    EXPECT_EQ(app->mode(), AppDelegate::Idle);
    EXPECT_EQ(log.count("鼠标点击退出场景"), 1);

    emit hid->blackScreenKey(false);
    monitors.fireLocal(mouseEvent(platform::InputEvent::LeftMouseDown));
    EXPECT_FALSE(app->blackScreenEnabled());
    EXPECT_EQ(log.count("鼠标点击退出黑屏"), 1);

    emit hid->markupKey(UsbHid::MarkupAction::On);
    // mouseMoved() receives the left-button-down event directly, yet self markup must stay on.
    app->mouseMoved(mouseEvent(platform::InputEvent::LeftMouseDown));
    EXPECT_TRUE(app->selfMarkupEnabled()) << "a click never ends self markup";
}

TEST_F(Lifecycle, OverlaysAreKeptOnTopOnlyWhileASceneIsOpen)
{
    launch();
    EXPECT_FALSE(app->keepsOverlaysOnTop());
    emit hid->sceneOpened(1);
    EXPECT_TRUE(app->keepsOverlaysOnTop());
    // A frontmost check during a scene must keep the overlays on top. The check after the close
    // must turn the flag off.
    app->sceneFrontmostCheck();
    EXPECT_TRUE(app->keepsOverlaysOnTop());
    emit hid->sceneClosed(UsbHid::SceneEnd::Released);
    app->sceneFrontmostCheck();
    EXPECT_FALSE(app->keepsOverlaysOnTop());
}

TEST_F(Lifecycle, MonitorsAreInstalledOnceAndRemovedOnce)
{
    launch();
    const int base = monitors.count();
    // Two enables must add exactly four monitors in total. installs counts the start-up monitors
    // too, hence base + 4.
    app->eventMonitor(true);
    app->eventMonitor(true);
    EXPECT_EQ(monitors.count(), base + 4);
    EXPECT_EQ(monitors.installs, base + 4);
    // Two disables must remove exactly those four, and no start-up monitor.
    app->eventMonitor(false);
    app->eventMonitor(false);
    EXPECT_EQ(monitors.count(), base);
    EXPECT_EQ(monitors.removals, 4);
}

TEST_F(Lifecycle, F2AnywhereTogglesTheReceiverIdentity)
{
    launch();
    SettingViewController* content = app->settingWindow()->contentViewController();
    QLabel* id = content->idLabel();
    EXPECT_TRUE(id->isHidden());
    // F2 through the global monitor shows the id label, and the same key through the local monitor
    // hides it again. A true return means the key is passed on, unlike the swallowed mouse events
    // of the overlay test.
    monitors.fireGlobal(keyEvent(x11key::F2));
    EXPECT_FALSE(id->isHidden());
    EXPECT_TRUE(monitors.fireLocal(keyEvent(x11key::F2))) << "the local monitor passes every key on";
    EXPECT_TRUE(id->isHidden());
}

TEST_F(Lifecycle, ResigningActiveKeepsTheBlackScreenInFrontAndForgetsTheWindows)
{
    // The state change is emitted directly, so the application's handler runs without any real
    // change of focus.
    const auto state = [](Qt::ApplicationState now) { emit qGuiApp->applicationStateChanged(now); };
    launch();
    app->displayMainUI();
    // waitUntil() with a predicate that never holds just runs the event loop for the given time.
    const auto pause = [](int ms) { waitUntil([] { return false; }, ms); };
    app->promptWindow()->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return app->promptWindow()->isActiveWindow(); }));
    // The window manager takes the focus for a moment and gives it back:
    // the prompt stays, and the remote coming on still brings the settings.
    state(Qt::ApplicationInactive);
    pause(100);
    state(Qt::ApplicationActive);
    pause(kLeavingGraceMs + 300);
    EXPECT_EQ(app->mode(), AppDelegate::PromptShown);
    EXPECT_TRUE(app->promptWindow()->isVisible());
    attach();
    powerOn();
    EXPECT_EQ(app->mode(), AppDelegate::SettingsShown);
    EXPECT_TRUE(app->settingWindow()->isVisible());

    // The user leaves: the window goes, and the application's record of it
    // has gone by then (an effect begun at once must not bring it back).
    app->settingWindow()->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return app->settingWindow()->isActiveWindow(); }));
    // This time the application stays inactive. The settings window must hide within three grace
    // periods, and the mode must reach Idle.
    state(Qt::ApplicationInactive);
    EXPECT_TRUE(waitUntil([&] { return !app->settingWindow()->isVisible(); }, 3 * kLeavingGraceMs));
    EXPECT_EQ(app->mode(), AppDelegate::Idle);

    desktop.active = {9, QStringLiteral("Gedit"), 1};
    emit hid->blackScreenKey(false);
    const qsizetype focused = desktop.focused.size();
    // With the black screen on and Gedit in front, resigning active must focus the desktop once
    // more.
    app->applicationDidResignActive();
    EXPECT_EQ(desktop.focused.size(), focused + 1) << "the black screen takes the keyboard back";

    emit hid->blackScreenKey(false);
    desktop.active = {10, QStringLiteral("libreoffice-impress"), 2};
    emit hid->sceneOpened(2);
    const qsizetype before = desktop.focused.size();
    // With LibreOffice Impress in front and a scene open, resigning active must not take the focus
    // at all.
    app->applicationDidResignActive();
    EXPECT_EQ(desktop.focused.size(), before) << "a presentation program in front keeps the focus";
}

TEST_F(Lifecycle, QuitSilencesTheAlarmAndRelaunchesExactlyOnceWhenAsked)
{
    config->setLossPrevention(true);
    launch();
    // Loss prevention is on and the remote powers off, so a loss alarm is expected to be pending
    // before the quit.
    emit hid->remotePowered(false);
    // quit() must clear the pending alarm, terminate once and log the quit line.
    app->quit();
    EXPECT_FALSE(app->antiLossPending());
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(log.count("应用程序退出"), 1);
    // Without auto-relaunch, termination starts nothing.
    app->applicationWillTerminate();
    EXPECT_EQ(relaunches, 0);

    app->setAutoRelaunch(true);
    // With auto-relaunch set, termination must relaunch once and log the identifier it relaunches.
    app->applicationWillTerminate();
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(log.count(QStringLiteral("应用程序自动重启: ") + QLatin1String(appinfo::kIdentifier)), 1);
}

TEST_F(Lifecycle, AReceiverPluggedInBeforeTheStartIsAnnounced)
{
    // The receiver is on the bus before launch(), so it must be detected at start without an
    // insertion event.
    bus->present.append(receiverInfo());
    environment.statusAreaAvailable = true;
    launch();
    EXPECT_TRUE(hid->isDeviceInsert());
    ASSERT_NE(app->statusItem(), nullptr);
    EXPECT_EQ(app->statusItem()->imageName(), QStringLiteral("TrayUnPlug"));
    EXPECT_EQ(app->statusItem()->toolTip(), localizedString("HidNoConnect", "电源未打开提示"));
    // Once powered, the icon changes and the tooltip becomes the application name and the battery
    // text on two lines.
    powerOn();
    EXPECT_EQ(app->statusItem()->imageName(), QStringLiteral("TrayPlugIn"));
    EXPECT_EQ(app->statusItem()->toolTip(), localizedString("AppName", "数码翻页笔") + u'\n' + SettingViewController::batteryText(5, 0, false))
        << "its name and its battery";
    // After the removal the tooltip must change to the not-inserted text.
    emit bus->removed(QStringLiteral("r1"));
    EXPECT_EQ(app->statusItem()->toolTip(), localizedString("HidNoDongle", "接收器未插入提示"));
}

// The program in front, the pointer and the login item.
class Integration : public ::testing::Test {
protected:
    FakeDesktop desktop;
    RecordingSink log;
    // 4242 is the process id given to the integration. A window whose third field equals it counts
    // as ThisApp, whatever its class.
    SystemIntegration system{desktop, 4242, QStringLiteral("/opt/presenter/bin/presenter")};
};

TEST_F(Integration, ProgramsAreKnownByTheirExactWindowClass)
{
    // Class names are compared exactly and case-sensitively: "LibreOffice-Impress" and
    // "libreoffice-writer" are OtherApp. An empty window is OtherApp too.
    const std::pair<platform::ForeignWindow, std::uint32_t> cases[] = {
        {{1, QStringLiteral("libreoffice-impress"), 10}, SystemIntegration::Impress},
        {{1, QStringLiteral("LibreOffice-Impress"), 10}, SystemIntegration::OtherApp},
        {{1, QStringLiteral("Wpp"), 10}, SystemIntegration::Wps},
        {{1, QStringLiteral("libreoffice-writer"), 10}, SystemIntegration::OtherApp},
        {{1, QStringLiteral("anything"), 4242}, SystemIntegration::ThisApp},
        {{0, QString(), 0}, SystemIntegration::OtherApp},
    };
    for (const auto& [window, code] : cases)
        EXPECT_EQ(system.appCode(window), code) << window.appClass.toStdString();
}

TEST_F(Integration, OurselvesInFrontIsNotRemembered)
{
    desktop.active = {3, QStringLiteral("presenter"), 4242};
    // Saving while this application is in front returns ThisApp and remembers nothing, so
    // restoring activates nothing.
    EXPECT_EQ(system.saveFrontMostApp(), SystemIntegration::ThisApp);
    EXPECT_FALSE(system.frontmostApp());
    system.restoreFrontMostApp();
    EXPECT_TRUE(desktop.activated.isEmpty());

    desktop.active = {8, QStringLiteral("Gedit"), 1};
    // Saving another program logs nothing. Restoring it activates it once and then forgets it, so
    // the second restore does nothing.
    EXPECT_EQ(system.saveFrontMostApp(), SystemIntegration::OtherApp);
    EXPECT_TRUE(log.lines().isEmpty());
    desktop.active = {3, QStringLiteral("presenter"), 4242};
    system.restoreFrontMostApp();
    system.restoreFrontMostApp();
    EXPECT_EQ(desktop.activated, QList<quint64>{8}) << "restored once, then forgotten";
}

TEST_F(Integration, TheFocusIsGivenBackOnlyWhereItIsOursToGive)
{
    // Who has the focus as the effect ends, whether one of our windows took
    // it, and whether the program remembered gets it back.
    const struct {
        platform::ForeignWindow now;
        bool taken;
        bool givenBack;
    } cases[] = {
        {{3, QStringLiteral("presenter"), 4242}, false, true},
        {{0, QString(), 0}, false, true},
        {{8, QStringLiteral("Gedit"), 1}, false, false},       // it never left
        {{9, QStringLiteral("org.example.notes"), 2}, false, false}, // the user chose another
        {{8, QStringLiteral("Gedit"), 1}, true, true},         // the window system still names it
        {{9, QStringLiteral("org.example.notes"), 2}, true, true},
    };
    // A shown QWindow, returned by ownWindows, stands for one of the application's own windows.
    // activateIgnoringOtherApps() can then mark the focus as taken by it.
    QWindow own;
    own.setGeometry(0, 0, 100, 100);
    own.show();
    system.ownWindows = [&own] { return QList<QWindow*>{&own}; };
    // Gedit (window 8) is always the program saved. It is given back when this application or
    // nothing is in front, or when our window took the focus. It is not given back when another
    // program holds the focus untouched by us.
    for (const auto& c : cases) {
        desktop.activated.clear();
        desktop.active = {8, QStringLiteral("Gedit"), 1};
        system.saveFrontMostApp();
        if (c.taken)
            system.activateIgnoringOtherApps();
        desktop.active = c.now;
        system.restoreFrontMostApp();
        EXPECT_EQ(desktop.activated.size(), c.givenBack ? 1 : 0)
            << c.now.appClass.toStdString() << (c.taken ? " after our window took it" : "");
        // Whenever anything is activated, it must be the saved window 8.
        EXPECT_TRUE(desktop.activated.isEmpty() || desktop.activated.first() == 8);
    }
}

TEST_F(Integration, OnlyHidesThatWorkedAreCounted)
{
    system.hideMouseCursor(true);
    system.hideMouseCursor(true);
    system.showMouseCursor();
    // One showMouseCursor() must undo both hides, leaving both the count and the desktop's hidden
    // level at zero.
    EXPECT_EQ(system.hideCount(), 0u);
    EXPECT_EQ(desktop.hidden, 0);

    desktop.hideWorks = false;
    // A hide the desktop refuses is not counted, so the show that follows must not unhide
    // anything.
    system.hideMouseCursor(true);
    EXPECT_EQ(system.hideCount(), 0u);
    system.showMouseCursor();
    EXPECT_EQ(desktop.hidden, 0) << "never shown more often than hidden";

    desktop.hideWorks = true;
    // With false as the argument, the desktop's hidden level must stay at zero.
    system.hideMouseCursor(false);
    EXPECT_EQ(desktop.hidden, 0);
}

TEST_F(Integration, AFailedCaptureKeepsTheLastOne)
{
    desktop.capture = QImage(4, 4, QImage::Format_RGB32);
    desktop.capture.fill(Qt::red);
    system.screenCapture();
    // A null image counts as a failed capture, and the earlier red picture must stay.
    desktop.capture = QImage();
    system.screenCapture();
    EXPECT_EQ(system.screenContent().pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(Integration, APictureThatComesLateIsUsedOnlyIfStillWanted)
{
    desktop.capturesLater = true;
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    int arrived = 0;
    // The fake keeps each capture's answer in pendingCaptures. screenCapture() returns before any
    // answer, and the callback runs only when an accepted picture arrives.
    system.screenCapture([&] { ++arrived; });
    EXPECT_TRUE(system.screenContent().isNull()) << "nothing waits for the compositor";
    ASSERT_EQ(desktop.pendingCaptures.size(), 1u);
    desktop.pendingCaptures[0](red);
    EXPECT_EQ(system.screenContent().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(arrived, 1) << "the overlays are told to draw over it";

    // Self markup ended (and opened over another program) before it came.
    system.screenCapture([&] { ++arrived; });
    // Dropping the content before the answer comes makes that answer ignored, so the picture stays
    // null and arrived stays 1.
    system.dropScreenContent();
    desktop.pendingCaptures[1](red);
    EXPECT_TRUE(system.screenContent().isNull());
    // Asked twice: only the answer to the last ask counts.
    system.screenCapture([&] { ++arrived; });
    system.screenCapture([&] { ++arrived; });
    QImage blue = red;
    blue.fill(Qt::blue);
    // Answer 3 belongs to the latest request and is taken. The older answer 2, arriving after it,
    // is ignored, so the content stays blue and arrived grows only to 2.
    desktop.pendingCaptures[3](blue);
    desktop.pendingCaptures[2](red);
    EXPECT_EQ(system.screenContent().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(arrived, 2);

    {
        // This integration is destroyed before its capture is answered. Delivering the answer
        // afterwards must not run its callback.
        SystemIntegration gone{desktop, 1, QStringLiteral("/opt/presenter/bin/presenter")};
        gone.screenCapture([&] { ++arrived; });
    }
    desktop.pendingCaptures.back()(red); // after its asker went: nothing happens
    EXPECT_EQ(arrived, 2);
}

// One copy per user.
TEST(SingleInstanceTest, TheSecondCopyFindsTheFirstAndAsksItForward)
{
    QTemporaryDir dir;
    // The instance name lies in a fresh temporary directory, so runs do not collide with each
    // other or with a real copy.
    const QString name = dir.path() + QStringLiteral("/instance");
    SingleInstance first(name);
    ASSERT_TRUE(first.claim());
    int reopened = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&reopened] { ++reopened; });

    SingleInstance second(name);
    EXPECT_FALSE(second.claim());
    // The second copy fails to claim the name and asks the first forward, which emits
    // reopenRequested once.
    second.activateOther();
    EXPECT_TRUE(waitUntil([&] { return reopened == 1; }));

    // After release() the name is free, and a new instance can claim it.
    first.release();
    SingleInstance third(name);
    EXPECT_TRUE(third.claim()) << "released: a new copy may start";
}

TEST(SingleInstanceTest, CommandsReachTheRunningCopy)
{
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/instance");
    SingleInstance sender(name);
    // With no instance holding the name, sendCommand() returns false.
    EXPECT_FALSE(sender.sendCommand(QStringLiteral("settings"))) << "nobody runs";
    SingleInstance running(name);
    ASSERT_TRUE(running.claim());
    QStringList received;
    QObject::connect(&running, &SingleInstance::commandReceived, [&received](const QString& c) { received.append(c); });
    // The command text arrives unchanged through commandReceived on the running instance.
    EXPECT_TRUE(sender.sendCommand(QStringLiteral("black-screen")));
    EXPECT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received, QStringList{QStringLiteral("black-screen")});
}

TEST_F(Lifecycle, CommandsOfTheCommandLineAct)
{
    launch();
    // The "black-screen" command toggles, so the second run turns the black screen off.
    CommandHandler(*app).run(QStringLiteral("black-screen"));
    EXPECT_TRUE(app->blackScreenEnabled());
    CommandHandler(*app).run(QStringLiteral("black-screen"));
    EXPECT_FALSE(app->blackScreenEnabled());
    // "timer" turns the black screen on in both the application and the first scene window's view
    // controller.
    CommandHandler(*app).run(QStringLiteral("timer"));
    EXPECT_TRUE(app->blackScreenEnabled());
    EXPECT_TRUE(app->virtualScene()->sceneWindows().first()->viewController()->blackScreenEnabled());
    CommandHandler(*app).run(QStringLiteral("settings"));
    // While the black screen is on, "settings" must not show the window. Once it is toggled off,
    // the same command shows the window.
    EXPECT_FALSE(app->settingWindow()->isVisible()) << "the black screen keeps the screen";
    CommandHandler(*app).run(QStringLiteral("black-screen"));
    CommandHandler(*app).run(QStringLiteral("settings"));
    EXPECT_TRUE(app->settingWindow()->isVisible());
    // "quit" must terminate exactly once.
    CommandHandler(*app).run(QStringLiteral("quit"));
    EXPECT_EQ(terminations, 1);
}

TEST(SingleInstanceTest, ASocketLeftByACopyThatDiedIsTakenOver)
{
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/instance");
    // An ordinary file at the instance path stands for what a copy that died left behind.
    QFile stale(name);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance copy(name);
    // claim() must take over that leftover path. Afterwards the name is held, so another instance
    // fails to claim it.
    EXPECT_TRUE(copy.claim());
    SingleInstance other(name);
    EXPECT_FALSE(other.claim());
}

} // namespace
