#include "app/appdelegate.h"

#include "app/firstlaunchhelp.h"
#include "app/loadingwindowcontroller.h"
#include "app/statusitem.h"
#include "appinfo.h"
#include "base/localizer.h"
#include "config/keynames.h"
#include "config/localconfig.h"
#include "diag/logwrite.h"
#include "platform/systeminfo.h"
#include "receiver/usbhid.h"
#include "scenes/scenewindow.h"
#include "scenes/scenewindowcontroller.h"
#include "scenes/virtualscene.h"
#include "settings/flywindowcontroller.h"
#include "settings/hideondeactivate.h"
#include "settings/promptwindowcontroller.h"
#include "settings/settingscontext.h"
#include "settings/settingviewcontroller.h"
#include "settings/settingwindowcontroller.h"
#include "settings/upgradewindowcontroller.h"
#include "settings/utilitywindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWindow>

#include <algorithm>

namespace {

// Key codes of the keys the rules below name, as macOS numbers them; the
// key table translates the window system's own codes.
constexpr std::int64_t kKeyA = 0, kKeyC = 8, kKeyU = 32, kKeyI = 34, kKeyP = 35, kKeyF2 = 120;

std::int64_t virtualKeyCode(const platform::InputEvent& event)
{
    return keynames::macKeyCodeOfX11(event.nativeKeyCode);
}

// Where the spot counts a pointer between pixels to a whole point from.
double mainScreenBottom()
{
    const QScreen* main = QGuiApplication::primaryScreen();
    return main ? main->geometry().y() + main->geometry().height() : 0.0;
}

} // namespace

AppDelegate::AppDelegate(AppEnvironment environment, QObject* parent)
    : QObject(parent),
      env_(std::move(environment)),
      system_(*env_.desktop, env_.pid, env_.executable),
      hostShare_(*env_.clock),
      presentationTimer_(*env_.hid, *env_.config, *env_.clock),
      update_({env_.config, env_.clock, env_.update, env_.executable, env_.updateCacheFolder, [this] {
                   autoRelaunch_ = true;
                   if (env_.terminate)
                       env_.terminate();
               }})
{
    system_.ownWindows = [this] { return windowsTakingFocus(); };
    timerScene_.setInterval(kSceneCheckMs);
    connect(&timerScene_, &QTimer::timeout, this, &AppDelegate::sceneFrontmostCheck);
    timerAntiLoss_.setSingleShot(true);
    timerAntiLoss_.setInterval(kAntiLossMs);
    connect(&timerAntiLoss_, &QTimer::timeout, this, &AppDelegate::antiLossPlay);
    statusAreaWatch_.setInterval(kStatusAreaWatchMs);
    connect(&statusAreaWatch_, &QTimer::timeout, this, &AppDelegate::checkStatusArea);
    // The same wait as the windows' own (hideOnDeactivate): the record of
    // them ends as they hide, before anything else can ask for it.
    leaving_.setSingleShot(true);
    leaving_.setTimerType(Qt::PreciseTimer);
    leaving_.setInterval(kLeavingGraceMs);
    connect(&leaving_, &QTimer::timeout, this, [this] {
        if (mode_ == PromptShown || mode_ == SettingsShown)
            mode_ = Idle;
    });
    // However it ends, the QR code no longer leads there.
    connect(&hostShare_, &LocalShare::ended, this, [this] {
        env_.config->setHostShare(QString(), QString());
        if (virtualScene_)
            virtualScene_->updateQrCode(false);
    });
}

AppDelegate::~AppDelegate()
{
    eventMonitor(false);
    // The identity monitors live as long as the application core.
    for (platform::EventMonitors::Handle handle : idInfoMonitors_)
        if (handle)
            env_.monitors->removeMonitor(handle);
    disconnect(env_.hid, nullptr, this, nullptr);
    delete settingWindow_;
    delete promptWindow_;
    delete flyWindow_;
    delete loadingWindow_;
}

