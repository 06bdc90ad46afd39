/*
 * Checks LocalConfig, built by the fixture over its folders and clock. Each receiver's settings
 * live in a domain file named by the device id, and a global domain holds LastDeviceId and
 * AutoStart. The tests cover defaults that are read without being written, switching and
 * validating the device id, cached integers, setters that ignore zero, clamping of values read
 * from a file, the two custom key slots, QR settings per source with local share expiry, recovery
 * from a corrupt file, and an in-memory mode. Most checks reopen the config with makeConfig to see
 * what reached the disk.
 */
#include "localconfigfixture.h"

#include "config/settingsdomain.h"

#include "support/qtprinters.h"

#include <QDateTime>
#include <QFile>

#include <functional>

namespace {

// A file that is missing or cannot be opened reads as empty, so a contains() check on it is false.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a fresh user sees, in the domain of no receiver and in a new receiver's.
void expectFreshDefaults(LocalConfig& c)
{
    EXPECT_FALSE(c.lossPrevention());
    EXPECT_FALSE(c.cursorShow());
    EXPECT_FALSE(c.timerEnable());
    EXPECT_FALSE(c.firstLaunch());
    EXPECT_EQ(c.timerDuration(), 420);
    EXPECT_EQ(c.timerStart(), 0);
    EXPECT_EQ(c.grayLevelSpotlight(), 75);
    EXPECT_EQ(c.scaleLevelSpotlight(), 15);
    EXPECT_EQ(c.scaleLevelMagnifier(), 50);
    EXPECT_EQ(c.scaleLevelLaser(), 25);
    EXPECT_EQ(c.magnification(), 3);
    EXPECT_EQ(c.speedLevel(), 50);
    EXPECT_EQ(c.lastScene(), 0);
    EXPECT_EQ(c.enabledScenes(), 7);
    EXPECT_EQ(c.laserColor(), 0);
    EXPECT_EQ(c.qrMode(), 0);
    EXPECT_TRUE(c.qrLocalSource());
    EXPECT_EQ(c.qrLocalPath(), "");
    EXPECT_EQ(c.qrUrl(), QString());
    // With nothing set, getQrUrl reads "" for either source.
    EXPECT_EQ(c.getQrUrl(true), "");
    EXPECT_EQ(c.getQrUrl(false), "");
    EXPECT_EQ(c.qrPassword(), "");
    EXPECT_FALSE(c.qrOnlinePasswordEnabled());
    EXPECT_EQ(c.qrLogo(), "");
    EXPECT_TRUE(c.qrLogoImage().isNull());
    EXPECT_EQ(c.qrExpired(), 0);
    EXPECT_EQ(c.getShortcut(0), "None");
    EXPECT_EQ(c.getShortcut(1), "None");
    EXPECT_EQ(c.getCustomKey(0), "None");
    EXPECT_EQ(c.getCustomKey(1), "None");
    EXPECT_FALSE(c.digiLaserKeyFunc());
    EXPECT_FALSE(c.digiLaserKeyDClickFunc());
    EXPECT_EQ(c.lastUpdateTime(), 0);
    EXPECT_EQ(c.getUpDownKeyConfiguration(), 0);
}

TEST_F(LocalConfigTest, AFreshUserReadsTheDefaultsInBothDomains)
{
    auto config = makeConfig();
    // With no stored receiver, the config starts in domain "0".
    EXPECT_EQ(config->deviceId(), "0");
    EXPECT_EQ(config->deviceData().name(), "0");
    EXPECT_TRUE(config->autoStart());
    EXPECT_EQ(config->globalData().stringValue("LastDeviceId"), "0");
    {
        SCOPED_TRACE("domain 0");
        expectFreshDefaults(*config);
    }
    // A negative id within the signed 32-bit range is accepted and opens a domain that has no file
    // yet.
    config->setDeviceId(QStringLiteral("-559038737"));
    {
        SCOPED_TRACE("a new receiver's domain");
        expectFreshDefaults(*config);
    }
    // Reading defaults wrote none of them.
    EXPECT_FALSE(readFile(domainFile("0")).contains("ScaleLevelSpotlight"));
    // AutoStart reads true above, yet the global file holds no AutoStart key.
    EXPECT_FALSE(readFile(domainFile("com.orvalis.presenter")).contains("AutoStart"));
}

TEST_F(LocalConfigTest, TheDeviceSwitchMovesEverySettingToTheReceiversDomain)
{
    auto config = makeConfig();
    config->setScaleLevelSpotlight(40);
    config->setShortcut(0, QStringLiteral("Copy"));
    config->setQrUrl(true, QStringLiteral("https://share.example/a"));
    // Cleared so that only the switch's own log line is checked.
    log.clear();

    config->setDeviceId(QStringLiteral("12345"));
    EXPECT_EQ(log.lines(), QStringList{"当前配置文件：12345"});
    EXPECT_EQ(config->deviceId(), "12345");
    EXPECT_EQ(config->globalData().stringValue("LastDeviceId"), "12345");
    // Each value now comes from the new, empty domain: the spotlight scale is back to its default
    // 15, and the shortcut and local QR URL are empty.
    EXPECT_EQ(config->scaleLevelSpotlight(), 15);
    EXPECT_EQ(config->getShortcut(0), "None");
    EXPECT_EQ(config->getQrUrl(true), "");

    // The same identity again changes nothing and logs nothing.
    config->setScaleLevelSpotlight(60);
    config->setDeviceId(QStringLiteral("12345"));
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_EQ(config->scaleLevelSpotlight(), 60);

    // The earlier receiver kept its own settings.
    config->setDeviceId(QStringLiteral("0"));
    // The values set in domain 0 before the first switch, 40 and Copy, are read back from its
    // file.
    EXPECT_EQ(config->scaleLevelSpotlight(), 40);
    EXPECT_EQ(config->getShortcut(0), "Copy");

    // After a restart the receiver seen last names the domain.
    config->setDeviceId(QStringLiteral("12345"));
    // The first config is destroyed before the second is made, so the restart reads only what
    // reached the files.
    config.reset();
    auto restarted = makeConfig();
    EXPECT_EQ(restarted->deviceId(), "12345");
    // The value 60 was written to domain 12345 after the first switch.
    EXPECT_EQ(restarted->scaleLevelSpotlight(), 60);
}

TEST_F(LocalConfigTest, IdentityStringsOtherThanSigned32BitNumbersAreRefused)
{
    // Refused inputs: the empty string, letters, a decimal, a plus sign, leading zeros including
    // "-0", surrounding spaces, values one past either 32-bit bound, path text, hex and non-ASCII
    // digits.
    const char* refused[] = {"",    "abc",        "1.5",         "+5",     "007",  "-0",   " 1",
                             "1 ",  "2147483648", "-2147483649", "../etc", "1/2", "0x10", "١٢"};
    auto config = makeConfig();
    config->setDeviceId(QStringLiteral("77"));
    config->setSpeedLevel(80);
    for (const char* id : refused) {
        log.clear();
        config->setDeviceId(QString::fromUtf8(id));
        EXPECT_EQ(config->deviceId(), "77") << id;
        EXPECT_EQ(config->speedLevel(), 80) << id;
        // Each refusal logs the rejected text and leaves both the id and the domain's settings as
        // they were.
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("无效的设备标识，已忽略: ") + QString::fromUtf8(id)}) << id;
    }
    // The exact 32-bit bounds and small values are accepted and kept exactly as written.
    for (const char* id : {"-2147483648", "2147483647", "-1", "0"}) {
        config->setDeviceId(QString::fromLatin1(id));
        EXPECT_EQ(config->deviceId(), id);
    }
    // A refused "../etc" must not create a domain file outside the settings folder.
    EXPECT_FALSE(QFile::exists(dir.path() + "/etc.conf"));
}

