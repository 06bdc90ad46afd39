/*
 * Keeps the application's settings in two settings domains. One is global and named by the app
 * identifier; the other belongs to one receiver, is named by its device id, and is replaced when
 * another receiver is selected. Reads of some device values go through in-memory caches: integers,
 * key slots, share address, password and logo. setDefault empties these caches and registers the
 * device defaults and ranges again each time the device domain is replaced. The QR share state
 * comes from the stored local or online values, or from a host share held only in memory. An
 * expired local share is wiped when it is read.
 */
#include "config/localconfig.h"

#include "appinfo.h"
#include "base/clock.h"
#include "config/functionlist.h"
#include "config/qrlogocache.h"
#include "config/settingsdomain.h"
#include "diag/logwrite.h"
#include "platform/paths.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace {

// These keys are used by several methods. Which domain each key lives in follows from where it is
// registered below.
const QString kAutoStart = QStringLiteral("AutoStart");
const QString kLastDeviceId = QStringLiteral("LastDeviceId");
const QString kQrLocalSource = QStringLiteral("QrLocalSource");
const QString kQrHostSource = QStringLiteral("QrHostSource");
const QString kQrHostPath = QStringLiteral("QrHostPath");
const QString kHostShareInterface = QStringLiteral("HostShareInterface");
const QString kHostSharePort = QStringLiteral("HostSharePort");
const QString kHostShareMaxConnections = QStringLiteral("HostShareMaxConnections");
const QString kHostShareTimeLimitMinutes = QStringLiteral("HostShareTimeLimitMinutes");
const QString kQrLocalPath = QStringLiteral("QrLocalPath");
const QString kQrLogo = QStringLiteral("QrLogo");
const QString kQrOnlinePasswordEnabled = QStringLiteral("QrOnlinePasswordEnabled");
const QString kQrMode = QStringLiteral("QrMode");
const QString kUpdateServerRoot = QStringLiteral("UpdateServerRoot");
const QString kMakerName = QStringLiteral("MakerName");
const QString kMakerAddress = QStringLiteral("MakerAddress");
const QString kMakerSite = QStringLiteral("MakerSite");
const QString kMakerDownloadPage = QStringLiteral("MakerDownloadPage");
const QString kMakerMail = QStringLiteral("MakerMail");
const QString kCollectUrl = QStringLiteral("CollectServiceUrl");
const QString kCollectKey = QStringLiteral("CollectKey");
const QString kShareServiceUrl = QStringLiteral("ShareServiceUrl");
const QString kShareKey = QStringLiteral("ShareKey");
const QString kShareCaCertificates = QStringLiteral("ShareCaCertificates");
const QString kUpdateCaCertificates = QStringLiteral("UpdateCaCertificates");

// Indexed by LocalConfig::CachedInteger.
const std::array<QString, 14> kCachedKeys = {
    QStringLiteral("TimerDuration"), QStringLiteral("TimerStart"), QStringLiteral("QrExpired"),
    QStringLiteral("GrayLevelSpotlight"), QStringLiteral("ScaleLevelSpotlight"),
    QStringLiteral("ScaleLevelMagnifier"), QStringLiteral("ScaleLevelLaser"), QStringLiteral("SpeedLevel"),
    QStringLiteral("LastScene"), QStringLiteral("EnableScenes"), QStringLiteral("LaserColor"),
    QStringLiteral("Maginification"), QStringLiteral("LastUpdateTime"), QStringLiteral("UpDownKeyFunc"),
};


