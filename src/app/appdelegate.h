#pragma once

#include "app/applicationupdate.h"
#include "app/systemintegration.h"
#include "platform/eventmonitors.h"
#include "receiver/presentationtimer.h"
#include "receiver/usbhid.h"
#include "settings/settingscontext.h"
#include "settings/settingshost.h"
#include "share/localshare.h"
#include "share/uploadresponse.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class AlarmSound;
class Clock;
class FlyWindowController;
class LoadingWindowController;
class LocalConfig;
class PromptWindowController;
class UpgradeWindowController;
class Upgrader;
class QWindow;
class QScreen;
class SettingWindowController;
class StatusItem;
class VirtualScene;

// What the application core runs on. The application fills it with the real
// services; tests with their own.
struct AppEnvironment {
    UsbHid* hid = nullptr;
    LocalConfig* config = nullptr;
    platform::Desktop* desktop = nullptr;
    platform::EventMonitors* monitors = nullptr;
    const Clock* clock = nullptr;
    AlarmSound* timerAlarm = nullptr;    // the end-of-timer alarm of the black screen
    AlarmSound* antiLossSound = nullptr; // the reminder of a remote left switched off
    std::function<void(const QUrl&)> openUrl;
    std::function<void()> terminate; // asks the application to end
    std::function<void()> relaunch;  // starts one new copy of the application
    bool statusAreaAvailable = true; // at start
    // Asked again while there is none: the panel may come after us at login.
    std::function<bool()> statusAreaProbe;
    bool restrictedSession = false;  // native windows that the pointer cannot be moved over
    qint64 pid = 0;
    QString executable;
    // The update's timer, random numbers and trusted certificates; the
    // machine's when its clock is not set.
    UpdateServices update;
    QString updateCacheFolder; // the download of an update goes below it
};

// The application core: owns the display state, turns every event of the
// receiver link into what the user sees, and runs the application's life around
// it (start-up, the main windows, the monitors that let a key or a click end
// an effect, quitting).
class AppDelegate final : public QObject, public SettingsHost {
    Q_OBJECT

public:
    // What the application shows.
    enum Mode : qint64 { Idle = 0, PromptShown = 1, SettingsShown = 2, SceneShown = 3 };
    static constexpr int kSceneCheckMs = 100;
    static constexpr int kAntiLossMs = 20000;
    static constexpr int kStatusAreaWatchMs = 1000;

