/*
 * Drives an update the user asked for, from the manifest check to the relaunch. upgradeRequest
 * starts an UpgradeInfo; infoReady compares versions, decides from the install kind whether this
 * copy may replace itself, and starts an UpgradeDownload limited to the announced size.
 * downloadReady verifies the package, writes it into a private update-XXXXXX folder of the cache
 * and runs unpacking and PackageInstaller::install on a pool thread. That thread's returned text
 * comes back on the main thread through install_ and is routed to the success, no-exchange or
 * failure handler. upgradeInfo_ and upgradeDownload_ point at the current check and download and
 * are cleared when each ends, while lastInfo_ keeps the last info object for its weekly re-check.
 */
#include "update/upgrader.h"

#include "base/clock.h"
#include "base/localizer.h"
#include "config/localconfig.h"
#include "diag/logexcerpt.h"
#include "diag/logwrite.h"
#include "platform/signalstack.h"
#include "update/packageunpacker.h"
#include "update/portablemanifest.h"
#include "update/updaterecovery.h"
#include "update/upgradedownload.h"
#include "update/upgradeinfo.h"
#include "update/versioncompare.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {

const QString kManifestPath = QStringLiteral("/kv/linux/version.xml");
const QString kPackagePath = QStringLiteral("/kv/linux/Orvalis_Linux.tar.gz");
const QString kPackageName = QStringLiteral("Kestrova.tar.gz");

// A version or address from the manifest as the window shows it.
QString shown(const QString& text) { return logexcerpt::excerpt(text, 80); }

// Fills the "%@" places of a localised text in order; what is filled in is
// never searched again.
QString fill(const QString& text, const QStringList& values)
{
    // For example, filling "a %@ b %@" with "1" and "x%@" gives "a 1 b x%@". Extra values are
    // dropped, and places with no value stay as "%@".
    QString out;
    qsizetype from = 0;
    for (const QString& value : values) {
        const qsizetype at = text.indexOf(QStringLiteral("%@"), from);
        if (at < 0)
            break;
        out += text.mid(from, at - from) + value;
        from = at + 2;
    }
    return out + text.mid(from);
}

} // namespace

Upgrader::Upgrader(Environment environment, QObject* parent) : QObject(parent), env_(std::move(environment))
{
    connect(&install_, &QFutureWatcher<QString>::finished, this, [this] {
        const QString error = install_.result();
        // An empty result means success, the kNoExchange text means nothing was changed, and
        // anything else is an error message.
        if (error.isEmpty())
            notifySuccessMain();
        else if (error == QLatin1String(PackageInstaller::kNoExchange))
            notifyNoExchangeMain();
        else
            notifyFailureWithErrorMain(error);
    });
}

Upgrader::~Upgrader()
{
    // An install in progress finishes its file work; nobody waits for its news.
    install_.disconnect(this);
    // The disconnect comes first so the finished handler cannot run on an Upgrader being
    // destroyed; the wait then blocks until the pool task's file work ends.
    install_.waitForFinished();
}

// The program lies in <folder>/bin, and folder is none of the system's.
bool Upgrader::inOwnFolder(const QString& executable)
{
    const QDir bin = QFileInfo(executable).absoluteDir();
    if (bin.dirName() != u"bin")
        return false;
    // For /opt/p/bin/presenter the folder is /opt/p.
    const QString folder = installPath(executable);
    for (const char* system : {"/usr", "/bin", "/sbin", "/lib", "/etc", "/snap", "/var/lib/flatpak"})
        if (folder == QLatin1String(system) || folder.startsWith(QLatin1String(system) + u'/'))
            return false;
    // /bin/presenter passes the bin check, but its folder is "/", which is refused here.
    return folder != u"/";
}

Upgrader::InstallKind Upgrader::installKind(const QString& executable)
{
    if (!inOwnFolder(executable))
        return InstallKind::PackageManager;
    const QFileInfo program(executable);
    const QFileInfo app(installPath(executable));
    const QFileInfo parent(app.absolutePath());
    // The parent must be writable too, because the staging and old folders are made beside the
    // installed one.
    if (!app.isWritable() || !parent.isWritable() || !program.isWritable())
        return InstallKind::PackageManager;
    // Replacing the folder deletes whatever else it holds.
    return PortableManifest::matches(app.absoluteFilePath()) ? InstallKind::Portable : InstallKind::Unrecognised;
}

QString Upgrader::installPath(const QString& executable)
{
    // This is the parent of the executable's folder: /opt/p/bin/presenter gives /opt/p.
    return QFileInfo(QFileInfo(executable).absolutePath()).absolutePath();
}