// Built once: a receiver that reports a new identity registers them again.
const QVariantMap& deviceDefaults()
{
    // FirstLaunch is read back with boolValue, so its default of 0 reads as false. Keys with no
    // entry here, such as QrLocalUrl, QrOnlineUrl and QrLogo, have no default, and the string
    // readers below test for a null result on them.
    static const QVariantMap defaults{
        {QStringLiteral("LossPrevention"), false},
        {QStringLiteral("CursorShow"), true},
        {QStringLiteral("TimerEnable"), false},
        {QStringLiteral("FirstLaunch"), 0},
        {QStringLiteral("TimerDuration"), 420},
        {QStringLiteral("TimerStart"), 0},
        {QStringLiteral("GrayLevelSpotlight"), 75},
        {QStringLiteral("ScaleLevelSpotlight"), 15},
        {QStringLiteral("ScaleLevelMagnifier"), 50},
        {QStringLiteral("ScaleLevelLaser"), 25},
        {QStringLiteral("Maginification"), 3.0},
        {QStringLiteral("SpeedLevel"), 50},
        {QStringLiteral("LastScene"), 0},
        {QStringLiteral("EnableScenes"), 7},
        {kQrMode, 0},
        // Sharing a local file through the share service is the common case.
        {kQrLocalSource, true},
        {kQrHostSource, false},
        {kQrHostPath, QStringLiteral("")},
        {kQrLocalPath, QStringLiteral("")},
        {QStringLiteral("QrLocalPassword"), QStringLiteral("")},
        {QStringLiteral("QrOnlinePassword"), QStringLiteral("")},
        {kQrOnlinePasswordEnabled, false},
        {QStringLiteral("Shortcut0"), QStringLiteral("None")},
        {QStringLiteral("Shortcut1"), QStringLiteral("None")},
        {QStringLiteral("Customkey0"), QStringLiteral("None")},
        {QStringLiteral("Customkey1"), QStringLiteral("None")},
        {QStringLiteral("DigiLaserKeyFunc"), false},
        {QStringLiteral("DigiLaserKeyDClickFunc"), false},
        {QStringLiteral("UpDownKeyFunc"), 0},
    };
    return defaults;
}

// What a number read from a device file may be; beyond it a measure is
// clamped and a choice reads its default. Times run from 1970 to the last
// second of year 9999, so that no difference of two of them overflows.
const QHash<QString, SettingsDomain::Range>& deviceRanges()
{
    using Range = SettingsDomain::Range;
    constexpr qint64 kLastSecond = 253402300799; // 9999-12-31 23:59:59 UTC
    // Measures are clamped into their range. The four choices marked UseDefault read their default
    // instead. A TimerDuration range of 60 to 255*60 = 15300 admits the default of 420.
    static const QHash<QString, Range> ranges{
        {QStringLiteral("TimerDuration"), {60, 255 * 60}}, // the receiver is told the minutes in one byte
        {QStringLiteral("TimerStart"), {0, kLastSecond}},
        {QStringLiteral("QrExpired"), {0, kLastSecond}},     // 0: never
        {QStringLiteral("LastUpdateTime"), {0, kLastSecond}},
        {QStringLiteral("GrayLevelSpotlight"), {0, 100}},
        {QStringLiteral("ScaleLevelSpotlight"), {0, 100}},
        {QStringLiteral("ScaleLevelMagnifier"), {0, 100}},
        {QStringLiteral("ScaleLevelLaser"), {0, 100}},
        {QStringLiteral("Maginification"), {2, 5}},
        {QStringLiteral("SpeedLevel"), {0, 100}},
        {QStringLiteral("LaserColor"), {0, 299}}, // the colour wheel
        {QStringLiteral("LastScene"), {0, 3, Range::UseDefault}},
        {QStringLiteral("EnableScenes"), {0, 7, Range::UseDefault}},
        {kQrMode, {0, 2, Range::UseDefault}},
        {QStringLiteral("UpDownKeyFunc"), {0, 3, Range::UseDefault}},
    };
    return ranges;
}

// A null string from a domain read means nothing is stored. orEmpty gives an empty string instead,
// so what it returns is never null.
QString orEmpty(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// Every slot method checks this before it indexes shortcuts_ or customKeys_.
bool validSlot(qint32 index) { return index == 0 || index == 1; }

} // namespace

