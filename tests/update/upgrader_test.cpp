// An update from end to end against an HTTPS server on 127.0.0.1: the check,
// the manifest, the download, the package's checks and the install into a
// portable application folder, with the window's text at each stage.
#include "update/upgrader.h"

#include "base/localizer.h"
#include "config/localconfig.h"
#include "update/portablemanifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fakeservices.h"
#include "support/fakeclock.h"
#include "support/qtprinters.h"
#include "support/recordingsink.h"
#include "support/wait.h"
#include "tarball.h"
#include "testfiles.h"

namespace {

// Version the upgrader is told is running; a manifest announcing this same version means there is
// no update.
const QString kRunning = QStringLiteral("1.9.35.1");

using testfiles::readAll;

// Every file the tests create is readable and writable by its owner; extra adds bits such as
// ExeOwner for the program script.
bool write(const QString& path, const QByteArray& data, QFile::Permissions extra = {})
{
    return testfiles::write(path, data, QFile::ReadOwner | QFile::WriteOwner | extra);
}

// Expected window texts come from localizedString with the key and source text the upgrader is
// expected to use.
QString prompt(const char* key, const char* text) { return localizedString(key, text); }

// Fixture for a whole update: a local HTTPS server answering from routes, a portable application
// folder under a temporary home, a configuration, and an Upgrader whose window texts and
// relaunches are recorded.
class UpdateFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        // Paths not in routes answer 404 with an empty body.
        server.setAnswer([this](const HttpsRecorder::Request& request) {
            return routes.value(request.path, HttpsRecorder::Answer{404, {}});
        });
        // The installed folder starts as version v1, with an executable script and a version file
        // that later checks read back.
        ASSERT_TRUE(write(installed + QStringLiteral("/bin/presenter"), "#!/bin/sh\necho v1\n", QFile::ExeOwner));
        ASSERT_TRUE(write(installed + QStringLiteral("/share/version.txt"), "v1"));
        // Writes the folder's list of contents; an empty return means it was written.
        ASSERT_EQ(PortableManifest::write(installed), QString()); // as the portable archive left it
        useServer(server.url(QStringLiteral("/")).toString());
    }
    // Points the configuration at another update server and rebuilds config and upgrader so both
    // use it.
    void useServer(const QString& root)
    {
        // The upgrader is destroyed first because it holds the raw pointer from config.get();
        // resetting config first would leave it dangling.
        upgrader.reset();
        config.reset();
        {
            // The QSettings object is scoped so it is destroyed, and its value written out, before
            // LocalConfig reads the same folder.
            QSettings global(dir.filePath(QStringLiteral("s/com.orvalis.presenter.conf")), QSettings::NativeFormat);
            global.setValue(QStringLiteral("UpdateServerRoot"), root);
        }
        config = std::make_unique<LocalConfig>(
            LocalConfig::Environment{dir.filePath(QStringLiteral("s")), dir.filePath(QStringLiteral("c")), &clock});
        build(executable);
    }
    // Creates an upgrader as if the given program were the one running, so tests can vary the
    // install location.
    void build(const QString& program)
    {
        Upgrader::Environment environment;
        environment.config = config.get();
        // The 3 gives retry delays of 3 % 5 plus 5, 20 and 45: the 8, 23 and 48 seconds expected
        // in the server-error test.
        environment.services = schedule.services(clock, 3);
        environment.executable = program;
        environment.cacheFolder = dir.filePath(QStringLiteral("cache"));
        environment.runningVersion = kRunning;
        // Every window text is appended, so tests can check both the last text and the whole
        // sequence.
        environment.prompt = [this](const QString& text) { prompts.append(text); };
        // Relaunching only counts; the test process keeps running.
        environment.relaunchAndQuit = [this] { ++relaunches; };
        upgrader = std::make_unique<Upgrader>(std::move(environment));
    }
    // A manifest announcing version with the package's real size and MD5
    // unless told otherwise.
    void publish(const QString& version, const QByteArray& package, const QString& url = QStringLiteral("/pkg/new.tar.gz"),
                 qint64 size = -1, QString md5 = {})
    {
        // -1 means the package's real size and a null md5 its real hash; other values make the
        // manifest disagree with the package.
        if (size < 0)
            size = package.size();
        if (md5.isNull())
            md5 = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex());
        QByteArray xml = "<?xml version=\"1.0\"?><xml><version>" + version.toUtf8() + "</version>";
        // Without a url element the package is served at the default path the download falls back
        // to.
        if (!url.isEmpty())
            xml += "<url>" + server.url(url).toString().toUtf8() + "</url>";
        xml += "<size>" + QByteArray::number(size) + "</size><md5>" + md5.toLatin1() + "</md5></xml>";
        routes.insert("/kv/linux/version.xml", {200, xml});
        routes.insert(url.isEmpty() ? QByteArray("/kv/linux/Orvalis_Linux.tar.gz") : url.toUtf8(), {200, package});
    }
    bool settled(const QString& last, int timeoutMs = 8000)
    {
        // Waits, 8 seconds by default, until the window shows the expected last text and no
        // install is running.
        return waitUntil([&] { return !prompts.isEmpty() && prompts.last() == last && !upgrader->installing(); }, timeoutMs);
    }
    QStringList paths() const
    {
        QStringList out;
        // Paths come in request order, so tests check both which files were fetched and in what
        // order.
        for (const auto& request : server.requests())
            out.append(QString::fromUtf8(request.path));
        return out;
    }
    void oldFolderIsIntact()
    {
        EXPECT_EQ(readAll(installed + QStringLiteral("/share/version.txt")), "v1");
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("home/apps"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList{QStringLiteral("Presenter")});
    }

    QTemporaryDir dir;
    FakeClock clock{QDateTime::fromSecsSinceEpoch(1765000000)};
    FakeSchedule schedule;
    HttpsRecorder server;
    QHash<QByteArray, HttpsRecorder::Answer> routes;
    QString installed = dir.filePath(QStringLiteral("home/apps/Presenter"));
    QString executable = installed + QStringLiteral("/bin/presenter");
    std::unique_ptr<LocalConfig> config;
    std::unique_ptr<Upgrader> upgrader;
    QStringList prompts;
    int relaunches = 0;
    RecordingSink log;
};