    explicit AppDelegate(AppEnvironment environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Life of the application.
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    void applicationDidResignActive();
    void applicationDidChangeScreenParameters();
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Another copy was started: our windows come forward, or the settings
    // window when none shows.
    void reopen();

    // The effects the remote opens and closes.
    qint64 sceneOpen(qint64 scene);
    void sceneClose();
    void sceneFrontmostCheck();
    QScreen* getScreen(QPointF point) const;
    void blackScreen(bool on, bool timer, bool immediately);
    void openScreenTimer() override { blackScreen(true, true, false); }
    void selfMarkup(UsbHid::MarkupAction action);
    void setQrCode(const std::optional<UploadResponse>& result, bool immediately) override;
    void antiLossEnable(bool on);
    void antiLossPlay();
    void spotReset(QPointF pointer);
    void idInfoHook();
    void updateScale(qint64 level) override;
    void updateGray(qint64 level) override;
    void updateMagnification(qint64 factor) override;
    void updateColor(const QColor& color) override;
    void updateCursor(bool show);

    // Windows and monitors.
    void eventMonitor(bool enable);
    void keyDown(const platform::InputEvent& event);
    void mouseMoved(const platform::InputEvent& event);
    void displayMainUI();
    void displayMain();
    void hideMain();
    void effectStarting();
    void effectEnded();
    // The settings window, also while the remote is off ("presenter -c settings").
    void displaySettingWindow();
    void quit();
    void addStatusItem();
    void updateStatusItem(bool connected, bool inserted);
    SettingWindowController* settingWindow();
    SettingWindowController* existingSettingWindow() const; // without building it
    PromptWindowController* promptWindow();
    FlyWindowController* flyWindow() const;
    LoadingWindowController* loadingWindow() const;
    StatusItem* statusItem() const { return statusItem_.get(); }
    bool hasStatusArea() const { return statusAreaShown_; }
    VirtualScene* virtualScene() const { return virtualScene_.get(); }

    // Settings host.
    void upgradeApplication() override { update_.upgradeApplication(); }
    UpgradeWindowController* upgradeWindow() { return update_.upgradeWindow(); }
    Upgrader* upgrader() { return update_.upgrader(); }
    void setUserLaunchAgents(bool start) override { system_.setUserLaunchAgents(start); }
    void openUrl(const QUrl& url) override;

    // System integration.
    SystemIntegration& system() { return system_; }
    bool autoRelaunch() const { return autoRelaunch_; }
    void setAutoRelaunch(bool value) { autoRelaunch_ = value; }

    // The display state.
    qint64 scene() const { return scene_; }
    qint64 mode() const { return mode_; }
    bool cursorShow() const { return cursorShow_; }
    bool blackScreenEnabled() const { return blackScreenEnabled_; }
    bool selfMarkupEnabled() const { return selfMarkupEnabled_; }
    std::uint32_t sceneAppType() const { return sceneAppType_; }
    bool antiLossPending() const { return timerAntiLoss_.isActive(); }
    bool monitorsInstalled() const { return eventGlobalKeyboard_ != 0; }
    bool keepsOverlaysOnTop() const { return timerScene_.isActive(); }

    // The remote's pointer, in global logical coordinates.
    QPointF spotPosition() const;
    LocalShare& hostShare() { return hostShare_; }

signals:
    // The splash has gone: the first window or the status item stands.
    void launched();

private:
    // The receiver link's events.
    void listenToReceiver();
    void receiverPlugged(bool present);
    void remotePowered(bool on);
    void identityReceived(quint32 version);
    void batteryLow();
    void spotMoved();
    void zoomStepped(int step);
    void timerKey(int action, int minutes);
    void timerExpired();

    enum class Effect { Scene, BlackScreen, SelfMarkup };
    std::optional<platform::ForeignWindow> endOtherEffects(Effect keep);
    QList<QWindow*> windowsTakingFocus() const;
    void showOverlays();
    void hideMouseCursor();
    void endSelfMarkup();
    void splashDone();
    void checkStatusArea();
    void locatePointer(QPointF believed);
    void pointerLocated(QPointF pointer);
    void pointerCorrected(QPointF pointer);
    SettingsContext settingsContext();

    AppEnvironment env_;
    SystemIntegration system_;
    LocalShare hostShare_; // a file served from this computer; outlives the windows
    PresentationTimer presentationTimer_; // what the remote's timer key starts, with or without windows

    qint64 scene_ = 0;
    qint64 mode_ = Idle;
    bool cursorShow_ = false;
    bool blackScreenEnabled_ = false;
    bool selfMarkupEnabled_ = false;
    std::uint32_t sceneAppType_ = 0;
    quint64 locateCount_ = 0;  // only the answer to the latest ask counts
    QPointF pointerAtOpen_;    // where the pointer was believed to be as the scene opened
    QPointF spotAtOpen_;       // and the spot then, before the remote's motion
    QTimer timerScene_;
    QTimer timerAntiLoss_;
    platform::EventMonitors::Handle eventGlobalKeyboard_ = 0;
    platform::EventMonitors::Handle eventLocalKeyboard_ = 0;
    platform::EventMonitors::Handle eventGlobalMouse_ = 0;
    platform::EventMonitors::Handle eventLocalMouse_ = 0;
    std::array<platform::EventMonitors::Handle, 2> idInfoMonitors_{}; // F2, global and local
    bool statusAreaShown_ = false;
    bool fallbackWindow_ = false; // a main window shown because no status area was there
    bool windowAfterEffect_ = false; // that window was hidden by an effect and comes back after it
    QTimer statusAreaWatch_;
    QTimer leaving_; // the application inactive for a while: its windows are left
    bool autoRelaunch_ = false;

    std::unique_ptr<VirtualScene> virtualScene_;
    QPointer<FlyWindowController> flyWindow_;
    QPointer<LoadingWindowController> loadingWindow_;
    QPointer<SettingWindowController> settingWindow_;
    QPointer<PromptWindowController> promptWindow_;
    ApplicationUpdate update_;
    std::unique_ptr<StatusItem> statusItem_;
};