// The shared instance stores to the platform's settings and cache folders and reads the time from
// the system clock.
LocalConfig& LocalConfig::instance()
{
    // A function-local static is created once, under the compiler's lock.
    static LocalConfig config(Environment{platform::settingsFolder(), platform::appCacheFolder(), &Clock::system()});
    return config;
}

// The order matters: the global domain must exist before the last device id can be read from it,
// and the device domain must exist before setDefault registers defaults on it.
LocalConfig::LocalConfig(const Environment& environment, QObject* parent)
    : QObject(parent), environment_(environment), logoCache_(new QrLogoCache(environment.cacheFolder, this))
{
    // Logo image changes in the cache are re-emitted as this object's own signal.
    connect(logoCache_, &QrLogoCache::imageChanged, this, &LocalConfig::qrLogoImageChanged);
    Q_ASSERT(environment_.clock);
    // An in-memory environment creates no folder, and domainFile then returns a null path.
    if (!environment_.inMemory)
        QDir().mkpath(environment_.settingsFolder);
    globalData_ = std::make_unique<SettingsDomain>(QLatin1String(appinfo::kIdentifier),
                                                   domainFile(QLatin1String(appinfo::kIdentifier)));
    // The second map bounds the values read: a port from 0 to 65535, 1 to 256 connections, and a
    // time limit of 1 to 24*60 = 1440 minutes.
    globalData_->registerDefaults({
        {kAutoStart, true},
        {kLastDeviceId, QStringLiteral("0")},
        {kUpdateServerRoot, QLatin1String(appinfo::kUpdateRoot)},
        {kMakerName, QString::fromUtf8(appinfo::kMakerName)},
        {kMakerAddress, QString::fromUtf8(appinfo::kMakerAddress)},
        {kMakerSite, QLatin1String(appinfo::kMakerSite)},
        {kMakerDownloadPage, QLatin1String(appinfo::kMakerDownload)},
        {kMakerMail, QLatin1String(appinfo::kMakerMail)},
        {kCollectUrl, QLatin1String(appinfo::kCollectUrl)},
        {kCollectKey, QLatin1String(appinfo::kCollectKey)},
        {kShareServiceUrl, QLatin1String(appinfo::kShareUrl)},
        {kShareKey, QLatin1String(appinfo::kShareKey)},
        {kShareCaCertificates, QString()},
        {kUpdateCaCertificates, QString()},
        {kHostShareInterface, QString()},
        {kHostSharePort, 0},
        {kHostShareMaxConnections, 16},
        {kHostShareTimeLimitMinutes, 240},
    }, {
        {kHostSharePort, {0, 65535}},
        {kHostShareMaxConnections, {1, 256}},
        {kHostShareTimeLimitMinutes, {1, 24 * 60}},
    });

    // A stored id that fails validation is logged and replaced by "0", the same value as the
    // registered default.
    deviceId_ = globalData_->stringValue(kLastDeviceId);
    if (!isValidDeviceId(deviceId_)) {
        logWrite("无效的设备标识，已忽略: %@", deviceId_);
        deviceId_ = QStringLiteral("0");
    }
    deviceData_ = std::make_unique<SettingsDomain>(deviceId_, domainFile(deviceId_));
    setDefault();
}

LocalConfig::~LocalConfig() = default;

QString LocalConfig::domainFile(const QString& domain) const
{
    return environment_.inMemory ? QString() : platform::settingsFile(environment_.settingsFolder, domain);
}

bool LocalConfig::isValidDeviceId(const QString& id)
{
    // Only the plain decimal form of an int passes, because the number printed back must equal the
    // text. For example, "42" and "-3" pass, while "007", "+5", "" and values beyond int range
    // fail.
    bool ok = false;
    const int number = id.toInt(&ok);
    return ok && QString::number(number) == id;
}

