#pragma once

#include "config/hotkey.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class Clock;
class QrLogoCache;
class SettingsDomain;

// The process-wide settings object. Settings live in two domains: a global
// one (start at login, the receiver seen last) and one per receiver identity
// that holds everything else, so that each receiver keeps its own keys,
// levels, timer and share state.
//
// Some integer getters answer from a cache and read the store only while the
// cached value is 0; a few setters ignore 0. Callers rely on these rules.
// A number read from a file is kept within the range its setting allows.
class LocalConfig : public QObject {
    Q_OBJECT

public:
    struct Environment {
        QString settingsFolder; // where the domain files live
        QString cacheFolder;    // the application's own cache folder ("qrLogo.tiff")
        const Clock* clock = nullptr;
        bool inMemory = false;  // no files at all (fuzzing)
    };

    static LocalConfig& instance();

    // A settings object of its own, for tests and tools.
    explicit LocalConfig(const Environment& environment, QObject* parent = nullptr);
    ~LocalConfig() override;

    // Identity strings are signed 32-bit decimal numbers, as the receiver link
    // writes them; they name a settings file, so nothing else is accepted.
    static bool isValidDeviceId(const QString& id);

    void setDeviceId(const QString& id);
    QString deviceId() const { return deviceId_; }
    void setDefault();
    SettingsDomain& deviceData() { return *deviceData_; }
    SettingsDomain& globalData() { return *globalData_; }

    // The maker's details and the service addresses: settings of the global
    // domain whose defaults come from the build.
    QString updateServerRoot() const; // ends in "/"
    QString makerName() const;
    QString makerAddress() const;
    QString makerSite() const;
    QString makerDownloadPage() const;
    QString makerMail() const;
    QString collectServiceUrl() const; // ends in "/public/collect/"
    QByteArray collectKey() const;     // signs the reports
    QString shareServiceUrl() const;   // https, ends in "/uld/"
    QByteArray shareKey() const;       // signs the share requests
    // A PEM file of certificates trusted besides the system's, for a share
    // service with a private certificate authority; empty for none.
    QString shareCaCertificates() const;
    QString updateCaCertificates() const; // the same for the update server

    // Sharing a file from this computer on the local network.
    struct HostShareSettings {
        QString interfaceName; // whose address the share has; empty: the default route's
        quint16 port = 0;      // 0: any free one
        int maxConnections = 16;
        int timeLimitMinutes = 240;
    };
    HostShareSettings hostShareSettings() const;

    bool autoStart() const;
    void setAutoStart(bool value);
    bool lossPrevention() const;
    void setLossPrevention(bool value);
    bool timerEnable() const;
    void setTimerEnable(bool value);
    bool firstLaunch() const;
    void setFirstLaunch(bool value);
    bool qrOnlinePasswordEnabled() const;
    void setQrOnlinePasswordEnabled(bool value);
    bool digiLaserKeyFunc() const;
    void setDigiLaserKeyFunc(bool value);
    bool digiLaserKeyDClickFunc() const;
    void setDigiLaserKeyDClickFunc(bool value);
    bool qrLocalSource() const;
    void setQrLocalSource(bool value);
    // The third source: a file this computer serves on the local network.
    // While it is current, the QR code leads to that share's address.
    bool qrHostSource() const;
    void setQrHostSource(bool value);
    // This computer's share while it is on (its address and password);
    // never stored: a share ends with the application.
    void setHostShare(const QString& url, const QString& password);
    // The file chosen for it, kept for the next time.
    QString qrHostPath() const;
    void setQrHostPath(const QString& path);
    QString hostShareUrl() const { return hostShareUrl_; }
    // The application's own cache folder (the share's snapshot goes below it).
    QString cacheFolder() const { return environment_.cacheFolder; }

    // The pointer stays hidden over the overlays whatever was stored.
    bool cursorShow() const { return false; }
    void setCursorShow(bool value);