// Start-up, in its order.
void AppDelegate::applicationDidFinishLaunching()
{
    logWrite("启动应用程序: %@ 版本: %@", localizedString("AppName", "Presenter"), appinfo::kVersionText);
    const platform::OsVersion os = platform::osVersion();
    logWrite("操作系统: %@ 版本: %@", os.name, os.version);
    update_.recoverAtStart();
    // The window system asks no permission for overlays and pointer moves;
    // only a session whose native windows the pointer cannot reach is worth
    // a word, and keys the global monitor cannot hear a line in the log.
    if (env_.restrictedSession)
        system_.tellRestrictedSession(env_.config->globalData());
    if (env_.monitors && !env_.monitors->seesEveryProgram())
        logWrite("当前为Wayland会话，全局按键监视只能收到XWayland程序的按键");
    env_.desktop->watchMissingServices([](const QStringList& missing) {
        logWrite("当前为Wayland会话，合成器未提供：%@", missing.join(QStringLiteral(", ")));
    });
    env_.desktop->watchPointerCorrections([self = QPointer<AppDelegate>(this)](QPointF pointer) {
        if (self)
            self->pointerCorrected(pointer);
    });

    scene_ = Idle;
    mode_ = Idle;
    cursorShow_ = blackScreenEnabled_ = selfMarkupEnabled_ = autoRelaunch_ = false;

    listenToReceiver();
    env_.hid->open();
    idInfoHook();
    system_.setUserLaunchAgents(env_.config->autoStart());

    cursorShow_ = env_.config->cursorShow();
    FirstLaunchHelp help(*env_.config, env_.executable);
    if (help.takeFirstLaunch()) {
        logWrite("首次启动，打开帮助文件");
        openUrl(help.document(env_.hid->getProductModel()));
    }

    loadingWindow_ = new LoadingWindowController([this] { splashDone(); });
    loadingWindow_->showCentered();

    SceneServices services;
    services.config = env_.config;
    services.remainingSeconds = [hid = env_.hid] { return hid->alarmSecondsLeft(); };
    services.captureScreen = [desktop = env_.desktop](QScreen* screen, std::function<void(QImage)> taken) {
        desktop->captureScreen(screen, std::move(taken));
    };
    services.overlayPicture = [desktop = env_.desktop](QWindow* window, platform::OverlayPicture::Painter painter) {
        return desktop->createOverlayPicture(window, std::move(painter));
    };
    services.screenContent = [this] { return system_.screenContent(); };
    services.alarm = env_.timerAlarm;
    virtualScene_ = std::make_unique<VirtualScene>(services);
    virtualScene_->init();
    connect(virtualScene_.get(), &VirtualScene::screensChanged, this,
            &AppDelegate::applicationDidChangeScreenParameters);

    flyWindow_ = new FlyWindowController;
    centerOnPointerScreen(flyWindow_);
    flyWindow_->hide();

    addStatusItem();

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationInactive)
            applicationDidResignActive();
        else if (state == Qt::ApplicationActive)
            leaving_.stop();
    });
    system_.setUserLaunchAgents(env_.config->autoStart());
    system_.resetHideCount();
}

void AppDelegate::splashDone()
{
    // The splash also goes when an overlay takes the focus from it: a
    // presentation that has begun is not interrupted for the windows.
    if (mode_ == SceneShown || blackScreenEnabled_ || selfMarkupEnabled_) {
        emit launched();
        return;
    }
    // Without a status area there would be nothing to click: show the
    // settings window so that the application stays usable.
    if (!statusAreaShown_) {
        displayMainUI();
        fallbackWindow_ = mode_ == PromptShown || mode_ == SettingsShown;
    } else {
        displayMain();
    }
    emit launched();
}

void AppDelegate::applicationWillTerminate()
{
    hostShare_.stop(LocalShareEnd::Quit);
    env_.hid->close();
    timerScene_.stop();
    if (autoRelaunch_) {
        logWrite("应用程序自动重启: %@", appinfo::kIdentifier);
        if (env_.relaunch)
            env_.relaunch();
    }
}

void AppDelegate::applicationDidResignActive()
{
    if ((mode_ == SceneShown && (!cursorShow_ || scene_ == 2)) || blackScreenEnabled_) {
        if (SystemIntegration::overlayTakesFocus(sceneAppType_))
            system_.activateIgnoringOtherApps();
    } else if (mode_ == PromptShown || mode_ == SettingsShown) {
        // A moment without the focus is not leaving (see hideOnDeactivate).
        leaving_.start();
    }
}