TEST_F(UpdateFlow, TheSameVersionIsTheLatest)
{
    // The package body is never requested when the versions match.
    publish(kRunning, "unused");
    upgrader->upgradeRequest();
    ASSERT_TRUE(settled(prompt("PromptLast", "软件版本已经时最新的了")));
    EXPECT_EQ(prompts.first(), prompt("PromptUpgradeInfo", "正在获取最新程序信息，请稍候！"));
    EXPECT_EQ(paths(), QStringList{QStringLiteral("/kv/linux/version.xml")});
    EXPECT_FALSE(upgrader->inProgress());
    // A finished check records the clock's current time, here the fixture's starting instant.
    EXPECT_EQ(config->lastUpdateTime(), 1765000000);
}

TEST_F(UpdateFlow, ANewerVersionIsCheckedInstalledAndRelaunchedOnce)
{
    publish(QStringLiteral("1.10.0.1"), makeTarball(applicationEntries(QStringLiteral("Presenter"), "v2")));
    upgrader->upgradeRequest();
    ASSERT_TRUE(settled(prompt("PromptRelaunch", "软件正在自动重启...")));
    EXPECT_EQ(prompts, (QStringList{prompt("PromptUpgradeInfo", "正在获取最新程序信息，请稍候！"),
                                    prompt("PromptUpgradeDownload", "正在下载最新版本程序，请耐心等待"),
                                    prompt("PromptInstall", "正在自动安装新软件，请稍候"),
                                    prompt("PromptRelaunch", "软件正在自动重启...")}));
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(readAll(installed + QStringLiteral("/share/version.txt")), "v2");
    EXPECT_TRUE(QFileInfo(executable).isExecutable());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("正在准备下载1.10.0.1版本，更新当前版本1.9.35.1")));
    // Each line must appear after the previous one; indexOf gives -1 for a missing line, which
    // fails EXPECT_GT.
    const QStringList order{QStringLiteral("软件下载成功"), QStringLiteral("卸载应用程序"), QStringLiteral("安装应用程序"),
                            QStringLiteral("应用程序写入目录: ") + installed};
    // Starts below any index, so the first line only has to be present.
    qsizetype at = -1;
    for (const QString& line : order) {
        const qsizetype next = log.lines().indexOf(line);
        EXPECT_GT(next, at) << line.toStdString();
        at = next;
    }
    const QStringList cacheLeft = QDir(dir.filePath(QStringLiteral("cache"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    EXPECT_EQ(cacheLeft.size(), 1) << "the download's private folder is removed, the journal kept";
    EXPECT_TRUE(cacheLeft.value(0).startsWith(QStringLiteral("update-journal-"))) << cacheLeft.join(u' ').toStdString();
    // The old folder waits until the new program has started.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("home/apps"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 2);
    // Run as the new program would at start, it removes the set-aside folder and the journal.
    Upgrader::recoverAtStart(executable, dir.filePath(QStringLiteral("cache")));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("home/apps"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("Presenter")});
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("cache"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // For a day nothing else starts.
    clock.advanceSeconds(3600);
    upgrader->upgradeRequest();
    EXPECT_EQ(log.lines().last(), QStringLiteral("正在进行软件升级"));
    ASSERT_TRUE(schedule.delays().contains(Upgrader::kHoldSeconds));
    // Runs queued jobs until the upgrader is idle or nothing is queued; inProgress must end false.
    while (schedule.runNext() && upgrader->inProgress()) {
    }
    EXPECT_FALSE(upgrader->inProgress());
}

TEST_F(UpdateFlow, WithoutAnAddressTheDefaultPackageIsFetched)
{
    // An empty url leaves the element out of the manifest.
    publish(QStringLiteral("2.0"), makeTarball(applicationEntries(QStringLiteral("Presenter"), "v2")), QString());
    upgrader->upgradeRequest();
    ASSERT_TRUE(settled(prompt("PromptRelaunch", "软件正在自动重启...")));
    EXPECT_EQ(paths(), (QStringList{QStringLiteral("/kv/linux/version.xml"), QStringLiteral("/kv/linux/Orvalis_Linux.tar.gz")}));
}

TEST_F(UpdateFlow, ABadPackageNeverTouchesTheInstalledFolder)
{
    const QByteArray good = makeTarball(applicationEntries(QStringLiteral("Presenter"), "v2"));
    // One more entry whose path climbs out of the application folder with ..
    QList<TarEntry> escaping = applicationEntries(QStringLiteral("Presenter"), "v2");
    escaping.append({QStringLiteral("Presenter/../../../../evil"), TarEntry::File, "x"});
    QList<TarEntry> chain = applicationEntries(QStringLiteral("Presenter"), "v2");
    // l0 points at share itself, l1 at l0/.. which is Presenter, and l2 at l1/.. which is
    // Presenter's parent: each link alone stays inside, but followed together they lead out.
    chain.append({QStringLiteral("Presenter/share/l0"), TarEntry::Symlink, "."});
    chain.append({QStringLiteral("Presenter/share/l1"), TarEntry::Symlink, "l0/.."});
    chain.append({QStringLiteral("Presenter/share/l2"), TarEntry::Symlink, "l1/.."});
    QList<TarEntry> unmarked = applicationEntries(QStringLiteral("Presenter"), "v2");
    // Drops the last entry, which the case name identifies as the portable list.
    unmarked.removeLast();
    QList<TarEntry> silent = applicationEntries(QStringLiteral("Presenter"), "v2");
    // The third entry becomes a script that exits with status 1.
    silent[2].content = "#!/bin/sh\nexit 1\n";
    // Each case keeps size -1 and a null md5 unless the manifest must disagree: the first
    // announces one byte more, the second a hash of 32 'a'.
    const struct {
        const char* name;
        QByteArray package;
        qint64 size;
        QString md5;
    } cases[] = {
        {"size", good, good.size() + 1, {}},
        {"md5", good, -1, QString(32, u'a')},
        {"escaping path", makeTarball(escaping), -1, {}},
        {"no application", makeTarball({{QStringLiteral("README"), TarEntry::File, "hi"}}), -1, {}},
        {"not an archive", QByteArray(600, 'z'), -1, {}},
        {"links that lead out together", makeTarball(chain), -1, {}},
        {"no portable list", makeTarball(unmarked), -1, {}},
        {"a program that does not answer", makeTarball(silent), -1, {}},
    };
    for (const auto& c : cases) {
        prompts.clear();
        // Advancing by kMinInterval keeps the check-frequency limit from refusing the next case's
        // request.
        clock.advanceSeconds(Upgrader::kMinInterval);
        publish(QStringLiteral("3.0"), c.package, QStringLiteral("/pkg/new.tar.gz"), c.size, c.md5);
        upgrader->upgradeRequest();
        ASSERT_TRUE(settled(prompt("PromptInstallError", "软件升级失败"))) << c.name;
        EXPECT_EQ(relaunches, 0) << c.name;
        EXPECT_FALSE(upgrader->inProgress()) << c.name;
        oldFolderIsIntact();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("evil")))) << c.name;
        // The last log line is the failure prefix followed by the reason.
        EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("软件升级失败："))) << c.name;
    }
}

