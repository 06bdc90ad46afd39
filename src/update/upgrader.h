#pragma once

#include "update/packageinstaller.h"
#include "update/updateservices.h"
#include "update/upgradedownload.h"
#include "update/upgradeinfo.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class LocalConfig;

// Drives an update: the check (at most one every 600 seconds), the manifest,
// the download, the checks of the package and the install, with one line
// of text for the upgrade window at each stage. Only a portable copy that
// is surely ours is replaced; a copy installed by the system's package
// manager, or any other copy, is only told where the newer version is.
class Upgrader final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMinInterval = 600;
    static constexpr qint64 kHoldSeconds = 86400;

    // Unrecognised: a <folder>/bin/presenter whose folder is not the
    // portable archive's alone (no manifest, or other files in it).
    enum class InstallKind { Portable, PackageManager, Unrecognised };

    struct Environment {
        LocalConfig* config = nullptr;
        UpdateServices services;
        QString executable;     // the running program, <folder>/bin/presenter when portable
        QString cacheFolder;    // this user's own; the download goes below it
        QString runningVersion; // short version "." build number
        std::function<void(const QString& text)> prompt;
        std::function<void()> relaunchAndQuit; // quits; the new copy starts on the way out
    };

    explicit Upgrader(Environment environment, QObject* parent = nullptr);
    ~Upgrader() override;

    // Portable only when the program lies in <folder>/bin of a folder this
    // user may replace, outside the system's folders, and the folder holds
    // nothing but what its portable manifest names.
    static InstallKind installKind(const QString& executable);
    InstallKind installKind() const { return installKind(env_.executable); }
    // The application folder: the counterpart of the application bundle.
    static QString installPath(const QString& executable);
    QString installPath() const { return installPath(env_.executable); }

    // Run once at start: removes the download folders an interrupted update
    // left in the cache and puts right an interrupted swap of the folder.
    static void recoverAtStart(const QString& executable, const QString& cacheFolder);
    QUrl manifestUrl() const;
    QUrl defaultPackageUrl() const;

    void upgradeRequest();
    void updatePrompt(const QString& text);
    void upgradeDone();
    bool inProgress() const { return upgradeInfo_ || upgradeDownload_; }
    bool installing() const { return install_.isRunning(); }

    // How files are copied into place; tests make it fail.
    PackageInstaller& installer() { return installer_; }

private:
    static bool inOwnFolder(const QString& executable);
    void infoReady(UpgradeInfo* info);
    void recheckReady(UpgradeInfo* info);
    void infoAbort(UpgradeInfo* info);
    void downloadReady(const QByteArray& data);
    void downloadAbort();
    void notifySuccessMain();
    void notifyFailureWithErrorMain(const QString& error);
    void notifyNoExchangeMain();
    void clearInfo();
    void clearDownload();

    Environment env_;
    QPointer<UpgradeInfo> upgradeInfo_;
    QPointer<UpgradeInfo> lastInfo_; // kept for its weekly re-check
    QPointer<UpgradeDownload> upgradeDownload_;
    PackageInstaller::Expected expected_;
    QString offeredVersion_; // of the package being installed, as the manifest gave them
    QString offeredUrl_;
    PackageInstaller installer_;
    QFutureWatcher<QString> install_;
};
