#pragma once

#include "update/updateservices.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Clock;
class LocalConfig;
class UpgradeWindowController;
class Upgrader;

// The application core's side of the software update: the upgrade window,
// made on first use, and the upgrader that it starts and that reports to it.
class ApplicationUpdate {
public:
    struct Environment {
        LocalConfig* config = nullptr;
        const Clock* clock = nullptr;
        UpdateServices services; // the machine's when its clock is not set
        QString executable;
        QString cacheFolder;
        std::function<void()> relaunchAndQuit; // after an installed update
    };

    explicit ApplicationUpdate(Environment environment);
    ~ApplicationUpdate();
    ApplicationUpdate(const ApplicationUpdate&) = delete;
    ApplicationUpdate& operator=(const ApplicationUpdate&) = delete;

    // Once at start: clears what an interrupted update left behind.
    void recoverAtStart();
    // Brings the upgrade window forward; it checks each time it does.
    void upgradeApplication();
    UpgradeWindowController* upgradeWindow();
    // Null until the update window was first needed.
    UpgradeWindowController* existingUpgradeWindow() const;
    Upgrader* upgrader();

private:
    Environment env_;
    QPointer<UpgradeWindowController> upgradeWindow_;
    std::unique_ptr<Upgrader> upgrader_;
};