void AppDelegate::applicationDidChangeScreenParameters() { logWrite("屏幕参数调整"); }

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (hasVisibleWindows)
        return false;
    settingWindow()->bringToFront();
    return true;
}

void AppDelegate::reopen()
{
    // Only the windows we show count: a status item's own widget is none.
    QList<QWidget*> shown;
    for (QWidget* window : {static_cast<QWidget*>(settingWindow_), static_cast<QWidget*>(promptWindow_),
                            static_cast<QWidget*>(update_.existingUpgradeWindow())})
        if (window && window->isVisible())
            shown.append(window);
    if (applicationShouldHandleReopen(!shown.isEmpty()))
        return;
    for (QWidget* window : shown) {
        window->raise();
        window->activateWindow();
    }
}

// The receiver link's events, connected once, as the application starts. The
// link opens before the overlays and the notice exist; what comes in between
// can only concern the status item and the windows, so the events that draw
// are dropped until the overlays are there.
void AppDelegate::listenToReceiver()
{
    UsbHid* hid = env_.hid;
    connect(hid, &UsbHid::receiverPlugged, this, &AppDelegate::receiverPlugged);
    connect(hid, &UsbHid::remotePowered, this, &AppDelegate::remotePowered);
    connect(hid, &UsbHid::identityReceived, this, &AppDelegate::identityReceived);
    connect(hid, &UsbHid::remoteKeysStored, this, [this] { settingWindow()->reconfigureCustomKey(); });
    connect(hid, &UsbHid::batteryLow, this, [this] {
        if (virtualScene_)
            batteryLow();
    });
    connect(hid, &UsbHid::sceneOpened, this, [this](int scene) {
        if (virtualScene_)
            sceneOpen(scene);
    });
    connect(hid, &UsbHid::sceneClosed, this, [this] {
        if (virtualScene_)
            sceneClose();
    });
    connect(hid, &UsbHid::spotMoved, this, [this] {
        if (virtualScene_)
            spotMoved();
    });
    connect(hid, &UsbHid::zoomStepped, this, &AppDelegate::zoomStepped);
    // The key toggles what the screen shows, whatever the link believes.
    connect(hid, &UsbHid::blackScreenKey, this, [this] {
        if (virtualScene_)
            blackScreen(!blackScreenEnabled_, false, false);
    });
    connect(hid, &UsbHid::markupKey, this, [this](UsbHid::MarkupAction action) {
        if (virtualScene_)
            selfMarkup(action);
    });
    connect(hid, &UsbHid::timerKey, this, &AppDelegate::timerKey);
    connect(hid, &UsbHid::timerExpired, this, &AppDelegate::timerExpired);
}

void AppDelegate::receiverPlugged(bool present)
{
    if (present) {
        updateStatusItem(false, true);
        return;
    }
    if (mode_ == SettingsShown)
        displayMain();
    if (mode_ == SceneShown)
        sceneClose();
    updateStatusItem(false, false);
    antiLossEnable(false);
}

void AppDelegate::remotePowered(bool on)
{
    if (on) {
        if (mode_ == PromptShown)
            displayMain();
        updateStatusItem(true, true);
        antiLossEnable(false);
        return;
    }
    if (mode_ == SettingsShown)
        displayMain();
    if (mode_ == SceneShown)
        sceneClose();
    if (blackScreenEnabled_) {
        logWrite("任意键退出黑屏");
        blackScreen(false, false, false);
    } else if (selfMarkupEnabled_) {
        logWrite("任意键键退出全时标注模式");
        endSelfMarkup();
    }
    updateStatusItem(false, true);
    antiLossEnable(true);
}

void AppDelegate::identityReceived(quint32 version)
{
    settingWindow()->setFirmwareVersion(version);
    settingWindow()->updateDevice(false);
    settingWindow()->qrSync();
}