void Upgrader::recoverAtStart(const QString& executable, const QString& cacheFolder)
{
    // Download folders are cleaned wherever the program lies.
    UpdateRecovery::cleanCache(cacheFolder);
    // Also when the folder itself is missing: an old copy may wait to go
    // back. Only what a journal of this folder's update names is touched.
    if (inOwnFolder(executable))
        UpdateRecovery::recoverFolder(installPath(executable), cacheFolder);
}

// An absolute path replaces any path of the configured root, keeping only its scheme and host.
QUrl Upgrader::manifestUrl() const { return QUrl(env_.config->updateServerRoot()).resolved(QUrl(kManifestPath)); }
QUrl Upgrader::defaultPackageUrl() const { return QUrl(env_.config->updateServerRoot()).resolved(QUrl(kPackagePath)); }

void Upgrader::updatePrompt(const QString& text)
{
    // A null text is skipped; an empty one is still passed on.
    if (env_.prompt && !text.isNull())
        env_.prompt(text);
}

void Upgrader::upgradeRequest()
{
    if (inProgress()) {
        logWrite("正在进行软件升级");
        return;
    }
    const qint64 now = env_.services.clock->secondsSinceEpoch();
    const qint64 last = env_.config->lastUpdateTime();
    // The check is throttled only when the last one lies less than kMinInterval seconds in the
    // past. A last time in the future, after the clock was set back, does not block it.
    if (last < now && now - last <= kMinInterval - 1) {
        logWrite("软件升级检查过于频繁，稍后再试");
        return;
    }
    // The time is recorded before the answer arrives, so a failed check also counts toward the
    // interval.
    env_.config->setLastUpdateTime(now);
    updatePrompt(localizedString("PromptUpgradeInfo", "正在获取最新程序信息，请稍候！"));
    // Deleting the previous object also drops its pending re-check, because schedule skips work
    // whose context is gone.
    delete lastInfo_; // its weekly re-check is replaced by this check's
    auto* info = new UpgradeInfo(manifestUrl(), env_.services, this);
    upgradeInfo_ = info;
    lastInfo_ = info;
    connect(info, &UpgradeInfo::infoReady, this, [this](UpgradeInfo* ready) {
        // upgradeInfo_ is cleared at the end of infoReady, so later weekly answers from the same
        // object go to recheckReady.
        if (ready == upgradeInfo_)
            infoReady(ready);
        else
            recheckReady(ready);
    });
    connect(info, &UpgradeInfo::infoAbort, this, &Upgrader::infoAbort);
    // A refusal is final: no retry, and the window says what was refused.
    connect(info, &UpgradeInfo::infoRefused, this, [this](UpgradeInfo* failed, HttpFetch::Refusal refusal) {
        // A refusal during a weekly re-check, when upgradeInfo_ no longer points at this object,
        // is ignored.
        if (failed != upgradeInfo_)
            return;
        clearInfo();
        updatePrompt(refusal == HttpFetch::Refusal::NotHttps
                    ? localizedString("PromptRefusedServerAddress", "更新服务器的地址不是 https 地址，已拒绝检查更新。")
                    : localizedString("PromptRefusedManifestSize", "服务器的版本信息超过大小限制，已拒绝。"));
    });
    connect(info, &UpgradeInfo::infoErrorNetwork, this, [this](UpgradeInfo* failed) {
        if (failed == upgradeInfo_)
            updatePrompt(localizedString("PromptNetworkError", "网络出错，请检查网络连接"));
    });
    connect(info, &UpgradeInfo::infoErrorServer, this, [this](UpgradeInfo* failed) {
        if (failed != upgradeInfo_)
            return;
        updatePrompt(localizedString("PromptInvalidate", "从服务器获取信息错误"));
        // A manifest that cannot be read ends the check; a server error
        // waits for its retry.
        if (failed->statusCode() == 200)
            clearInfo();
    });
    info->request();
}

