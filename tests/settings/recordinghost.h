#pragma once

#include "settings/settingshost.h"

#include <QColor>
#include <QList>
#include <QUrl>

// The application core as the settings pages see it, recording each call.
class RecordingHost final : public SettingsHost {
public:
    void updateScale(qint64 level) override { scales.append(level); }
    void updateGray(qint64 level) override { grays.append(level); }
    void updateMagnification(qint64 factor) override { magnifications.append(factor); }
    void updateColor(const QColor& color) override { colors.append(color); }
    void openScreenTimer() override { ++screenTimers; }
    void upgradeApplication() override { ++upgrades; }
    void setUserLaunchAgents(bool start) override { loginItems.append(start); }
    void setQrCode(const std::optional<UploadResponse>& result, bool immediately) override
    {
        qrCodes.append({result, immediately});
    }
    void openUrl(const QUrl& url) override { urls.append(url); }

    QList<qint64> scales;
    QList<qint64> grays;
    QList<qint64> magnifications;
    QList<QColor> colors;
    int screenTimers = 0;
    int upgrades = 0;
    QList<bool> loginItems;
    QList<QUrl> urls;
    struct QrCode {
        std::optional<UploadResponse> result;
        bool immediately = false;
    };
    QList<QrCode> qrCodes;
};