void AppDelegate::batteryLow()
{
    system_.activateIgnoringOtherApps();
    flyWindow_->show();
    flyWindow_->raise();
    flyWindow_->popup(FlyWindowController::Presenter, getScreen(env_.desktop->pointerPosition()));
    system_.applyActivation();
}

void AppDelegate::spotMoved()
{
    if (mode_ != SceneShown)
        return;
    const QPointF spot = spotPosition();
    virtualScene_->moveSpot(spot);
    env_.desktop->warpPointer(spot);
}

// One step of the open scene's size, from 0 to 100.
void AppDelegate::zoomStepped(int step)
{
    if (mode_ != SceneShown)
        return;
    LocalConfig& config = *env_.config;
    qint64 (LocalConfig::*get)() = nullptr;
    void (LocalConfig::*set)(qint64) = nullptr;
    switch (scene_) {
    case 1:
        get = &LocalConfig::scaleLevelSpotlight;
        set = &LocalConfig::setScaleLevelSpotlight;
        break;
    case 2:
        get = &LocalConfig::scaleLevelMagnifier;
        set = &LocalConfig::setScaleLevelMagnifier;
        break;
    case 3:
        get = &LocalConfig::scaleLevelLaser;
        set = &LocalConfig::setScaleLevelLaser;
        break;
    default:
        return;
    }
    const qint64 level = (config.*get)();
    const qint64 next = step > 0 ? std::min<qint64>(level, 99) + 1 : std::max<qint64>(level - 1, 0);
    (config.*set)(next);
    updateScale(next);
}

// The general page, where it exists, shows what the key did.
void AppDelegate::timerKey(int action, int minutes)
{
    presentationTimer_.openTimer(static_cast<std::uint32_t>(action), static_cast<std::uint32_t>(minutes));
    if (settingWindow_)
        settingWindow_->updateDevice(true);
}

void AppDelegate::timerExpired()
{
    presentationTimer_.expired();
    if (settingWindow_)
        settingWindow_->updateDevice(true);
}

qint64 AppDelegate::sceneOpen(qint64 scene)
{
    const std::optional<platform::ForeignWindow> behind = endOtherEffects(Effect::Scene);
    sceneAppType_ = system_.getFrontMostApp(behind);
    if (!cursorShow_ || scene_ == 2 || scene_ == 3) {
        if (SystemIntegration::overlayTakesFocus(system_.saveFrontMostApp(behind)))
            system_.activateIgnoringOtherApps();
    }
    if (mode_ == SceneShown && scene_ == scene) {
        system_.applyActivation();
        return scene;
    }
    eventMonitor(true);
    effectStarting();
    hideMain();
    showOverlays();
    mode_ = SceneShown;
    scene_ = scene;
    env_.config->setLastScene(scene);
    if (!timerScene_.isActive())
        timerScene_.start();
    hideMouseCursor();
    const QPointF pointer = env_.desktop->pointerPosition();
    spotReset(pointer);
    // An overlay that has the keyboard must take its input too: over our own
    // window it is opened as over an unknown program.
    const bool takesInput = SystemIntegration::overlayTakesFocus(sceneAppType_);
    virtualScene_->sceneOpen(scene, takesInput ? std::uint32_t{SystemIntegration::OtherApp} : sceneAppType_,
                             spotPosition());
    // Once the overlays show: the desktop may learn through them.
    locatePointer(pointer);
    return scene_;
}

void AppDelegate::sceneClose()
{
    if (mode_ != SceneShown)
        return;
    eventMonitor(false);
    virtualScene_->sceneClose();
    virtualScene_->hide();
    system_.cancelActivation();
    mode_ = Idle;
    sceneAppType_ = 0;
    system_.showMouseCursor();
    system_.restoreFrontMostApp();
    effectEnded();
}

void AppDelegate::sceneFrontmostCheck()
{
    if (mode_ == SceneShown && virtualScene_)
        virtualScene_->topmostCheck();
    else
        timerScene_.stop(); // nothing to keep on top: sleep until the next scene
}

QScreen* AppDelegate::getScreen(QPointF point) const
{
    if (QScreen* screen = QGuiApplication::screenAt(point.toPoint()))
        return screen;
    return QGuiApplication::primaryScreen();
}