TEST_F(LocalConfigTest, ATamperedLastDeviceIdFallsBackToDomainZero)
{
    {
        // Written before the config exists; the scope ends the SettingsDomain before makeConfig
        // reads the tampered value.
        SettingsDomain global(QStringLiteral("g"), domainFile("com.orvalis.presenter"));
        global.setValue("LastDeviceId", QStringLiteral("../../escape"));
    }
    auto config = makeConfig();
    EXPECT_EQ(config->deviceId(), "0");
    // The bad stored id is logged the same way as a refused setDeviceId.
    EXPECT_EQ(log.lines(), QStringList{"无效的设备标识，已忽略: ../../escape"});
}

TEST_F(LocalConfigTest, CachedIntegersReadTheStoreOnlyWhileZero)
{
    auto config = makeConfig();
    SettingsDomain& store = config->deviceData();

    // Caching 0 makes the next read go to the store.
    config->setLastScene(0);
    store.setValue("LastScene", 2); // changed behind the cache's back
    // While the cached value is 0, the getter reads the store and keeps what it finds.
    EXPECT_EQ(config->lastScene(), 2);
    store.setValue("LastScene", 3);
    EXPECT_EQ(config->lastScene(), 2) << "a non-zero value is answered from memory";

    // Zero is also a valid laser colour, so while it stays 0, every read goes back to the store.
    config->setLaserColor(0);
    EXPECT_EQ(config->laserColor(), 0);
    store.setValue("LaserColor", 200);
    EXPECT_EQ(config->laserColor(), 200);
}