TEST_F(UpdateFlow, ChecksAreAtLeast600SecondsApart)
{
    publish(kRunning, "unused");
    upgrader->upgradeRequest();
    ASSERT_TRUE(settled(prompt("PromptLast", "软件版本已经时最新的了")));
    // Number of texts shown so far; a refused request must add none.
    const qsizetype shown = prompts.size();
    // 599 seconds is one short of the 600-second minimum, so this request is refused with only a
    // log line.
    clock.advanceSeconds(599);
    upgrader->upgradeRequest();
    EXPECT_EQ(log.lines().last(), QStringLiteral("软件升级检查过于频繁，稍后再试"));
    EXPECT_EQ(prompts.size(), shown) << "the window keeps its text";
    // At exactly 600 seconds the check runs and shows a new text.
    clock.advanceSeconds(1);
    upgrader->upgradeRequest();
    EXPECT_EQ(prompts.size(), shown + 1);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
    // A stored time in the future does not block.
    config->setLastUpdateTime(1765000000 + 100000);
    ASSERT_TRUE(settled(prompt("PromptLast", "软件版本已经时最新的了")));
    upgrader->upgradeRequest();
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 3; }));
}

TEST_F(UpdateFlow, AMalformedManifestDoesNotBlockTheNextCheck)
{
    // An unterminated manifest fails to parse; the window shows the server-information error and
    // no retry follows.
    routes.insert("/kv/linux/version.xml", {200, "<xml><version>2.0"});
    upgrader->upgradeRequest();
    ASSERT_TRUE(settled(prompt("PromptInvalidate", "从服务器获取信息错误")));
    EXPECT_FALSE(upgrader->inProgress());
    // Past the minimum interval, so the next request is not refused for frequency.
    clock.advanceSeconds(Upgrader::kMinInterval);
    publish(kRunning, "unused");
    upgrader->upgradeRequest();
    ASSERT_TRUE(settled(prompt("PromptLast", "软件版本已经时最新的了")));
}