// Only one of a scene, the black screen and self markup holds the screen:
// the one there ends as the user's key would end it before another takes its
// place. Answers the program that got the focus back, if any.
std::optional<platform::ForeignWindow> AppDelegate::endOtherEffects(Effect keep)
{
    const std::optional<platform::ForeignWindow> behind = system_.frontmostApp();
    bool ended = false;
    if (keep != Effect::Scene && mode_ == SceneShown) {
        sceneClose();
        ended = true;
    }
    if (keep != Effect::BlackScreen && blackScreenEnabled_) {
        logWrite("显示退出黑屏窗口");
        blackScreen(false, false, false);
        ended = true;
    }
    if (keep != Effect::SelfMarkup && selfMarkupEnabled_) {
        logWrite("显示设置改变退出全时标注模式");
        endSelfMarkup();
        ended = true;
    }
    return ended ? behind : std::nullopt;
}

void AppDelegate::blackScreen(bool on, bool timer, bool immediately)
{
    const std::optional<platform::ForeignWindow> behind = endOtherEffects(Effect::BlackScreen);
    blackScreenEnabled_ = on;
    if (on) {
        eventMonitor(true);
        if (SystemIntegration::overlayTakesFocus(system_.saveFrontMostApp(behind)))
            system_.activateIgnoringOtherApps();
        effectStarting();
        hideMain();
        showOverlays();
        virtualScene_->blackScreen(true, timer, immediately);
        hideMouseCursor();
    } else {
        env_.hid->quitBlackScreen();
        eventMonitor(false);
        system_.restoreFrontMostApp();
        virtualScene_->blackScreen(false, timer, immediately);
        virtualScene_->hide();
        system_.cancelActivation();
        system_.showMouseCursor();
        effectEnded();
    }
}

void AppDelegate::selfMarkup(UsbHid::MarkupAction action)
{
    const std::optional<platform::ForeignWindow> behind = endOtherEffects(Effect::SelfMarkup);
    switch (action) {
    case UsbHid::MarkupAction::Erase:
        virtualScene_->selfMarkupErase();
        break;
    case UsbHid::MarkupAction::On: {
        selfMarkupEnabled_ = true;
        const std::uint32_t front = system_.saveFrontMostApp(behind);
        if (front == SystemIntegration::KeynoteLike) {
            // Drawn over once it comes; over the live screen until then.
            system_.screenCapture([this] {
                if (selfMarkupEnabled_)
                    virtualScene_->sceneRefresh();
            });
        } else {
            if (SystemIntegration::overlayTakesFocus(front))
                system_.activateIgnoringOtherApps();
            system_.dropScreenContent();
        }
        effectStarting();
        hideMain();
        showOverlays();
        virtualScene_->selfMarkupOpen();
        break;
    }
    case UsbHid::MarkupAction::Off:
        endSelfMarkup();
        break;
    }
}

// Self markup ends the same way whoever ends it: the overlays go too, or
// their empty windows would go on taking every click.
void AppDelegate::endSelfMarkup()
{
    selfMarkupEnabled_ = false;
    system_.dropScreenContent();
    env_.hid->quitSelfMarkup();
    virtualScene_->selfMarkupClose();
    system_.restoreFrontMostApp();
    virtualScene_->hide();
    system_.cancelActivation();
    effectEnded();
}

void AppDelegate::setQrCode(const std::optional<UploadResponse>& result, bool immediately)
{
    if (result) {
        env_.config->setQrUrl(true, result->downloadUrl);
        env_.config->setQrPassword(true, result->securityCode);
        env_.config->setQrLogo(result->logoUrl);
        env_.config->setQrExpired(qint64(result->expired));
    }
    if (immediately)
        blackScreen(true, false, immediately);
    else
        virtualScene_->updateQrCode(false);
}

void AppDelegate::antiLossEnable(bool on)
{
    timerAntiLoss_.stop();
    if (env_.antiLossSound)
        env_.antiLossSound->stop();
    if (on && env_.config->lossPrevention())
        timerAntiLoss_.start();
}

