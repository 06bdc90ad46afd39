#pragma once

#include <QtGlobal>

class QUrl;

// What the settings windows ask of the application core. The core implements
// it; tests record the calls.
class SettingsHost {
public:
    virtual ~SettingsHost() = default;
    // A scene's size level changed: the overlays follow.
    virtual void updateScale(qint64 level) = 0;
    // Shows the update window, which checks for a newer version.
    virtual void upgradeApplication() = 0;
    // Rewrites the entry that starts the application at login.
    virtual void setUserLaunchAgents(bool start) = 0;
    // Opens an address in the user's browser or mail program.
    virtual void openUrl(const QUrl& url) = 0;
};