    qint64 timerDuration();
    void setTimerDuration(qint64 value); // 0 keeps the stored value
    qint64 timerStart();
    void setTimerStart(qint64 value); // 0 keeps the stored value
    qint64 qrExpired();
    void setQrExpired(qint64 value);
    qint64 grayLevelSpotlight();
    void setGrayLevelSpotlight(qint64 value);
    qint64 scaleLevelSpotlight();
    void setScaleLevelSpotlight(qint64 value);
    qint64 scaleLevelMagnifier();
    void setScaleLevelMagnifier(qint64 value);
    qint64 scaleLevelLaser();
    void setScaleLevelLaser(qint64 value);
    qint64 speedLevel();
    void setSpeedLevel(qint64 value);
    qint64 lastScene();
    void setLastScene(qint64 value);
    qint64 enabledScenes();
    void setEnabledScenes(qint64 value);
    qint64 laserColor();
    void setLaserColor(qint64 value);
    qint64 magnification();
    void setMagnification(qint64 value);
    qint64 qrMode() const;
    void setQrMode(qint64 value);
    qint64 lastUpdateTime();
    void setLastUpdateTime(qint64 value); // 0 keeps the stored value
    quint8 getUpDownKeyConfiguration();
    void setUpDownKeyConfiguration(qint64 value);

    // Share state. "Local" is the uploaded file, otherwise an online address;
    // the operations without a source argument use the current source.
    QString getQrUrl(bool local);
    void setQrUrl(bool local, const QString& url);
    QString qrUrl();
    void setQrUrl(const QString& url);
    QString getQrPassword(bool local);
    void setQrPassword(bool local, const QString& password);
    QString qrPassword();
    void setQrPassword(const QString& password);
    QString qrLocalPath();
    void setQrLocalPath(const QString& path); // a null string removes it
    bool qrExpiredCheck();

    // The logo in the middle of the QR code. Setting an address downloads the
    // image in the background; qrLogoImageChanged() tells when it arrived.
    QString qrLogo();
    void setQrLogo(const QString& address);
    QImage qrLogoImage(); // a null image when there is none (yet)
    QString qrLogoFilePath() const;

    // Custom keys 0 and 1; other indexes read empty and store nothing.
    QString getShortcut(qint32 index);
    void setShortcut(qint32 index, const QString& shortcut);
    QString getCustomKey(qint32 index);
    void setCustomKey(qint32 index, const QString& customKey);

    // Key assignments of the two custom keys (their wire form is the
    // receiver link's KeyAssignment). version: firmware version << 8 | product type.
    QList<HotKey> getPredefineHotKeys(std::uint32_t version) const;
    // The choices of custom key 0 or 1: the functions, "Customized", "None".
    std::optional<QList<HotKey>> getHotKeys(std::int32_t index, std::uint32_t version);
    // The choice of getHotKeys named name, found without building the list.
    std::optional<HotKey> hotKeyNamed(std::int32_t index, std::uint32_t version, const QString& name);

signals:
    void qrLogoImageChanged();

private:
    enum CachedInteger {
        TimerDuration, TimerStart, QrExpired, GrayLevelSpotlight, ScaleLevelSpotlight,
        ScaleLevelMagnifier, ScaleLevelLaser, SpeedLevel, LastScene, EnableScenesMask,
        LaserColor, Magnification, LastUpdateTime, UpDownKeyFunc, CachedIntegerCount
    };

    QString domainFile(const QString& domain) const;
    qint64 cachedInteger(CachedInteger slot);
    void setCachedInteger(CachedInteger slot, qint64 value);
    void setCachedIntegerKeepingZero(CachedInteger slot, qint64 value);
    bool localShareExpired();
    QString urlKey(bool local) const;
    QString passwordKey(bool local) const;
    void dropQrCache();

    const Environment environment_;
    std::unique_ptr<SettingsDomain> globalData_;
    std::unique_ptr<SettingsDomain> deviceData_;
    QString deviceId_;

    std::array<qint64, CachedIntegerCount> cached_{};
    std::array<QString, 2> shortcuts_;
    std::array<QString, 2> customKeys_;
    QString qrUrl_;
    QString qrPassword_;
    QString hostShareUrl_;
    QString hostSharePassword_;
    QString qrLogo_;
    QString qrLocalPath_;
    QrLogoCache* logoCache_;
};