void Upgrader::infoReady(UpgradeInfo* info)
{
    const QString version = info->appVersion();
    // An empty manifest address falls back to the default package for the message, and the
    // download maps the empty string at its request to the same default.
    const QString packageUrl = info->appUrl().isEmpty() ? defaultPackageUrl().toString() : info->appUrl();
    if (version.isEmpty()) {
        updatePrompt(localizedString("PromptInvalidate", "从服务器获取信息错误"));
    } else if (compareVersions(version, env_.runningVersion) <= 0) {
        updatePrompt(localizedString("PromptLast", "软件版本已经时最新的了"));
    } else if (const InstallKind kind = installKind(); kind == InstallKind::PackageManager) {
        logWrite("发现新版本%@，由系统的软件包管理器更新", logexcerpt::excerpt(version));
        updatePrompt(fill(localizedString("PromptUpgradePackage", "发现新版本 %@，请通过系统的软件包管理器更新。"),
                          {shown(version)}));
    } else if (kind == InstallKind::Unrecognised) {
        logWrite("发现新版本%@，%@不是便携包的目录，不自动更新", logexcerpt::excerpt(version), installPath());
        updatePrompt(fill(localizedString("PromptUpgradeElsewhere",
                                          "发现新版本 %@。这份程序不是从便携包安装的，不能自动更新，请从 %@ 下载新版本。"),
                          {shown(version), shown(packageUrl)}));
    } else if (info->appSize() > UpgradeDownload::kMaxBytes) {
        logWrite("软件包超过%lld字节，已拒绝", static_cast<long long>(UpgradeDownload::kMaxBytes));
        updatePrompt(localizedString("PromptRefusedPackageSize", "软件包超过大小限制，已拒绝下载。"));
    } else {
        logWrite("正在准备下载%@版本，更新当前版本%@", logexcerpt::excerpt(version), env_.runningVersion);
        updatePrompt(localizedString("PromptUpgradeDownload", "正在下载最新版本程序，请耐心等待"));
        // Size and digests are kept for the check in downloadReady.
        expected_ = {info->appSize(), info->appMD5(), info->appSHA256()};
        // The version and address are kept for the message of notifyNoExchangeMain, after the
        // check has ended.
        offeredVersion_ = version;
        offeredUrl_ = packageUrl;
        auto* download = new UpgradeDownload(defaultPackageUrl(), env_.services, this);
        upgradeDownload_ = download;
        // Not a byte more than announced.
        if (info->appSize() > 0)
            download->setMaxBytes(info->appSize());
        connect(download, &UpgradeDownload::downloadReady, this,
                [this](UpgradeDownload*, const QByteArray& data) { downloadReady(data); });
        connect(download, &UpgradeDownload::downloadAbort, this, &Upgrader::downloadAbort);
        connect(download, &UpgradeDownload::downloadErrorNetwork, this,
                [this] { updatePrompt(localizedString("PromptNetworkError", "网络出错，请检查网络连接")); });
        connect(download, &UpgradeDownload::downloadErrorServer, this,
                [this] { updatePrompt(localizedString("PromptServerError", "服务端出错，稍后将自动重试")); });
        connect(download, &UpgradeDownload::downloadRefused, this,
                [this](UpgradeDownload* refusedDownload, HttpFetch::Refusal refusal) {
                    const QString address = shown(refusedDownload->downloadURL());
                    clearDownload();
                    updatePrompt(refusal == HttpFetch::Refusal::NotHttps
                                ? fill(localizedString("PromptRefusedPackageAddress",
                                                       "软件包的地址不是 https 地址，已拒绝下载：%@"),
                                       {address})
                                : localizedString("PromptRefusedPackageSize", "软件包超过大小限制，已拒绝下载。"));
                });
        download->request(info->appUrl());
    }
    // This runs on every branch, and lastInfo_ keeps the object.
    upgradeInfo_ = nullptr; // the object stays for its weekly re-check
}

// The weekly re-check only tells; installing stays the user's decision.
void Upgrader::recheckReady(UpgradeInfo* info)
{
    if (!info->appVersion().isEmpty() && compareVersions(info->appVersion(), env_.runningVersion) > 0)
        logWrite("发现新版本: %@", logexcerpt::excerpt(info->appVersion()));
}

void Upgrader::infoAbort(UpgradeInfo* info)
{
    // After the failure's own prompt, which follows this signal.
    QMetaObject::invokeMethod(
        this,
        [this, guard = QPointer<UpgradeInfo>(info)] {
            if (guard && guard == upgradeInfo_)
                clearInfo();
        },
        Qt::QueuedConnection);
}

void Upgrader::clearInfo()
{
    if (upgradeInfo_) {
        // deleteLater, because this may run inside one of the object's own signal handlers.
        upgradeInfo_->deleteLater();
        upgradeInfo_ = nullptr;
    }
}

void Upgrader::clearDownload()
{
    if (upgradeDownload_) {
        upgradeDownload_->deleteLater();
        upgradeDownload_ = nullptr;
    }
}

void Upgrader::downloadAbort()
{
    updatePrompt(localizedString("PromptNetworkError", "网络出错，请检查网络连接"));
    clearDownload();
}

