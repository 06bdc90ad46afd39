#pragma once

#include "app/appdelegate.h"
#include "app/loadingwindowcontroller.h"
#include "config/localconfig.h"
#include "platform/desktop.h"
#include "platform/eventmonitors.h"
#include "receiver/receiverfixture.h"
#include "receiver/usbhid.h"
#include "scenes/sceneservices.h"

#include "support/fakeclock.h"
#include "support/recordingsink.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <vector>

// A desktop that records what the core asks of it.
class FakeDesktop final : public platform::Desktop {
public:
    platform::ForeignWindow activeWindow() override { return active; }
    void activateWindow(quint64 id) override { activated.append(id); }
    void focusOwnWindow(QWindow* window) override { focused.append(window); }
    void warpPointer(QPointF position) override
    {
        warps.append(position);
        pointer = position;
    }
    QPointF pointerPosition() override { return pointer; }
    void locatePointer(std::function<void(QPointF)> located) override
    {
        ++locates;
        if (locatesLater)
            pendingLocate = std::move(located);
        else
            located(pointer);
    }
    bool hidePointer() override
    {
        if (!hideWorks)
            return false;
        ++hidden;
        return true;
    }
    void showPointer() override { --hidden; }
    void captureScreen(QScreen*, std::function<void(QImage)> taken) override
    {
        ++captures;
        if (capturesLater)
            pendingCaptures.push_back(std::move(taken));
        else
            taken(capture);
    }
    void watchPointerCorrections(std::function<void(QPointF)> corrected) override { corrections = std::move(corrected); }
    QStringList missingServices() override { return missing; }
    void watchMissingServices(std::function<void(QStringList)> watcher) override
    {
        missingWatcher = watcher;
        Desktop::watchMissingServices(std::move(watcher));
    }

    platform::ForeignWindow active;
    QList<quint64> activated;
    QList<QWindow*> focused;
    QList<QPointF> warps;
    QPointF pointer{700, 450};
    bool locatesLater = false; // as on Xwayland: the answer comes when the test gives it
    std::function<void(QPointF)> pendingLocate;
    std::function<void(QPointF)> corrections; // the test tells of the pointer's true place
    int locates = 0;
    bool hideWorks = true;
    int hidden = 0; // the window system's own count
    int captures = 0;
    QImage capture;
    bool capturesLater = false; // as from a compositor: the answers come when the test gives them
    std::vector<std::function<void(QImage)>> pendingCaptures;
    QStringList missing;
    std::function<void(QStringList)> missingWatcher;
};

// Monitors that the test fires by hand.
class FakeMonitors final : public platform::EventMonitors {
public:
    Handle addGlobalMonitor(std::uint64_t mask, GlobalHandler handler) override
    {
        global[++last] = {mask, std::move(handler)};
        ++installs;
        return last;
    }
    Handle addLocalMonitor(std::uint64_t mask, LocalHandler handler) override
    {
        local[++last] = {mask, std::move(handler)};
        ++installs;
        return last;
    }
    void removeMonitor(Handle handle) override
    {
        removals += static_cast<int>(global.erase(handle) + local.erase(handle));
    }
    bool seesEveryProgram() const override { return everyProgram; }

    // Delivers an event to the global monitors that want it.
    void fireGlobal(const platform::InputEvent& event)
    {
        const auto copy = global;
        for (const auto& [h, m] : copy)
            if (m.first & (std::uint64_t{1} << event.type))
                m.second(event);
    }
    // Delivers an event to the local monitors; answers whether it went on.
    bool fireLocal(const platform::InputEvent& event)
    {
        bool passOn = true;
        const auto copy = local;
        for (const auto& [h, m] : copy)
            if (m.first & (std::uint64_t{1} << event.type))
                passOn = m.second(event) && passOn;
        return passOn;
    }
    int count() const { return static_cast<int>(global.size() + local.size()); }

    std::map<Handle, std::pair<std::uint64_t, GlobalHandler>> global;
    std::map<Handle, std::pair<std::uint64_t, LocalHandler>> local;
    Handle last = 0;
    int installs = 0;
    int removals = 0;
    bool everyProgram = true;
};

class RecordingSound final : public AlarmSound {
public:
    void start() override { ++starts; }
    void stop() override { ++stops; }
    int starts = 0;
    int stops = 0;
};

// X11 key codes of the keys the rules name.
namespace x11key {
constexpr std::uint32_t A = 38, C = 54, I = 31, P = 33, U = 30, Escape = 9, F2 = 68, Space = 65;
}

inline platform::InputEvent keyEvent(std::uint32_t code, Qt::KeyboardModifiers modifiers = {})
{
    platform::InputEvent e;
    e.type = platform::InputEvent::KeyDown;
    e.nativeKeyCode = code;
    e.modifiers = modifiers;
    return e;
}

inline platform::InputEvent mouseEvent(platform::InputEvent::Type type)
{
    platform::InputEvent e;
    e.type = type;
    return e;
}

// The application core over a receiver that the test drives, on Qt's
// offscreen platform with the real overlays and windows.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<FakeHidBus>();
        bus = owned.get();
        hid = std::make_unique<UsbHid>(std::move(owned), *config, clock);
        config->setFirstLaunch(true); // no help document in tests unless asked
        environment.hid = hid.get();
        environment.config = config.get();
        environment.desktop = &desktop;
        environment.monitors = &monitors;
        environment.clock = &clock;
        environment.timerAlarm = &timerAlarm;
        environment.antiLossSound = &antiLoss;
        environment.openUrl = [this](const QUrl& url) { opened.append(url); };
        environment.terminate = [this] { ++terminations; };
        environment.relaunch = [this] { ++relaunches; };
        environment.statusAreaAvailable = true;
        environment.pid = 4242;
        environment.executable = QStringLiteral("/opt/presenter/bin/presenter");
    }

    void TearDown() override { app.reset(); }

    // Starts the core as the application does.
    AppDelegate& launch()
    {
        app = std::make_unique<AppDelegate>(environment);
        app->system().writeLoginItem = [this](bool start, const QString&) {
            loginItems.append(start);
            return true;
        };
        app->applicationDidFinishLaunching();
        app->loadingWindow()->switchWindow(); // nothing waits for the splash
        return *app;
    }

    void send(const Plain& plain) { emit bus->inputReport(QStringLiteral("r1"), scramble(plain)); }

    void attach() { emit bus->attached(receiverInfo()); }

    // Identity and a status report: the remote is on.
    void powerOn()
    {
        send({0xA3, 0x30, 5, 0, 1, 0, 0, 0, 0});
        send({0xA5, 0, 10, 0, 0, 0, 0, 0, 0});
    }

    QTemporaryDir dir;
    FakeClock clock{QDateTime::fromSecsSinceEpoch(1765000000)};
    RecordingSink log;
    std::unique_ptr<LocalConfig> config =
        std::make_unique<LocalConfig>(LocalConfig::Environment{dir.path() + "/s", dir.path() + "/c", &clock});
    FakeHidBus* bus = nullptr;
    std::unique_ptr<UsbHid> hid;
    FakeDesktop desktop;
    FakeMonitors monitors;
    RecordingSound timerAlarm;
    RecordingSound antiLoss;
    QList<QUrl> opened;
    QList<bool> loginItems;
    int terminations = 0;
    int relaunches = 0;
    AppEnvironment environment;
    std::unique_ptr<AppDelegate> app;
};
