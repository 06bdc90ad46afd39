#include "app/demosession.h"

#include "app/appdelegate.h"
#include "base/clock.h"
#include "config/localconfig.h"
#include "config/settingsdomain.h"
#include "receiver/demohidbus.h"
#include "receiver/usbhid.h"

#include <QDir>

DemoSession::DemoSession(double speed) : folder_(QDir::tempPath() + QStringLiteral("/presenter-demo-XXXXXX"))
{
    LocalConfig::Environment environment{folder_.filePath(QStringLiteral("settings")),
                                         folder_.filePath(QStringLiteral("cache")), &Clock::system()};
    // Without a temporary folder the settings stay in memory: never the user's.
    environment.inMemory = !folder_.isValid();
    config_ = std::make_unique<LocalConfig>(environment);
    prepare(*config_);
    auto bus = std::make_unique<DemoHidBus>(speed);
    bus->holdOpening(); // until the application's first window shows
    bus_ = bus.get();
    hid_ = std::make_unique<UsbHid>(std::move(bus), *config_, Clock::system());
}

DemoSession::~DemoSession() = default;

void DemoSession::attach(AppDelegate& app, std::function<bool()> statusArea)
{
    // The login item is the user's, whatever the demonstration's settings say.
    app.system().writeLoginItem = nullptr;
    direct(*bus_, app, std::move(statusArea));
}

void DemoSession::prepare(LocalConfig& config)
{
    // The built-in receiver's own settings domain.
    config.setDeviceId(QString::number(DemoHidBus::kIdentity));
    config.setFirstLaunch(true); // no guide over the demonstration
    config.setQrMode(0);
    config.setQrLocalSource(false);
    config.setQrUrl(config.makerSite());
    // The built-in receiver's identity is made up: the share service is not
    // asked what it shares.
    config.globalData().setValue(QStringLiteral("ShareServiceUrl"), QString());
}

void DemoSession::direct(DemoHidBus& bus, AppDelegate& app, std::function<bool()> statusArea)
{
    QObject::connect(&app, &AppDelegate::launched, &bus, &DemoHidBus::beginOpening);
    QObject::connect(&bus, &DemoHidBus::cue, &app, [&app, statusArea = std::move(statusArea)](DemoHidBus::Cue what) {
        switch (what) {
        case DemoHidBus::Cue::ScreenTimer:
            app.openScreenTimer();
            break;
        case DemoHidBus::Cue::EndBlackScreen:
            // A black screen that the presenter has ended stays ended.
            if (app.blackScreenEnabled())
                app.blackScreen(false, false, false);
            break;
        case DemoHidBus::Cue::RoundDone:
            // Without a status area the settings window is the way in; the
            // effects hid it, so it comes back between rounds.
            if (!statusArea() && app.mode() == AppDelegate::Idle && !app.blackScreenEnabled()
                && !app.selfMarkupEnabled())
                app.displayMainUI();
            break;
        }
    });
}