void AppDelegate::antiLossPlay()
{
    timerAntiLoss_.stop();
    if (!env_.config->lossPrevention())
        return;
    logWrite("防丢语音播报");
    if (env_.antiLossSound)
        env_.antiLossSound->start();
}

QPointF AppDelegate::spotPosition() const
{
    const SpotPoint spot = env_.hid->spotPosition();
    return {spot.x, spot.y};
}

// The remote's motion moves the spot from the pointer, over the screens.
void AppDelegate::spotReset(QPointF pointer)
{
    std::vector<SpotRect> screens;
    QRect bounds;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        screens.push_back({double(g.x()), double(g.y()), double(g.width()), double(g.height())});
        bounds |= g;
    }
    env_.hid->spotReset({double(bounds.x()), double(bounds.y()), double(bounds.width()), double(bounds.height())},
                        std::move(screens), {pointer.x(), pointer.y()}, 1.0, mainScreenBottom());
}

// Some window systems learn where the pointer truly is only a moment after
// the overlay shows (Xwayland, when the pointer was last over a program of
// the compositor's own): the spot then moves there, with the remote's
// motion since, so that the effect is drawn at the pointer and the pointer
// never jumps to where it was believed to be.
void AppDelegate::locatePointer(QPointF believed)
{
    pointerAtOpen_ = believed;
    spotAtOpen_ = spotPosition();
    const quint64 asked = ++locateCount_;
    env_.desktop->locatePointer([self = QPointer<AppDelegate>(this), asked](QPointF pointer) {
        if (self && self->locateCount_ == asked)
            self->pointerLocated(pointer);
    });
}

void AppDelegate::pointerLocated(QPointF pointer)
{
    if (mode_ != SceneShown)
        return;
    const QPointF moved = spotPosition() - spotAtOpen_;
    if (pointer == pointerAtOpen_ && moved.isNull())
        return;
    spotReset(pointer + moved);
    const QPointF spot = spotPosition();
    virtualScene_->moveSpot(spot);
    // The moves asked while the desktop looked were not made.
    env_.desktop->warpPointer(spot);
}

// The desktop learnt only later where the pointer was (a locate that gave
// up on a busy machine): the pointer stays, the spot is drawn there, and
// moves go on from there.
void AppDelegate::pointerCorrected(QPointF pointer)
{
    if (mode_ != SceneShown || pointer == spotPosition())
        return;
    spotReset(pointer);
    virtualScene_->moveSpot(spotPosition());
}

void AppDelegate::idInfoHook()
{
    if (idInfoMonitors_[0])
        return;
    const auto f2 = [this](const platform::InputEvent& event) {
        if (virtualKeyCode(event) == kKeyF2)
            settingWindow()->showIdInfo();
    };
    idInfoMonitors_[0] = env_.monitors->addGlobalMonitor(platform::KeyDownMask, f2);
    idInfoMonitors_[1] = env_.monitors->addLocalMonitor(platform::KeyDownMask, [f2](const platform::InputEvent& event) {
        f2(event);
        return true;
    });
}

void AppDelegate::updateScale(qint64 level) { virtualScene_->updateScale(level); }
void AppDelegate::updateGray(qint64 level) { virtualScene_->updateGray(level); }
void AppDelegate::updateMagnification(qint64 factor) { virtualScene_->updateMagnification(factor); }
void AppDelegate::updateColor(const QColor& color) { virtualScene_->updateColor(color); }

void AppDelegate::updateCursor(bool show)
{
    cursorShow_ = show;
    virtualScene_->updateCursor(show);
}