TEST_F(LocalConfigTest, SomeSettersIgnoreZero)
{
    struct Case {
        const char* name;
        std::function<void(LocalConfig&, qint64)> set;
        std::function<qint64(LocalConfig&)> get;
        bool zeroKeepsStored;
        // TimerDuration overrides this with 600, because the default value would exceed the
        // 255-minute cap.
        qint64 value = 1700000000; // within the setting's range
    };
    const Case cases[] = {
        {"TimerStart", &LocalConfig::setTimerStart, &LocalConfig::timerStart, true},
        {"TimerDuration", &LocalConfig::setTimerDuration, &LocalConfig::timerDuration, true, 600},
        {"LastUpdateTime", &LocalConfig::setLastUpdateTime, &LocalConfig::lastUpdateTime, true},
        {"QrExpired", &LocalConfig::setQrExpired, &LocalConfig::qrExpired, false},
        {"SpeedLevel", &LocalConfig::setSpeedLevel, &LocalConfig::speedLevel, false},
    };
    auto config = makeConfig();
    for (const Case& c : cases) {
        // Sets a non-zero value and then 0. Where zero is ignored, the first value survives both
        // in memory and on disk.
        c.set(*config, c.value);
        c.set(*config, 0);
        EXPECT_EQ(c.get(*config), c.zeroKeepsStored ? c.value : 0) << c.name;
        // A fresh instance shows whether the zero reached the file.
        auto restarted = makeConfig();
        EXPECT_EQ(c.get(*restarted), c.zeroKeepsStored ? c.value : 0) << c.name << " after a restart";
    }
}

// The receiver's status report carries the timer's minutes in one byte.
TEST_F(LocalConfigTest, ATimerLengthSetIsKeptWithinWhatTheReceiverCanBeTold)
{
    const struct {
        const char* name;
        qint64 seconds;
        qint64 kept;
    } cases[] = {
        {"255 minutes", 255 * 60, 255 * 60},
        {"256 minutes", 256 * 60, 255 * 60},
        {"999 minutes", 999 * 60, 255 * 60},
    };
    for (const auto& c : cases) {
        auto config = makeConfig();
        config->setTimerDuration(c.seconds);
        EXPECT_EQ(config->timerDuration(), c.kept) << c.name;
        // The clamped value, not the requested one, is what gets stored.
        EXPECT_EQ(makeConfig()->timerDuration(), c.kept) << c.name << " after a restart";
    }
}

