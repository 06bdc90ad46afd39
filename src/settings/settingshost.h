#pragma once

#include "share/uploadresponse.h"

#include <QtGlobal>

#include <optional>

class QColor;
class QUrl;

// What the settings windows ask of the application core. The core implements
// it; tests record the calls.
class SettingsHost {
public:
    virtual ~SettingsHost() = default;
    // An effect's setting changed: the overlays follow.
    virtual void updateScale(qint64 level) = 0;
    virtual void updateGray(qint64 level) = 0;
    virtual void updateMagnification(qint64 factor) = 0;
    virtual void updateColor(const QColor& color) = 0;
    // Opens the black screen with the presentation timer.
    virtual void openScreenTimer() = 0;
    // Shows the update window, which checks for a newer version.
    virtual void upgradeApplication() = 0;
    // Rewrites the entry that starts the application at login.
    virtual void setUserLaunchAgents(bool start) = 0;
    // A share answer (or none) for the local source; then the black screen
    // rebuilds its QR code, or, when immediately, opens with it at once.
    virtual void setQrCode(const std::optional<UploadResponse>& result, bool immediately) = 0;
    // Opens an address in the user's browser or mail program.
    virtual void openUrl(const QUrl& url) = 0;
};