// Monitors: a key ends a scene, the black screen or self markup; a click on
// an overlay ends a scene or the black screen and goes no further.
void AppDelegate::eventMonitor(bool enable)
{
    platform::EventMonitors& monitors = *env_.monitors;
    const auto onKey = [this](const platform::InputEvent& event) { keyDown(event); };
    const auto onMouse = [this](const platform::InputEvent& event) { mouseMoved(event); };
    if (enable) {
        if (!eventGlobalKeyboard_)
            eventGlobalKeyboard_ = monitors.addGlobalMonitor(platform::KeyDownMask, onKey);
        if (!eventLocalKeyboard_)
            eventLocalKeyboard_ = monitors.addLocalMonitor(platform::KeyDownMask, [this](const platform::InputEvent& e) {
                keyDown(e);
                return true;
            });
        if (!eventGlobalMouse_)
            eventGlobalMouse_ =
                monitors.addGlobalMonitor(platform::MouseMovedMask | platform::LeftMouseDraggedMask, onMouse);
        if (!eventLocalMouse_)
            eventLocalMouse_ = monitors.addLocalMonitor(platform::LeftMouseDownMask | platform::LeftMouseUpMask
                                                            | platform::MouseMovedMask | platform::LeftMouseDraggedMask,
                                                        [this](const platform::InputEvent& e) {
                                                            mouseMoved(e);
                                                            return false;
                                                        });
    } else {
        for (platform::EventMonitors::Handle* handle :
             {&eventGlobalKeyboard_, &eventLocalKeyboard_, &eventGlobalMouse_, &eventLocalMouse_}) {
            if (*handle) {
                monitors.removeMonitor(*handle);
                *handle = 0;
            }
        }
    }
}

void AppDelegate::keyDown(const platform::InputEvent& event)
{
    if (event.type != platform::InputEvent::KeyDown)
        return;
    if (mode_ == SceneShown) {
        const std::int64_t key = virtualKeyCode(event);
        // The presentation program's own keys keep working over a scene:
        // Impress's pen and pointer shortcuts with Control, the C of the
        // other kind.
        if (sceneAppType_ == SystemIntegration::Impress
            && (key == kKeyI || key == kKeyU || key == kKeyA || key == kKeyP)
            && event.modifiers.testFlag(Qt::ControlModifier))
            return;
        if (sceneAppType_ == SystemIntegration::KeynoteLike && key == kKeyC)
            return;
        logWrite("任意键退出场景");
        sceneClose();
    } else if (blackScreenEnabled_) {
        logWrite("任意键退出黑屏");
        blackScreen(false, false, false);
    } else if (selfMarkupEnabled_) {
        logWrite("任意键键退出全时标注模式");
        endSelfMarkup();
    }
}

void AppDelegate::mouseMoved(const platform::InputEvent& event)
{
    if (event.type != platform::InputEvent::LeftMouseDown)
        return;
    if (mode_ == SceneShown) {
        logWrite("鼠标点击退出场景");
        sceneClose();
    } else if (blackScreenEnabled_) {
        logWrite("鼠标点击退出黑屏");
        blackScreen(false, false, false);
    }
}

// The main windows.
void AppDelegate::displayMainUI()
{
    mode_ = SettingsShown;
    displayMain();
}

void AppDelegate::displayMain()
{
    if (blackScreenEnabled_ || selfMarkupEnabled_)
        return;
    const qint64 previous = mode_;
    sceneClose();
    const bool connected = env_.hid->isDeviceOpen();
    updateStatusItem(connected, env_.hid->isDeviceInsert());
    if (previous == Idle) {
        promptWindow()->hide();
        settingWindow()->hide();
        return;
    }
    if (connected) {
        promptWindow()->hide();
        settingWindow()->bringToFront();
        mode_ = SettingsShown;
    } else {
        settingWindow()->hide();
        promptWindow()->bringToFront();
        mode_ = PromptShown;
    }
}

// Without a status area the main window stands in for it: an effect that
// hid it gives it back once it ends, or nothing would be left to click.
void AppDelegate::effectStarting()
{
    if (!statusAreaShown_ && (mode_ == SettingsShown || mode_ == PromptShown))
        windowAfterEffect_ = true;
}

void AppDelegate::effectEnded()
{
    if (!windowAfterEffect_)
        return;
    // Later: an effect that ends because another begins hands over to it.
    QTimer::singleShot(0, this, [this] {
        if (!windowAfterEffect_ || mode_ == SceneShown || blackScreenEnabled_ || selfMarkupEnabled_)
            return;
        windowAfterEffect_ = false;
        if (statusAreaShown_ || mode_ != Idle)
            return;
        displayMainUI();
        fallbackWindow_ = mode_ == PromptShown || mode_ == SettingsShown;
    });
}

