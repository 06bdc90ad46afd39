// An install killed at each of its stages (a real process, killed with
// SIGKILL), and the next start's recovery: a complete program at the
// installed path, the old or the new one, and nothing else left behind.
#include "update/portablemanifest.h"
#include "update/upgrader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qtprinters.h"
#include "support/recordingsink.h"

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& data, QFile::Permissions extra = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit()
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | extra);
}

// An application folder whose program answers --version with version.
bool makeFolder(const QString& folder, const QByteArray& version)
{
    return writeFile(folder + QStringLiteral("/bin/presenter"), "#!/bin/sh\necho " + version + "\n", QFile::ExeOwner)
           && writeFile(folder + QStringLiteral("/share/a.txt"), version)
           && writeFile(folder + QStringLiteral("/share/b.txt"), version)
           && writeFile(folder + QStringLiteral("/share/c.txt"), version)
           && PortableManifest::write(folder).isEmpty();
}

class InterruptedInstall : public ::testing::Test {
protected:
    // Runs the install in a child process and kills it at stage.
    void killAt(const char* stage, bool exchange)
    {
        QProcess child;
        child.setProgram(QStringLiteral(UPDATE_INSTALL_CHILD));
        child.setArguments({fresh, installed, cache, QLatin1String(stage), exchange ? QStringLiteral("1") : QStringLiteral("0")});
        child.start();
        ASSERT_TRUE(child.waitForStarted(30000));
        QByteArray said;
        while (!said.contains('\n') && child.waitForReadyRead(60000))
            said += child.readAllStandardOutput();
        ASSERT_EQ(said, QByteArray("stopped at ") + stage + "\n");
        child.kill(); // SIGKILL: nothing of the install runs on
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    }
    QStringList leftBeside() const
    {
        QStringList names = QDir(apps).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        names.removeAll(QStringLiteral("Presenter"));
        return names;
    }

    QTemporaryDir dir;
    QString apps = dir.filePath(QStringLiteral("apps"));
    QString installed = apps + QStringLiteral("/Presenter");
    QString fresh = dir.filePath(QStringLiteral("unpacked/Presenter"));
    QString cache = dir.filePath(QStringLiteral("cache"));
    RecordingSink log;
};

TEST_F(InterruptedInstall, TheNextStartLeavesOneCompleteProgramAndNothingElse)
{
    const struct {
        const char* stage;
        bool exchange;
        const char* leftVersion; // what the next start runs
        const char* logged;      // what its log says
    } cases[] = {
        {"copying", true, "old", "上次升级被中断，已删除暂存目录: "},
        {"staged", true, "old", "上次升级被中断，已删除暂存目录: "},
        {"swapped", true, "new", "上次升级被中断，已删除暂存目录: "},
        {"moved aside", false, "old", "上次升级被中断，已恢复原来的程序: "},
        {"swapped", false, "new", "上次升级已完成，已删除旧版本: "},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.stage) + (c.exchange ? " (exchange)" : " (two renames)");
        QDir(apps).removeRecursively();
        QDir(cache).removeRecursively();
        ASSERT_TRUE(makeFolder(installed, "old"));
        ASSERT_TRUE(makeFolder(fresh, "new"));
        killAt(c.stage, c.exchange);
        if (HasFatalFailure())
            return;
        EXPECT_FALSE(leftBeside().isEmpty()) << name << ": the kill left something behind";
        EXPECT_FALSE(QDir(cache).isEmpty()) << name << ": and its download folder";

        log.clear();
        Upgrader::recoverAtStart(installed + QStringLiteral("/bin/presenter"), cache); // the next start
        EXPECT_EQ(readAll(installed + QStringLiteral("/bin/presenter")),
                  QByteArray("#!/bin/sh\necho ") + c.leftVersion + "\n")
            << name;
        EXPECT_TRUE(PortableManifest::matches(installed)) << name;
        EXPECT_EQ(leftBeside(), QStringList()) << name;
        EXPECT_TRUE(QDir(cache).isEmpty()) << name;
        EXPECT_TRUE(log.lines().filter(QString::fromUtf8(c.logged)).size() >= 1) << name << ": " << log.lines().join(u'|').toStdString();
        EXPECT_TRUE(log.lines().filter(QStringLiteral("删除上次升级留下的下载目录: ")).size() == 1) << name;
    }
}

TEST_F(InterruptedInstall, WhatIsNotSurelyOursStays)
{
    ASSERT_TRUE(makeFolder(installed, "new"));
    // An old folder with a file of the user's in it (as the update before
    // this one left it, swapping a folder that was not its own), a folder
    // that only looks like a leftover, and a cache entry of another kind.
    const QString oldWithUserFile = installed + QStringLiteral(".old-1765000000000");
    ASSERT_TRUE(makeFolder(oldWithUserFile, "old"));
    ASSERT_TRUE(writeFile(oldWithUserFile + QStringLiteral("/notes.txt"), "mine"));
    ASSERT_TRUE(makeFolder(installed + QStringLiteral(".old-backup"), "old"));
    ASSERT_TRUE(makeFolder(apps + QStringLiteral("/Other.staging-1"), "x"));
    ASSERT_TRUE(writeFile(cache + QStringLiteral("/update-notes.txt"), "x"));
    ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("/updates")));

    Upgrader::recoverAtStart(installed + QStringLiteral("/bin/presenter"), cache);
    EXPECT_EQ(readAll(oldWithUserFile + QStringLiteral("/notes.txt")), "mine");
    EXPECT_EQ(leftBeside(), (QStringList{QStringLiteral("Other.staging-1"), QStringLiteral("Presenter.old-1765000000000"),
                                         QStringLiteral("Presenter.old-backup")}));
    EXPECT_EQ(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("update-notes.txt"), QStringLiteral("updates")}));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("上次升级留下的目录含有其他文件，保留: ") + oldWithUserFile));

    // A copy run from a system folder never looks beside it.
    Upgrader::recoverAtStart(QStringLiteral("/usr/bin/presenter"), QString());
}

} // namespace