void LocalConfig::setDeviceId(const QString& id)
{
    // Selecting the current id again keeps the caches as they are. An invalid id is logged and
    // changes nothing.
    if (id == deviceId_)
        return;
    if (!isValidDeviceId(id)) {
        logWrite("无效的设备标识，已忽略: %@", id);
        return;
    }
    // The id is saved as LastDeviceId before the switch, so the next start opens this receiver's
    // domain.
    globalData_->setValue(kLastDeviceId, id);
    logWrite("当前配置文件：%@", id);
    deviceId_ = id;
    // The old domain is released here, and setDefault empties the caches, so no value of the
    // previous receiver is served from memory.
    deviceData_ = std::make_unique<SettingsDomain>(id, domainFile(id));
    setDefault();
}

void LocalConfig::setDefault()
{
    // A zero marks an integer as not yet read, and an empty string marks a key slot as not yet
    // read. Each value is therefore loaded from the new domain on its next request. qrLocalPath_
    // goes back to null for the same reason.
    cached_.fill(0);
    for (QString& s : shortcuts_)
        s.clear();
    for (QString& s : customKeys_)
        s.clear();
    dropQrCache();
    qrLocalPath_ = QString();
    deviceData_->registerDefaults(deviceDefaults(), deviceRanges());
}

// Plain settings.

QString LocalConfig::updateServerRoot() const { return globalData_->stringValue(kUpdateServerRoot); }
QString LocalConfig::makerName() const { return globalData_->stringValue(kMakerName); }
QString LocalConfig::makerAddress() const { return globalData_->stringValue(kMakerAddress); }
QString LocalConfig::makerSite() const { return globalData_->stringValue(kMakerSite); }
QString LocalConfig::makerDownloadPage() const { return globalData_->stringValue(kMakerDownloadPage); }
QString LocalConfig::makerMail() const { return globalData_->stringValue(kMakerMail); }
QString LocalConfig::collectServiceUrl() const { return globalData_->stringValue(kCollectUrl); }
QByteArray LocalConfig::collectKey() const { return globalData_->stringValue(kCollectKey).toUtf8(); }
QString LocalConfig::shareServiceUrl() const { return globalData_->stringValue(kShareServiceUrl); }
QByteArray LocalConfig::shareKey() const { return globalData_->stringValue(kShareKey).toUtf8(); }
QString LocalConfig::shareCaCertificates() const { return globalData_->stringValue(kShareCaCertificates); }
QString LocalConfig::updateCaCertificates() const { return globalData_->stringValue(kUpdateCaCertificates); }

LocalConfig::HostShareSettings LocalConfig::hostShareSettings() const
{
    HostShareSettings settings;
    // An interface's name as the kernel allows it, else the default route's.
    static const QRegularExpression kInterface(QStringLiteral("^[A-Za-z0-9._-]{1,15}$"));
    const QString name = globalData_->stringValue(kHostShareInterface);
    // A name that does not match, including the empty default, leaves interfaceName as
    // HostShareSettings initialises it.
    if (kInterface.match(name).hasMatch())
        settings.interfaceName = name;
    settings.port = quint16(globalData_->integerValue(kHostSharePort));
    settings.maxConnections = int(globalData_->integerValue(kHostShareMaxConnections));
    settings.timeLimitMinutes = int(globalData_->integerValue(kHostShareTimeLimitMinutes));
    return settings;
}