TEST_F(UpdateFlow, AServerErrorIsRetriedAndTheNetworkPromptShownAtEachFailure)
{
    useServer(QStringLiteral("https://127.0.0.1:1/")); // nothing listens
    upgrader->upgradeRequest();
    const QString network = prompt("PromptNetworkError", "网络出错，请检查网络连接");
    // Four failures, the first fetch and three retries, each retry run by runNext after the
    // previous failure showed the network text.
    for (int failure = 1; failure <= 4; ++failure) {
        ASSERT_TRUE(waitUntil([&] { return prompts.count(network) == failure; })) << failure;
        schedule.runNext();
    }
    EXPECT_FALSE(upgrader->inProgress()) << "dropped after the fourth failure";
    // With the 3 given to the services: 3 % 5 + 5 = 8, 3 + 20 = 23, 3 + 45 = 48 seconds.
    EXPECT_EQ(log.count(QStringLiteral("8秒后重新尝试获取版本信息")), 1);
    EXPECT_EQ(log.count(QStringLiteral("23秒后重新尝试获取版本信息")), 1);
    EXPECT_EQ(log.count(QStringLiteral("48秒后重新尝试获取版本信息")), 1);
}

TEST_F(UpdateFlow, APackageManagerInstallIsOnlyToldOfTheNewVersion)
{
    // Both /usr/bin and a build tree count as package-manager installs; only the fixture's
    // portable folder counts as portable.
    EXPECT_EQ(Upgrader::installKind(QStringLiteral("/usr/bin/presenter")), Upgrader::InstallKind::PackageManager);
    EXPECT_EQ(Upgrader::installKind(dir.filePath(QStringLiteral("build/src/app/presenter"))),
              Upgrader::InstallKind::PackageManager);
    EXPECT_EQ(Upgrader::installKind(executable), Upgrader::InstallKind::Portable);
    build(QStringLiteral("/usr/bin/presenter"));
    publish(QStringLiteral("1.10.0.1"), makeTarball(applicationEntries(QStringLiteral("Presenter"), "v2")));
    upgrader->upgradeRequest();
    const QString told = prompt("PromptUpgradePackage", "发现新版本 %@，请通过系统的软件包管理器更新。")
                             .replace(QStringLiteral("%@"), QStringLiteral("1.10.0.1"));
    ASSERT_TRUE(settled(told));
    // Only the manifest is fetched; the package is never downloaded.
    EXPECT_EQ(paths(), QStringList{QStringLiteral("/kv/linux/version.xml")}) << "nothing downloaded";
    oldFolderIsIntact();
    EXPECT_FALSE(upgrader->inProgress());
}