TEST_F(LocalConfigTest, NumbersFromTheFileStayInTheirRangeAndUnreadableBoolsReadTheirDefault)
{
    using Getter = std::function<qint64(LocalConfig&)>;
    constexpr qint64 kLastSecond = 253402300799; // 9999-12-31 23:59:59 UTC
    struct Case {
        const char* key;
        const char* stored;
        Getter get;
        qint64 expected;
        bool global = false;
    };
    // Taken together, the cases give these ranges. TimerDuration is kept within 60 to 15300
    // seconds. The scale, gray and speed levels stay within 0 to 100, magnification within 2 to 5
    // and laser colour within 0 to 299. Infinity reads the gray level's default of 75, while NaN
    // reads laser colour 0.
    const Case cases[] = {
        // Times: before 1970 or past year 9999 would overflow the arithmetic.
        {"TimerStart", "-9223372036854775808", &LocalConfig::timerStart, 0},
        {"TimerStart", "1e300", &LocalConfig::timerStart, kLastSecond},
        {"QrExpired", "-9223372036854775808", &LocalConfig::qrExpired, 0},
        {"LastUpdateTime", "99999999999999999999", &LocalConfig::lastUpdateTime, kLastSecond},
        {"TimerDuration", "-5", &LocalConfig::timerDuration, 60},
        // The receiver is told the minutes in one byte.
        {"TimerDuration", "9223372036854775807", &LocalConfig::timerDuration, 255 * 60},
        {"TimerDuration", "15300", &LocalConfig::timerDuration, 255 * 60},
        {"TimerDuration", "15360", &LocalConfig::timerDuration, 255 * 60},
        {"TimerDuration", "59940", &LocalConfig::timerDuration, 255 * 60},
        // Levels and factors are clamped.
        {"ScaleLevelMagnifier", "1e9", &LocalConfig::scaleLevelMagnifier, 100},
        {"ScaleLevelSpotlight", "-3", &LocalConfig::scaleLevelSpotlight, 0},
        {"ScaleLevelLaser", "101", &LocalConfig::scaleLevelLaser, 100},
        {"GrayLevelSpotlight", "250", &LocalConfig::grayLevelSpotlight, 100},
        {"GrayLevelSpotlight", "inf", &LocalConfig::grayLevelSpotlight, 75},
        {"SpeedLevel", "-1", &LocalConfig::speedLevel, 0},
        {"SpeedLevel", "300", &LocalConfig::speedLevel, 100},
        {"Maginification", "1e9", &LocalConfig::magnification, 5},
        {"Maginification", "0", &LocalConfig::magnification, 2},
        {"LaserColor", "-7", &LocalConfig::laserColor, 0},
        {"LaserColor", "1000", &LocalConfig::laserColor, 299},
        {"LaserColor", "nan", &LocalConfig::laserColor, 0},
        // Choices outside their few values read the default.
        {"LastScene", "99", &LocalConfig::lastScene, 0},
        {"LastScene", "-1", &LocalConfig::lastScene, 0},
        {"EnableScenes", "99", &LocalConfig::enabledScenes, 7},
        {"EnableScenes", "-1", &LocalConfig::enabledScenes, 7},
        {"UpDownKeyFunc", "259", [](LocalConfig& c) { return qint64{c.getUpDownKeyConfiguration()}; }, 0},
        {"QrMode", "5", [](LocalConfig& c) { return c.qrMode(); }, 0},
        // A bool that reads as neither gives its default.
        {"AutoStart", "maybe", [](LocalConfig& c) { return qint64{c.autoStart()}; }, 1, true},
        {"AutoStart", "no", [](LocalConfig& c) { return qint64{c.autoStart()}; }, 0, true},
        {"QrLocalSource", "maybe", [](LocalConfig& c) { return qint64{c.qrLocalSource()}; }, 1},
        {"QrLocalSource", "0", [](LocalConfig& c) { return qint64{c.qrLocalSource()}; }, 0},
        {"LossPrevention", "2", [](LocalConfig& c) { return qint64{c.lossPrevention()}; }, 1},
    };
    QDir().mkpath(settingsFolder());
    for (const Case& c : cases) {
        // Global keys live in the global domain file, and all the others in domain 0.
        const QString file = domainFile(c.global ? "com.orvalis.presenter" : "0");
        // Both files are removed first, so a key from an earlier case cannot leak into this one.
        QFile::remove(domainFile("com.orvalis.presenter"));
        QFile::remove(domainFile("0"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // A single ini line under [General], in the same form the file would store the key.
        out.write(QByteArray("[General]\n") + c.key + '=' + c.stored + '\n');
        // Qt keeps a file's settings across instances while its size and time
        // stay the same: "250" then "inf" within one clock tick would read the
        // earlier case.
        out.flush();
        // Adding the case's index to a fixed base gives each case its own modification time.
        out.setFileTime(QDateTime::fromSecsSinceEpoch(1'000'000'000 + (&c - cases)), QFileDevice::FileModificationTime);
        out.close();
        auto config = makeConfig();
        EXPECT_EQ(c.get(*config), c.expected) << c.key << '=' << c.stored;
    }
}

TEST_F(LocalConfigTest, SmallRules)
{
    auto config = makeConfig();
    config->setCursorShow(true);
    EXPECT_FALSE(config->cursorShow());
    EXPECT_TRUE(config->deviceData().boolValue("CursorShow"));

    // Only the low byte is kept, so 0x1203 reads as 0x03.
    config->setUpDownKeyConfiguration(0x1203);
    EXPECT_EQ(config->getUpDownKeyConfiguration(), 0x03);

    config->setMagnification(5);
    // A new instance reads the value back from the file.
    EXPECT_EQ(makeConfig()->magnification(), 5);

    config->setQrLocalPath(QStringLiteral("/home/user/slides.pdf"));
    EXPECT_EQ(makeConfig()->qrLocalPath(), "/home/user/slides.pdf");
    config->setQrLocalPath(QString());
    EXPECT_EQ(config->qrLocalPath(), "");
    // Setting an empty path removes the key instead of storing an empty value.
    EXPECT_FALSE(readFile(domainFile("0")).contains("QrLocalPath"));

    config->setAutoStart(false);
    EXPECT_FALSE(makeConfig()->autoStart());
}

TEST_F(LocalConfigTest, CustomKeySlotsTakeIndexZeroAndOneOnly)
{
    struct Case {
        qint32 index;
        bool valid;
    };
    // Only slots 0 and 1 are valid. Indexes -1, 2 and the largest int read back as an empty
    // string, not "None".
    const Case cases[] = {{-1, false}, {0, true}, {1, true}, {2, false}, {INT32_MAX, false}};
    auto config = makeConfig();
    for (const Case& c : cases) {
        config->setShortcut(c.index, QStringLiteral("VolumeUp"));
        config->setCustomKey(c.index, QStringLiteral("⌘C"));
        EXPECT_EQ(config->getShortcut(c.index), c.valid ? "VolumeUp" : "") << c.index;
        EXPECT_EQ(config->getCustomKey(c.index), c.valid ? "⌘C" : "") << c.index;
        auto restarted = makeConfig();
        EXPECT_EQ(restarted->getShortcut(c.index), c.valid ? "VolumeUp" : "") << c.index;
    }
    // The file shows which indexes were written: valid slots appear under Shortcut and Customkey,
    // and invalid ones not at all.
    const QByteArray stored = readFile(domainFile("0"));
    EXPECT_TRUE(stored.contains("Shortcut0=VolumeUp"));
    EXPECT_TRUE(stored.contains("Customkey1="));
    EXPECT_FALSE(stored.contains("Shortcut2"));
    EXPECT_FALSE(stored.contains("Shortcut-1"));
}

TEST_F(LocalConfigTest, QrKeysFollowTheCurrentSource)
{
    auto config = makeConfig();
    config->setQrUrl(true, QStringLiteral("https://share.example/local"));
    config->setQrUrl(false, QStringLiteral("https://slides.example/online"));
    config->setQrPassword(true, QStringLiteral("1234"));
    config->setQrPassword(false, QStringLiteral("online-pw"));

    // The local source is current by default, so its URL and password show.
    EXPECT_EQ(config->qrUrl(), "https://share.example/local");
    EXPECT_EQ(config->qrPassword(), "1234");

    config->setQrLocalSource(false);
    EXPECT_EQ(config->qrUrl(), "https://slides.example/online");
    EXPECT_EQ(config->qrPassword(), "") << "the online password is shown only when enabled";
    config->setQrOnlinePasswordEnabled(true);
    EXPECT_EQ(config->qrPassword(), "online-pw");

    // Without a source argument, the URL goes to the current source, which here is the online one.
    config->setQrUrl(QStringLiteral("https://slides.example/other"));
    EXPECT_EQ(config->getQrUrl(false), "https://slides.example/other");
    EXPECT_EQ(config->getQrUrl(true), "https://share.example/local");
    // A null URL clears the online source's URL.
    config->setQrUrl(QString());
    EXPECT_EQ(config->getQrUrl(false), "");
}

TEST_F(LocalConfigTest, AnExpiredLocalShareIsClearedOnEveryCheck)
{
    struct Case {
        const char* name;
        qint64 expiresFromNow; // seconds; 0 and below are absolute values
        bool absolute;
        bool expired;
    };
    // An expiry of 0 or below means never. A positive expiry counts as expired only once it is
    // strictly earlier than now, so "exactly now" is not expired.
    const Case cases[] = {
        {"never (0)", 0, true, false},     {"never (negative)", -5, true, false},
        {"in the future", 100, false, false}, {"exactly now", 0, false, false},
        {"a second ago", -1, false, true},  {"long ago", -86400 * 30, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folders, so files from a previous case cannot affect it.
        QTemporaryDir caseDir;
        auto config = std::make_unique<LocalConfig>(LocalConfig::Environment{
            caseDir.path() + "/settings", caseDir.path() + "/cache", &clock});
        config->setQrUrl(true, QStringLiteral("https://share.example/f"));
        config->setQrPassword(true, QStringLiteral("9876"));
        config->deviceData().setValue("QrLogo", QStringLiteral("https://share.example/logo.png"));
        QDir().mkpath(caseDir.path() + "/cache");
        // An empty file at the logo path lets the test see the expiry check delete it.
        QFile logo(config->qrLogoFilePath());
        ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
        logo.close();
        // Absolute cases store the value as it is; the others are offset from the fixture clock's
        // now().
        config->setQrExpired(c.absolute ? c.expiresFromNow : now() + c.expiresFromNow);

        EXPECT_EQ(config->getQrUrl(true), c.expired ? "" : "https://share.example/f");
        EXPECT_EQ(config->getQrPassword(true), c.expired ? "" : "9876");
        // An expired check clears the local URL, the password, the logo key and the logo file.
        EXPECT_EQ(config->qrExpiredCheck(), c.expired);
        EXPECT_EQ(config->qrPassword(), c.expired ? "" : "9876");
        EXPECT_EQ(config->qrLogo(), c.expired ? "" : "https://share.example/logo.png");
        EXPECT_EQ(QFile::exists(config->qrLogoFilePath()), !c.expired);
        EXPECT_EQ(config->deviceData().stringValue("QrLocalUrl"), c.expired ? "" : "https://share.example/f");
        EXPECT_EQ(config->deviceData().stringValue("QrLocalPassword"), c.expired ? "" : "9876");
        // The expiry stays, so the check fires again.
        EXPECT_EQ(config->qrExpiredCheck(), c.expired);
        EXPECT_EQ(config->qrExpired() != 0, c.expiresFromNow != 0 || !c.absolute);

        // The online source never expires.
        config->setQrLocalSource(false);
        config->setQrUrl(false, QStringLiteral("https://slides.example/x"));
        // With the online source current, the check is false whatever expiry is stored.
        EXPECT_FALSE(config->qrExpiredCheck());
        EXPECT_EQ(config->qrUrl(), "https://slides.example/x");
    }
}

TEST_F(LocalConfigTest, ACorruptDeviceFileReadsDefaultsAndIsLoggedOnce)
{
    QDir().mkpath(settingsFolder());
    QFile file(domainFile("0"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The explicit length of 8 keeps the bytes that follow the leading NULs, where a C string
    // would end.
    file.write(QByteArray("\x00\x00junk\xff[", 8));
    file.close();

    auto config = makeConfig();
    EXPECT_EQ(config->scaleLevelSpotlight(), 15);
    config->setScaleLevelSpotlight(33);
    // Writing to the corrupt domain replaces it with a readable file, so a fresh instance reads 33
    // and logs nothing more.
    EXPECT_EQ(makeConfig()->scaleLevelSpotlight(), 33);
    EXPECT_EQ(log.lines(), QStringList{"配置文件已损坏，使用默认设置: " + domainFile("0")});
}

} // namespace

namespace {

TEST(LocalConfigInMemory, KeepsItsValuesAndWritesNoFile)
{
    QTemporaryDir dir;
    FakeClock clock{QDateTime::fromSecsSinceEpoch(1765000000)};
    // The fourth Environment field turns on in-memory mode, so the folders inside the temporary
    // dir are never created.
    LocalConfig config({dir.path() + "/s", dir.path() + "/c", &clock, true});
    config.setSpeedLevel(77);
    config.setShortcut(0, QStringLiteral("Copy"));
    config.setDeviceId(QStringLiteral("12345"));
    config.setSpeedLevel(33);
    EXPECT_EQ(config.speedLevel(), 33);
    // Switching to a new receiver still starts from the defaults.
    EXPECT_EQ(config.getShortcut(0), QStringLiteral("None")) << "a new receiver starts from the defaults";
    config.setDeviceId(QStringLiteral("0"));
    // The shortcut Copy, set in domain 0 before the switch, is gone on the way back.
    EXPECT_EQ(config.getShortcut(0), QStringLiteral("None")) << "nothing was kept on the disk to come back to";
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/s"));
}

} // namespace