bool LocalConfig::autoStart() const { return globalData_->boolValue(kAutoStart); }
void LocalConfig::setAutoStart(bool value) { globalData_->setValue(kAutoStart, value); }
// Per-device flags read and write the device domain, so they follow the selected receiver.
bool LocalConfig::lossPrevention() const { return deviceData_->boolValue(QStringLiteral("LossPrevention")); }
void LocalConfig::setLossPrevention(bool value) { deviceData_->setValue(QStringLiteral("LossPrevention"), value); }
bool LocalConfig::timerEnable() const { return deviceData_->boolValue(QStringLiteral("TimerEnable")); }
void LocalConfig::setTimerEnable(bool value) { deviceData_->setValue(QStringLiteral("TimerEnable"), value); }
bool LocalConfig::firstLaunch() const { return deviceData_->boolValue(QStringLiteral("FirstLaunch")); }
void LocalConfig::setFirstLaunch(bool value) { deviceData_->setValue(QStringLiteral("FirstLaunch"), value); }
bool LocalConfig::qrOnlinePasswordEnabled() const { return deviceData_->boolValue(kQrOnlinePasswordEnabled); }
void LocalConfig::setQrOnlinePasswordEnabled(bool value) { deviceData_->setValue(kQrOnlinePasswordEnabled, value); }
bool LocalConfig::digiLaserKeyFunc() const { return deviceData_->boolValue(QStringLiteral("DigiLaserKeyFunc")); }
void LocalConfig::setDigiLaserKeyFunc(bool value) { deviceData_->setValue(QStringLiteral("DigiLaserKeyFunc"), value); }
bool LocalConfig::digiLaserKeyDClickFunc() const
{
    return deviceData_->boolValue(QStringLiteral("DigiLaserKeyDClickFunc"));
}
void LocalConfig::setDigiLaserKeyDClickFunc(bool value)
{
    deviceData_->setValue(QStringLiteral("DigiLaserKeyDClickFunc"), value);
}
bool LocalConfig::qrLocalSource() const { return deviceData_->boolValue(kQrLocalSource); }

void LocalConfig::setQrLocalSource(bool value)
{
    // The cached URL, password and logo belong to the source being left, so they are dropped
    // before the switch.
    dropQrCache();
    deviceData_->setValue(kQrLocalSource, value);
}

void LocalConfig::setCursorShow(bool value) { deviceData_->setValue(QStringLiteral("CursorShow"), value); }

bool LocalConfig::qrHostSource() const { return deviceData_->boolValue(kQrHostSource); }
void LocalConfig::setQrHostSource(bool value) { deviceData_->setValue(kQrHostSource, value); }

QString LocalConfig::qrHostPath() const { return orEmpty(deviceData_->stringValue(kQrHostPath)); }
void LocalConfig::setQrHostPath(const QString& path) { deviceData_->setValue(kQrHostPath, orEmpty(path)); }

void LocalConfig::setHostShare(const QString& url, const QString& password)
{
    // The host share's address and password are kept only in memory and never written to a domain.
    // An empty URL also clears the password.
    hostShareUrl_ = orEmpty(url);
    hostSharePassword_ = url.isEmpty() ? QStringLiteral("") : orEmpty(password);
}

qint64 LocalConfig::qrMode() const { return deviceData_->integerValue(kQrMode); }
void LocalConfig::setQrMode(qint64 value) { deviceData_->setValue(kQrMode, value); }

// Cached integers.

qint64 LocalConfig::cachedInteger(CachedInteger slot)
{
    // A cached 0 counts as not loaded. A value stored as 0 is therefore read from the domain again
    // on every call, while a stored 2 is read only once.
    if (cached_[slot] == 0)
        cached_[slot] = deviceData_->integerValue(kCachedKeys[slot]);
    return cached_[slot];
}

void LocalConfig::setCachedInteger(CachedInteger slot, qint64 value)
{
    cached_[slot] = value;
    deviceData_->setValue(kCachedKeys[slot], value);
}

void LocalConfig::setCachedIntegerKeepingZero(CachedInteger slot, qint64 value)
{
    // A zero is not written. It only empties the cache, so the next read returns the value the
    // domain holds.
    if (value == 0)
        cached_[slot] = 0;
    else
        setCachedInteger(slot, value);
}