// A folder of <X>/bin/presenter is replaced only when it is surely the
// portable archive's and nothing else: replacing it deletes all it holds.
TEST_F(UpdateFlow, OnlyAFolderThatIsSurelyOursIsReplaced)
{
    // As the release archive unpacks, its list written by the packaging's own script.
    const auto unpackArchive = [&](const QString& folder) {
        // Writes the program and a help file, then runs the packaging's CMake script on the folder
        // to write its list; fails if any write fails or the script exits non-zero.
        return write(folder + QStringLiteral("/bin/presenter"), "#!/bin/sh\necho v1\n", QFile::ExeOwner)
               && write(folder + QStringLiteral("/share/presenter/help-en.pdf"), "%PDF")
               && QProcess::execute(QStringLiteral(CMAKE_COMMAND),
                                    {QStringLiteral("-DPORTABLE_FOLDER=") + folder, QStringLiteral("-P"),
                                     QStringLiteral(PRESENTER_SOURCE_DIR "/cmake/PortableManifest.cmake")})
                      == 0;
    };
    // The same program and help file plus a desktop entry, but no list.
    const auto installByCmake = [&](const QString& prefix) { // cmake --install --prefix ~/.local
        return write(prefix + QStringLiteral("/bin/presenter"), "#!/bin/sh\necho v1\n", QFile::ExeOwner)
               && write(prefix + QStringLiteral("/share/presenter/help-en.pdf"), "%PDF")
               && write(prefix + QStringLiteral("/share/applications/com.orvalis.presenter.desktop"), "[Desktop Entry]");
    };
    // Each case builds a folder and gives the kind installKind must report for its bin/presenter.
    const struct {
        const char* name;
        std::function<bool(const QString&)> make;
        Upgrader::InstallKind kind;
    } cases[] = {
        {"the portable archive", unpackArchive, Upgrader::InstallKind::Portable},
        {"the portable archive with a file of the user's",
         [&](const QString& folder) { return unpackArchive(folder) && write(folder + QStringLiteral("/notes.txt"), "mine"); },
         Upgrader::InstallKind::Unrecognised},
        {"the portable archive with a folder of the user's",
         [&](const QString& folder) { return unpackArchive(folder) && QDir().mkpath(folder + QStringLiteral("/share/mine")); },
         Upgrader::InstallKind::Unrecognised},
        {"a prefix of cmake --install with other programs' files",
         [&](const QString& prefix) {
             // Files of other programs in the same prefix.
             return installByCmake(prefix) && write(prefix + QStringLiteral("/share/fonts/font.ttf"), "font")
                    && write(prefix + QStringLiteral("/bin/other-tool"), "#!/bin/sh\n", QFile::ExeOwner);
         },
         Upgrader::InstallKind::Unrecognised},
        {"a prefix of cmake --install, nothing else in it", installByCmake, Upgrader::InstallKind::Unrecognised},
        {"a list without its first line",
         [&](const QString& folder) {
             // Overwrites the list with one lacking its first line; the rest of the folder is as
             // unpacked.
             return unpackArchive(folder) && write(folder + QStringLiteral("/share/presenter/portable"), "bin\nbin/presenter\n");
         },
         Upgrader::InstallKind::Unrecognised},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own folder, numbered from 1, named .local like a real prefix.
        const QString folder = dir.filePath(QStringLiteral("kinds/%1/.local").arg(++n));
        ASSERT_TRUE(c.make(folder)) << c.name;
        EXPECT_EQ(Upgrader::installKind(folder + QStringLiteral("/bin/presenter")), c.kind) << c.name;
    }
}

