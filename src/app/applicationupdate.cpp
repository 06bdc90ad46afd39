/*
 * Owns the upgrade window and the upgrader, and makes each of them the first time it is asked for.
 * The upgrader's prompt reaches the window through upgradeWindow(), and the window's upgrade
 * request reaches the upgrader through upgrader(). Either can therefore be made first, and it
 * makes the other on its first call. The destructor drops the upgrader before it deletes the
 * window.
 */
#include "app/applicationupdate.h"

#include "appinfo.h"
#include "config/localconfig.h"
#include "settings/upgradewindowcontroller.h"
#include "update/upgrader.h"

ApplicationUpdate::ApplicationUpdate(Environment environment) : env_(std::move(environment)) {}

ApplicationUpdate::~ApplicationUpdate()
{
    // The upgrader reports to the window: it goes first.
    upgrader_.reset();
    // Because upgradeWindow_ is a QPointer, a window already destroyed elsewhere reads as null
    // here, and deleting null does nothing.
    delete upgradeWindow_;
}

void ApplicationUpdate::recoverAtStart() { Upgrader::recoverAtStart(env_.executable, env_.cacheFolder); }

Upgrader* ApplicationUpdate::upgrader()
{
    if (!upgrader_) {
        Upgrader::Environment update;
        update.config = env_.config;
        // If the given services have a clock set, they are used as given. Otherwise the system
        // services are built on env_.clock, which must then be non-null.
        update.services = env_.services.clock ? env_.services : UpdateServices::system(*env_.clock);
        // An empty certificate list falls back to the certificates in the local config.
        if (update.services.caCertificates.isEmpty())
            update.services.caCertificates = env_.config->updateCaCertificates();
        update.executable = env_.executable;
        update.cacheFolder = env_.cacheFolder;
        update.runningVersion = QLatin1String(appinfo::kVersionText);
        update.prompt = [this](const QString& text) { upgradeWindow()->updatePrompt(text); };
        update.relaunchAndQuit = env_.relaunchAndQuit;
        upgrader_ = std::make_unique<Upgrader>(std::move(update));
    }
    return upgrader_.get();
}

UpgradeWindowController* ApplicationUpdate::existingUpgradeWindow() const { return upgradeWindow_; }

UpgradeWindowController* ApplicationUpdate::upgradeWindow()
{
    if (!upgradeWindow_) {
        upgradeWindow_ = new UpgradeWindowController;
        upgradeWindow_->upgradeRequest = [this] { upgrader()->upgradeRequest(); };
        // Made hidden; upgradeApplication() is what brings it forward.
        upgradeWindow_->hide();
    }
    return upgradeWindow_;
}

void ApplicationUpdate::upgradeApplication() { upgradeWindow()->bringToFront(); }
