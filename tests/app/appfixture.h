/*
 * Provides the fixture for tests of the application core. AppTest extends LinkTest and, in SetUp,
 * fills an AppEnvironment with fakes that record what the core asks of the desktop, the input
 * monitors, the sounds and the process. launch() then builds the AppDelegate from that environment
 * and runs its start. A test may change environment or config between SetUp and launch(), because
 * the delegate is only built from them there.
 */
#pragma once

#include "app/appdelegate.h"
#include "app/loadingwindowcontroller.h"
#include "config/localconfig.h"
#include "receiver/receiverfixture.h"
#include "receiver/usbhid.h"
#include "scenes/sceneservices.h"

#include "support/fakedesktop.h"
#include "support/fakemonitors.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

// Counts start and stop calls, so a test can tell whether an alarm sounded without playing any
// audio.
class RecordingSound final : public AlarmSound {
public:
    void start() override { ++starts; }
    void stop() override { ++stops; }
    int starts = 0;
    int stops = 0;
};

// The application core over a receiver that the test drives, on Qt's
// offscreen platform with the real overlays and windows.
class AppTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        // The hid and config objects belong to the LinkTest base; the environment only points at
        // them.
        environment.hid = hid.get();
        environment.config = config.get();
        environment.desktop = &desktop;
        environment.monitors = &monitors;
        environment.clock = &clock;
        environment.timerAlarm = &timerAlarm;
        environment.antiLossSound = &antiLoss;
        // Each callback records into a counter or list that tests assert on, so no browser opens
        // and the process neither ends nor restarts.
        environment.openUrl = [this](const QUrl& url) { opened.append(url); };
        environment.terminate = [this] { ++terminations; };
        environment.relaunch = [this] { ++relaunches; };
        environment.statusAreaAvailable = true;
        // Dispatch tests put pid 4242 as the active window's owner to mean our own program is in
        // front.
        environment.pid = 4242;
        environment.executable = QStringLiteral("/opt/presenter/bin/presenter");
    }

    // Destroys the core before the fakes it points at go with the fixture.
    void TearDown() override { app.reset(); }

    // Starts the core as the application does.
    AppDelegate& launch()
    {
        app = std::make_unique<AppDelegate>(environment);
        // Replaced after construction but before the start runs, so login-item writes made while
        // starting are recorded too; the write always reports success.
        app->system().writeLoginItem = [this](bool start, const QString&) {
            loginItems.append(start);
            return true;
        };
        app->applicationDidFinishLaunching();
        // Until this runs no settings window exists, as TheTimerKeyNeedsNoSettingsWindow relies
        // on.
        app->loadingWindow()->switchWindow(); // nothing waits for the splash
        return *app;
    }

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