TEST_F(UpdateFlow, ACopyThatIsNotSurelyOursIsOnlyToldWhereTheNewVersionIs)
{
    // A hidden prefix under home holding the program and another program's data, with no list.
    const QString local = dir.filePath(QStringLiteral("home/.local"));
    ASSERT_TRUE(write(local + QStringLiteral("/bin/presenter"), "#!/bin/sh\necho v1\n", QFile::ExeOwner));
    ASSERT_TRUE(write(local + QStringLiteral("/share/other/data.txt"), "the user's"));
    build(local + QStringLiteral("/bin/presenter"));
    publish(QStringLiteral("1.10.0.1"), makeTarball(applicationEntries(QStringLiteral("Presenter"), "v2")));
    upgrader->upgradeRequest();
    QString told = prompt("PromptUpgradeElsewhere",
                          "发现新版本 %@。这份程序不是从便携包安装的，不能自动更新，请从 %@ 下载新版本。");
    // The text has two %@: the first takes the version and the second the package address, so they
    // are replaced one at a time by position.
    told.replace(told.indexOf(QStringLiteral("%@")), 2, QStringLiteral("1.10.0.1"));
    told.replace(told.indexOf(QStringLiteral("%@")), 2, server.url(QStringLiteral("/pkg/new.tar.gz")).toString());
    ASSERT_TRUE(settled(told)) << prompts.join(u'|').toStdString();
    EXPECT_EQ(paths(), QStringList{QStringLiteral("/kv/linux/version.xml")}) << "nothing downloaded";
    EXPECT_EQ(readAll(local + QStringLiteral("/share/other/data.txt")), "the user's");
    // Nothing new appears under home beside .local and apps.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("home"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral(".local"), QStringLiteral("apps")}));
    EXPECT_FALSE(upgrader->inProgress());
}