void AppDelegate::hideMain()
{
    fallbackWindow_ = false;
    if (settingWindow_)
        settingWindow_->hide();
    if (promptWindow_)
        promptWindow_->hide();
    mode_ = Idle;
}

SettingsContext AppDelegate::settingsContext()
{
    return SettingsContext{env_.hid, env_.config, this, env_.clock, env_.monitors, &hostShare_};
}

void AppDelegate::quit()
{
    logWrite("应用程序退出");
    antiLossEnable(false);
    if (env_.terminate)
        env_.terminate();
}

void AppDelegate::displaySettingWindow()
{
    // As the status menu would, but the settings even while the remote is off.
    if (blackScreenEnabled_ || selfMarkupEnabled_)
        return;
    sceneClose();
    mode_ = SettingsShown;
    fallbackWindow_ = false; // asked for: stays when a status area comes
    settingWindow()->bringToFront();
}

// The item is made also without a status area: the toolkit docks it when a
// panel's status area appears, and the main window stands in until then.
void AppDelegate::addStatusItem()
{
    statusItem_ = std::make_unique<StatusItem>();
    statusItem_->battery = [this] {
        int status = 0;
        bool low = false;
        const int level = env_.hid->getBatteryStatus(&status, &low);
        return SettingViewController::batteryText(level, status, low);
    };
    connect(statusItem_.get(), &StatusItem::displayMainUI, this, &AppDelegate::displayMainUI);
    connect(statusItem_.get(), &StatusItem::quit, this, &AppDelegate::quit);
    // A receiver announced before the item existed shows at once.
    updateStatusItem(env_.hid->isDeviceOpen(), env_.hid->isDeviceInsert());
    statusAreaShown_ = env_.statusAreaAvailable;
    if (!statusAreaShown_) {
        logWrite("桌面没有状态区，启动后显示设置窗口");
        if (env_.statusAreaProbe)
            statusAreaWatch_.start();
    }
}

void AppDelegate::checkStatusArea()
{
    if (statusAreaShown_ || !env_.statusAreaProbe || !env_.statusAreaProbe())
        return;
    statusAreaWatch_.stop();
    statusAreaShown_ = true;
    logWrite("状态区已出现，状态图标代替设置窗口");
    if (fallbackWindow_)
        hideMain();
}

void AppDelegate::updateStatusItem(bool connected, bool inserted)
{
    if (statusItem_)
        statusItem_->update(connected, inserted);
}

SettingWindowController* AppDelegate::existingSettingWindow() const { return settingWindow_; }

SettingWindowController* AppDelegate::settingWindow()
{
    if (!settingWindow_) {
        settingWindow_ = new SettingWindowController(settingsContext());
        settingWindow_->hide();
    }
    return settingWindow_;
}

FlyWindowController* AppDelegate::flyWindow() const { return flyWindow_; }
LoadingWindowController* AppDelegate::loadingWindow() const { return loadingWindow_; }

PromptWindowController* AppDelegate::promptWindow()
{
    if (!promptWindow_) {
        promptWindow_ = new PromptWindowController(settingsContext());
        promptWindow_->hide();
    }
    return promptWindow_;
}

void AppDelegate::openUrl(const QUrl& url)
{
    if (env_.openUrl)
        env_.openUrl(url);
}

// Of our windows, an overlay takes the keyboard first (the one under the
// pointer), else the battery notice.
QList<QWindow*> AppDelegate::windowsTakingFocus() const
{
    QList<QWindow*> windows;
    if (virtualScene_)
        for (SceneWindowController* controller : virtualScene_->sceneWindows())
            if (controller->window()->isVisible())
                windows.append(controller->window()->windowHandle());
    if (windows.isEmpty() && flyWindow_ && flyWindow_->isVisible())
        windows.append(flyWindow_->windowHandle());
    return windows;
}

void AppDelegate::showOverlays()
{
    virtualScene_->bringToFront();
    system_.applyActivation();
}

void AppDelegate::hideMouseCursor()
{
    const bool wanted = (mode_ == SceneShown && (scene_ == 2 || scene_ == 3)) || blackScreenEnabled_ || !cursorShow_;
    system_.hideMouseCursor(wanted);
}