qint64 LocalConfig::timerDuration() { return cachedInteger(TimerDuration); }
void LocalConfig::setTimerDuration(qint64 value)
{
    // Kept within what a read of the file gives, so that the length in memory
    // is one the receiver can be told.
    if (value != 0) {
        // For example, 30 becomes 60 and 20000 becomes 15300. A value of 0 skips the clamp and is
        // passed on unchanged.
        const SettingsDomain::Range range = deviceRanges().value(kCachedKeys[TimerDuration]);
        value = std::clamp(value, range.minimum, range.maximum);
    }
    setCachedIntegerKeepingZero(TimerDuration, value);
}
qint64 LocalConfig::timerStart() { return cachedInteger(TimerStart); }
void LocalConfig::setTimerStart(qint64 value) { setCachedIntegerKeepingZero(TimerStart, value); }
qint64 LocalConfig::qrExpired() { return cachedInteger(QrExpired); }
void LocalConfig::setQrExpired(qint64 value) { setCachedInteger(QrExpired, value); }
qint64 LocalConfig::grayLevelSpotlight() { return cachedInteger(GrayLevelSpotlight); }
void LocalConfig::setGrayLevelSpotlight(qint64 value) { setCachedInteger(GrayLevelSpotlight, value); }
qint64 LocalConfig::scaleLevelSpotlight() { return cachedInteger(ScaleLevelSpotlight); }
void LocalConfig::setScaleLevelSpotlight(qint64 value) { setCachedInteger(ScaleLevelSpotlight, value); }
qint64 LocalConfig::scaleLevelMagnifier() { return cachedInteger(ScaleLevelMagnifier); }
void LocalConfig::setScaleLevelMagnifier(qint64 value) { setCachedInteger(ScaleLevelMagnifier, value); }
qint64 LocalConfig::scaleLevelLaser() { return cachedInteger(ScaleLevelLaser); }
void LocalConfig::setScaleLevelLaser(qint64 value) { setCachedInteger(ScaleLevelLaser, value); }
qint64 LocalConfig::speedLevel() { return cachedInteger(SpeedLevel); }
void LocalConfig::setSpeedLevel(qint64 value) { setCachedInteger(SpeedLevel, value); }
qint64 LocalConfig::lastScene() { return cachedInteger(LastScene); }
void LocalConfig::setLastScene(qint64 value) { setCachedInteger(LastScene, value); }
qint64 LocalConfig::enabledScenes() { return cachedInteger(EnableScenesMask); }
void LocalConfig::setEnabledScenes(qint64 value) { setCachedInteger(EnableScenesMask, value); }
qint64 LocalConfig::laserColor() { return cachedInteger(LaserColor); }
void LocalConfig::setLaserColor(qint64 value) { setCachedInteger(LaserColor, value); }
qint64 LocalConfig::magnification() { return cachedInteger(Magnification); }
void LocalConfig::setMagnification(qint64 value) { setCachedInteger(Magnification, value); }
qint64 LocalConfig::lastUpdateTime() { return cachedInteger(LastUpdateTime); }
void LocalConfig::setLastUpdateTime(qint64 value) { setCachedIntegerKeepingZero(LastUpdateTime, value); }
// Only the low byte is kept, so a stored 3 gives 3.
quint8 LocalConfig::getUpDownKeyConfiguration() { return static_cast<quint8>(cachedInteger(UpDownKeyFunc) & 0xFF); }
void LocalConfig::setUpDownKeyConfiguration(qint64 value) { setCachedInteger(UpDownKeyFunc, value); }

// Share state.

QString LocalConfig::urlKey(bool local) const
{
    // Local and online shares keep separate URL and password keys. Neither URL key has a
    // registered default.
    return local ? QStringLiteral("QrLocalUrl") : QStringLiteral("QrOnlineUrl");
}

QString LocalConfig::passwordKey(bool local) const
{
    return local ? QStringLiteral("QrLocalPassword") : QStringLiteral("QrOnlinePassword");
}

void LocalConfig::dropQrCache()
{
    // These are set to null strings. After this, qrUrl and qrPassword return null when nothing is
    // stored, and qrLogo reads the domain again.
    qrUrl_ = QString();
    qrPassword_ = QString();
    qrLogo_ = QString();
    logoCache_->drop();
}