// The folder was the portable archive's when the update was decided; a
// file the user saves into it during the download makes it somebody
// else's, and the install leaves it as it is.
TEST_F(UpdateFlow, AFileSavedIntoTheFolderDuringTheDownloadStopsTheInstall)
{
    publish(QStringLiteral("1.10.0.1"), makeTarball(applicationEntries(QStringLiteral("Presenter"), "v2")));
    // Saves a file of the user's into the installed folder when the package is requested, after
    // the update was decided and before the install.
    server.setAnswer([this](const HttpsRecorder::Request& request) {
        if (request.path == "/pkg/new.tar.gz")
            write(installed + QStringLiteral("/notes.txt"), "mine");
        return routes.value(request.path, HttpsRecorder::Answer{404, {}});
    });
    upgrader->upgradeRequest();
    ASSERT_TRUE(settled(prompt("PromptInstallError", "软件升级失败"))) << prompts.join(u'|').toStdString();
    EXPECT_EQ(relaunches, 0);
    EXPECT_EQ(readAll(installed + QStringLiteral("/notes.txt")), "mine");
    oldFolderIsIntact();
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("cache"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
        << "neither download nor journal left";
}

// On a file system without the one-step swap nothing is changed, and the
// user is told where the new version is.
TEST_F(UpdateFlow, WithoutTheOneStepSwapTheUserIsToldWhereTheNewVersionIs)
{
    // Makes the installer behave as on a file system without exchanging renames.
    upgrader->installer().exchangeRenames = false;
    publish(QStringLiteral("1.10.0.1"), makeTarball(applicationEntries(QStringLiteral("Presenter"), "v2")));
    upgrader->upgradeRequest();
    QString told = prompt("PromptUpgradeNoExchange",
                          "发现新版本 %@。这份程序所在的文件系统不能安全地替换程序，不能自动更新，请从 %@ 下载新版本。");
    told.replace(told.indexOf(QStringLiteral("%@")), 2, QStringLiteral("1.10.0.1"));
    told.replace(told.indexOf(QStringLiteral("%@")), 2, server.url(QStringLiteral("/pkg/new.tar.gz")).toString());
    ASSERT_TRUE(settled(told)) << prompts.join(u'|').toStdString();
    EXPECT_EQ(relaunches, 0);
    EXPECT_FALSE(upgrader->inProgress());
    oldFolderIsIntact();
    // The download is removed as well, so nothing stays in the cache.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("cache"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// A refusal is final: no retry, no network prompt, and the window names
// what was refused.
TEST_F(UpdateFlow, RefusalsAreFinalAndSayWhatWasRefused)
{
    const QByteArray package = makeTarball(applicationEntries(QStringLiteral("Presenter"), "v2"));
    const QString plain = QStringLiteral("http://127.0.0.1:1/p.tar.gz");
    // Each case gives what to arrange, the window text expected, and the paths fetched during that
    // case alone.
    const struct {
        const char* name;
        std::function<void()> arrange;
        QString shown;
        QStringList fetched;
    } cases[] = {
        {"a server address that is not https", [&] { useServer(QStringLiteral("http://127.0.0.1:1/")); },
         prompt("PromptRefusedServerAddress", "更新服务器的地址不是 https 地址，已拒绝检查更新。"), {}},
        {"a manifest over its limit",
         [&] {
             // kMaxBytes of name characters plus the tags put the body over the manifest limit.
             routes.insert("/kv/linux/version.xml",
                           {200, "<xml><version>9</version><name>" + QByteArray(UpgradeInfo::kMaxBytes, 'n') + "</name></xml>"});
         },
         prompt("PromptRefusedManifestSize", "服务器的版本信息超过大小限制，已拒绝。"), {QStringLiteral("/kv/linux/version.xml")}},
        {"a package address that is not https",
         [&] {
             publish(QStringLiteral("3.0"), package);
             // Swaps the https package address in the published manifest for the plain http one.
             QByteArray& xml = routes["/kv/linux/version.xml"].body;
             xml.replace(server.url(QStringLiteral("/pkg/new.tar.gz")).toString().toUtf8(), plain.toUtf8());
         },
         prompt("PromptRefusedPackageAddress", "软件包的地址不是 https 地址，已拒绝下载：%@").replace(QStringLiteral("%@"), plain),
         {QStringLiteral("/kv/linux/version.xml")}},
        {"a package larger than announced",
         [&] { publish(QStringLiteral("3.0"), package, QStringLiteral("/pkg/new.tar.gz"), package.size() - 100); },
         prompt("PromptRefusedPackageSize", "软件包超过大小限制，已拒绝下载。"),
         {QStringLiteral("/kv/linux/version.xml"), QStringLiteral("/pkg/new.tar.gz")}},
        {"a package announced over the limit",
         [&] { publish(QStringLiteral("3.0"), package, QStringLiteral("/pkg/new.tar.gz"), UpgradeDownload::kMaxBytes + 1); },
         prompt("PromptRefusedPackageSize", "软件包超过大小限制，已拒绝下载。"), {QStringLiteral("/kv/linux/version.xml")}},
    };
    const QString network = prompt("PromptNetworkError", "网络出错，请检查网络连接");
    for (const auto& c : cases) {
        // Each case starts from a fresh upgrader on the real server, empty routes, no texts and no
        // queued jobs; the first case then points the server address at plain http.
        useServer(server.url(QStringLiteral("/")).toString());
        routes.clear();
        prompts.clear();
        schedule.jobs.clear();
        // Requests made before this case, so mid(before) keeps only this case's fetches.
        const qsizetype before = server.requests().size();
        c.arrange();
        clock.advanceSeconds(Upgrader::kMinInterval);
        upgrader->upgradeRequest();
        ASSERT_TRUE(settled(c.shown)) << c.name << ": " << prompts.join(u'|').toStdString();
        EXPECT_FALSE(prompts.contains(network)) << c.name;
        EXPECT_FALSE(upgrader->inProgress()) << c.name << ": the next check may start";
        QList<qint64> retries = schedule.delays();
        // The periodic re-check may be queued; any other delay would be a retry.
        retries.removeAll(UpgradeInfo::kRecheckSeconds);
        EXPECT_TRUE(retries.isEmpty()) << c.name << ": no retry";
        QStringList fetched = paths().mid(before);
        EXPECT_EQ(fetched, c.fetched) << c.name;
        oldFolderIsIntact();
    }
}

} // namespace