void Upgrader::downloadReady(const QByteArray& data)
{
    // A mismatch ends the update, clearing the download and the check, before anything is written.
    if (const QString mismatch = PackageInstaller::verify(data, expected_); !mismatch.isEmpty()) {
        logWrite("软件包校验失败: %@", mismatch);
        notifyFailureWithErrorMain(mismatch);
        return;
    }
    // A folder of this user's own, so that nobody else can swap the package.
    QDir().mkpath(env_.cacheFolder);
    // QTemporaryDir creates a fresh folder that only the user can open. Its name matches
    // cleanCache's update-XXXXXX pattern, so a folder an interrupted run leaves behind is removed
    // at the next start. The shared pointer is captured by the task, which keeps the folder until
    // the task lets go of it.
    auto work = std::make_shared<QTemporaryDir>(QDir(env_.cacheFolder).filePath(QStringLiteral("update-XXXXXX")));
    const QString package = work->isValid() ? work->filePath(kPackageName) : QString();
    QSaveFile file(package);
    if (package.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        // An invalid temporary folder leaves package empty and ends up here as well.
        notifyFailureWithErrorMain(QStringLiteral("cannot write ") + package);
        return;
    }
    logWrite("卸载应用程序");
    logWrite("安装应用程序");
    updatePrompt(localizedString("PromptInstall", "正在自动安装新软件，请稍候"));
    const QString destination = installPath();
    // The pool thread works on its own copy, which writes its journal into the cache where
    // recoverAtStart reads it.
    PackageInstaller installer = installer_;
    installer.journalFolder = env_.cacheFolder;
    // A file the user saved into the folder since the check would go with it.
    installer.mayReplace = [](const QString& folder) { return PortableManifest::matches(folder); };
    install_.setFuture(QtConcurrent::run([work, package, destination, installer]() -> QString {
        const SignalStack signalStack; // a pool thread: a stack overflow here is reported too
        const QString unpacked = work->filePath(QStringLiteral("unpacked"));
        // mkdir fails if the folder already exists, so extraction always starts in a new folder.
        if (!QDir().mkdir(unpacked))
            return QStringLiteral("cannot create ") + unpacked;
        if (const QString error = PackageUnpacker::extract(package, unpacked); !error.isEmpty()) {
            logWrite("挂载DMG %@", package);
            return error;
        }
        const QString folder = PackageInstaller::applicationFolder(unpacked);
        if (folder.isEmpty())
            return QStringLiteral("the package holds no application folder");
        // The application folder must carry its portable manifest, which PortableManifest::matches
        // uses at the next check and during recovery.
        if (!PortableManifest::read(folder))
            return QStringLiteral("the package is not the portable archive (no %1)").arg(QLatin1String(PortableManifest::kPath));
        logWrite("应用程序写入目录: %@", destination);
        // install's result is either an empty string or an error text, which the watcher's handler
        // routes as described there.
        return installer.install(folder, destination);
    }));
}

void Upgrader::notifySuccessMain()
{
    const QFileInfo program(installPath() + QStringLiteral("/bin/presenter"));
    // The program is looked for in the replaced folder; without it, the user is told to reopen the
    // program by hand.
    if (program.isFile() && program.isExecutable()) {
        updatePrompt(localizedString("PromptRelaunch", "软件正在自动重启..."));
        if (env_.relaunchAndQuit)
            env_.relaunchAndQuit();
    } else {
        updatePrompt(localizedString("PromptLaunch", "请退出软件并从Launchpad中重新打开"));
        logWrite("无法启动缺省目录下的应用程序: \n%@", program.absoluteFilePath());
    }
    // Either way the download and check objects are kept for kHoldSeconds and then cleared.
    env_.services.schedule(kHoldSeconds, this, [this] { upgradeDone(); });
}

// Nothing was changed: as for a copy that is not ours, the user is told
// where the new version is.
void Upgrader::notifyNoExchangeMain()
{
    logWrite("发现新版本%@，%@所在的文件系统不能一次交换目录，不自动更新", logexcerpt::excerpt(offeredVersion_), installPath());
    updatePrompt(fill(localizedString("PromptUpgradeNoExchange",
                                      "发现新版本 %@。这份程序所在的文件系统不能安全地替换程序，不能自动更新，请从 %@ 下载新版本。"),
                      {shown(offeredVersion_), shown(offeredUrl_)}));
    clearDownload();
    clearInfo();
}

void Upgrader::notifyFailureWithErrorMain(const QString& error)
{
    updatePrompt(localizedString("PromptInstallError", "软件升级失败"));
    // The reason may quote the package's names or the manifest's digests.
    logWrite("软件升级失败：%@", logexcerpt::excerpt(error, 400));
    clearDownload();
    clearInfo();
}

void Upgrader::upgradeDone()
{
    // This is the last step of a successful install.
    clearDownload();
    clearInfo();
}