// An expiry of 0 or less means never; otherwise it has passed once it lies
// before the current second.
bool LocalConfig::localShareExpired()
{
    const qint64 expired = qrExpired();
    // For example, an expiry of 1000 has passed once the clock reads 1001, but not while it reads
    // 1000.
    return expired > 0 && expired < environment_.clock->secondsSinceEpoch();
}

QString LocalConfig::getQrUrl(bool local)
{
    // An expired local share reads as empty without touching the stored values. qrExpiredCheck is
    // what erases them.
    if (local && localShareExpired())
        return QStringLiteral("");
    return orEmpty(deviceData_->stringValue(urlKey(local)));
}

void LocalConfig::setQrUrl(bool local, const QString& url) { deviceData_->setValue(urlKey(local), orEmpty(url)); }

QString LocalConfig::qrUrl()
{
    // When the host share is the source, the in-memory host address is returned and the stored
    // URLs are not consulted.
    if (qrHostSource())
        return hostShareUrl_;
    const QString stored = deviceData_->stringValue(urlKey(qrLocalSource()));
    // With nothing stored, the previous qrUrl_ is returned, which is null after dropQrCache.
    if (!stored.isNull())
        qrUrl_ = stored;
    return qrUrl_;
}

void LocalConfig::setQrUrl(const QString& url)
{
    qrUrl_ = orEmpty(url);
    // The URL is stored under the key of whichever source, local or online, is current.
    deviceData_->setValue(urlKey(qrLocalSource()), qrUrl_);
}

QString LocalConfig::getQrPassword(bool local)
{
    if (local && localShareExpired())
        return QStringLiteral("");
    return orEmpty(deviceData_->stringValue(passwordKey(local)));
}

void LocalConfig::setQrPassword(bool local, const QString& password)
{
    deviceData_->setValue(passwordKey(local), orEmpty(password));
}

QString LocalConfig::qrPassword()
{
    if (qrHostSource())
        return hostSharePassword_;
    // An expired local share is erased first, so its old password is not returned.
    qrExpiredCheck();
    const bool local = qrLocalSource();
    // For the online source, a password is returned only when the online password is enabled;
    // otherwise the result is an empty string.
    if (!local && !qrOnlinePasswordEnabled())
        return QStringLiteral("");
    const QString stored = deviceData_->stringValue(passwordKey(local));
    if (!stored.isNull())
        qrPassword_ = stored;
    return qrPassword_;
}

void LocalConfig::setQrPassword(const QString& password)
{
    qrPassword_ = orEmpty(password);
    deviceData_->setValue(passwordKey(qrLocalSource()), qrPassword_);
}

QString LocalConfig::qrLocalPath()
{
    // qrLocalPath_ stays null until setQrLocalPath runs, so until then the stored path is read on
    // each call.
    if (!qrLocalPath_.isNull())
        return qrLocalPath_;
    return orEmpty(deviceData_->stringValue(kQrLocalPath));
}

void LocalConfig::setQrLocalPath(const QString& path)
{
    // A null path caches an empty string and removes the entry, so later reads of the domain fall
    // back to the registered empty default.
    if (path.isNull()) {
        qrLocalPath_ = QStringLiteral("");
        deviceData_->remove(kQrLocalPath);
    } else {
        qrLocalPath_ = path;
        deviceData_->setValue(kQrLocalPath, path);
    }
}

bool LocalConfig::qrExpiredCheck()
{
    // Only a local source whose expiry has passed is wiped. Each call while it stays expired
    // writes the empty values again and returns true.
    if (!qrLocalSource() || !localShareExpired())
        return false;
    // Empty strings are stored rather than removed, so they replace the old values in the domain.
    setQrUrl(QStringLiteral(""));
    setQrLogo(QStringLiteral(""));
    setQrPassword(QStringLiteral(""));
    logoCache_->drop();
    return true;
}

// Logo.

QString LocalConfig::qrLogoFilePath() const { return logoCache_->filePath(); }

QString LocalConfig::qrLogo()
{
    qrExpiredCheck();
    // An empty cached logo counts as not loaded. With nothing stored, it stays as it was.
    if (qrLogo_.isEmpty()) {
        const QString stored = deviceData_->stringValue(kQrLogo);
        if (!stored.isNull())
            qrLogo_ = stored;
    }
    return qrLogo_;
}

void LocalConfig::setQrLogo(const QString& address)
{
    const QString logo = orEmpty(address);
    // The old address is read before the new one is stored, so the cache can be told whether the
    // address changed.
    const QString previous = deviceData_->stringValue(kQrLogo);
    qrLogo_ = logo;
    deviceData_->setValue(kQrLogo, logo);
    logoCache_->setAddress(logo, logo != previous);
}

QImage LocalConfig::qrLogoImage()
{
    if (qrHostSource())
        return {}; // the service's logo belongs to its own shares
    const QString logo = qrLogo();
    // An empty logo, or a share found expired by this check, gives no image. Otherwise the cache
    // supplies the image for the address.
    if (logo.isEmpty() || qrExpiredCheck())
        return {};
    return logoCache_->image(logo);
}

// Custom key slots.

QString LocalConfig::getShortcut(qint32 index)
{
    if (!validSlot(index))
        return QStringLiteral("");
    QString& slot = shortcuts_[static_cast<std::size_t>(index)];
    // An empty slot is reloaded from the domain, so a slot whose stored value is empty is reloaded
    // on every call.
    if (slot.isEmpty())
        slot = orEmpty(deviceData_->stringValue(QStringLiteral("Shortcut%1").arg(index)));
    return slot;
}

void LocalConfig::setShortcut(qint32 index, const QString& shortcut)
{
    if (!validSlot(index))
        return;
    // The description text is stored as given, without parsing. HotKey parses it when the
    // Customized entry is built.
    shortcuts_[static_cast<std::size_t>(index)] = shortcut;
    deviceData_->setValue(QStringLiteral("Shortcut%1").arg(index), shortcut);
}

QString LocalConfig::getCustomKey(qint32 index)
{
    if (!validSlot(index))
        return QStringLiteral("");
    QString& slot = customKeys_[static_cast<std::size_t>(index)];
    if (slot.isEmpty())
        slot = orEmpty(deviceData_->stringValue(QStringLiteral("Customkey%1").arg(index)));
    return slot;
}

void LocalConfig::setCustomKey(qint32 index, const QString& customKey)
{
    if (!validSlot(index))
        return;
    customKeys_[static_cast<std::size_t>(index)] = customKey;
    deviceData_->setValue(QStringLiteral("Customkey%1").arg(index), customKey);
}

// Key assignments.

QList<HotKey> LocalConfig::getPredefineHotKeys(std::uint32_t version) const { return functionList(version); }

std::optional<QList<HotKey>> LocalConfig::getHotKeys(std::int32_t index, std::uint32_t version)
{
    if (!validSlot(index))
        return std::nullopt;
    // The list holds the receiver's predefined functions, then Customized carrying this slot's
    // stored combination, then None.
    QList<HotKey> list = getPredefineHotKeys(version);
    list.append(HotKey(QStringLiteral("Customized"), getCustomKey(index)));
    list.append(HotKey(QStringLiteral("None"), 0, 0, 255));
    return list;
}

std::optional<HotKey> LocalConfig::hotKeyNamed(std::int32_t index, std::uint32_t version, const QString& name)
{
    if (!validSlot(index))
        return std::nullopt;
    const QList<HotKey> functions = functionList(version); // shared, not copied
    // Predefined names are matched first, then Customized, built from the slot's description, and
    // None. Any other name, or a slot other than 0 or 1, gives nullopt.
    for (const HotKey& function : functions)
        if (function.Name() == name)
            return function;
    if (name == QLatin1String("Customized"))
        return HotKey(name, getCustomKey(index));
    if (name == QLatin1String("None"))
        return HotKey(name, 0, 0, 255);
    return std::nullopt;
}
