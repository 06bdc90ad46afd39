// An install killed at each of its stages (a real process, killed with
// SIGKILL), and the next start's recovery: a complete program at the
// installed path, the old or the new one, and nothing else left behind.
#include "update/portablemanifest.h"
#include "update/treeremover.h"
#include "update/updatejournal.h"
#include "update/upgrader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qtprinters.h"
#include "support/recordingsink.h"
#include "testfiles.h"

namespace {

using testfiles::readAll;

bool writeFile(const QString& path, const QByteArray& data, QFile::Permissions extra = {})
{
    return testfiles::write(path, data, QFile::ReadOwner | QFile::WriteOwner | extra);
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
    // Runs the next start's recovery in a child process and kills it right
    // after it removed entry.
    void killRecoveryAfter(const QString& entry)
    {
        QProcess child;
        child.setProgram(QStringLiteral(UPDATE_INSTALL_CHILD));
        child.setArguments({QStringLiteral("recover"), installed, cache, entry});
        child.start();
        ASSERT_TRUE(child.waitForStarted(30000));
        QByteArray said;
        while (!said.contains('\n') && child.waitForReadyRead(60000))
            said += child.readAllStandardOutput();
        ASSERT_EQ(said, "stopped at " + QFile::encodeName(entry) + "\n");
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30000));
    }
    // The journal an install of ours writes, recording the folders it made.
    bool writeJournal(qint64 stamp, std::optional<TreeRemover::Identity> staging, std::optional<TreeRemover::Identity> old)
    {
        QString error;
        UpdateJournal::Entry journal = UpdateJournal::create(cache, installed, stamp, &error);
        journal.staging = staging;
        journal.old = old;
        return !journal.file.isEmpty() && UpdateJournal::save(journal);
    }
    QStringList journals() const { return QDir(cache).entryList({QStringLiteral("update-journal-*")}, QDir::Files); }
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
        bool leftBeside = true;  // whether the kill left a folder beside it
    } cases[] = {
        {"copying", true, "old", "上次升级被中断，已删除暂存目录: "},
        {"staged", true, "old", "上次升级被中断，已删除暂存目录: "},
        {"swapped", true, "new", "上次升级被中断，已删除暂存目录: "},
        // Not interrupted: the old folder waits for the new program's start.
        {"done", true, "new", "上次升级已完成，已删除旧版本: "},
        // No one-step swap: refused, with nothing beside it to put right.
        {"refused", false, "old", "删除上次升级留下的下载目录: ", false},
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
        EXPECT_EQ(leftBeside().isEmpty(), !c.leftBeside) << name << ": " << leftBeside().join(u' ').toStdString();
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
    // An old folder that its update's journal names, with a file of the
    // user's in it (saved there while the update ran), a folder
    // that only looks like a leftover, and a cache entry of another kind.
    const QString oldWithUserFile = installed + QStringLiteral(".old-1765000000000");
    ASSERT_TRUE(makeFolder(oldWithUserFile, "old"));
    ASSERT_TRUE(writeFile(oldWithUserFile + QStringLiteral("/notes.txt"), "mine"));
    ASSERT_TRUE(writeJournal(1765000000000, std::nullopt, TreeRemover::identify(oldWithUserFile)));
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

    // A copy run from a system folder never looks beside it, nor acts on a
    // journal naming its folder.
    const QString usrJournal = cache + QStringLiteral("/update-journal-5");
    ASSERT_TRUE(writeFile(usrJournal, "presenter update journal 1\n/usr\n"));
    const QStringList cacheBefore = QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QStringList besideBefore = leftBeside();
    log.clear();
    Upgrader::recoverAtStart(QStringLiteral("/usr/bin/presenter"), cache);
    EXPECT_EQ(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), cacheBefore);
    EXPECT_EQ(leftBeside(), besideBefore);
    EXPECT_EQ(log.lines(), QStringList());
}

// Only the folders a journal of this very folder's update names are
// touched: a look-alike that no update of ours made stays, however much it
// looks like ours.
TEST_F(InterruptedInstall, OnlyWhatAJournalNamesIsTouched)
{
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString local = home + QStringLiteral("/.local");
    const QString stray = installed + QStringLiteral(".staging-1765000000001");
    ASSERT_TRUE(makeFolder(installed, "new"));
    ASSERT_TRUE(writeFile(local + QStringLiteral("/bin/presenter"), "#!/bin/sh\necho mine\n", QFile::ExeOwner));
    // The user's own copies: one of the portable folder, unchanged, so that
    // it matches its manifest; one half-made.
    ASSERT_TRUE(makeFolder(installed + QStringLiteral(".old-1"), "old"));
    ASSERT_TRUE(writeFile(installed + QStringLiteral(".staging-3/share/a.txt"), "mine"));
    ASSERT_TRUE(writeFile(home + QStringLiteral("/.local.staging-1/share/a.txt"), "mine"));
    ASSERT_TRUE(makeFolder(home + QStringLiteral("/.local.old-2"), "old"));
    // A journal of an update that made only the stray staging folder.
    const QString journal = cache + QStringLiteral("/update-journal-1765000000001");
    ASSERT_TRUE(QDir().mkpath(stray + QStringLiteral("/bin")));
    ASSERT_TRUE(writeJournal(1765000000001, TreeRemover::identify(stray), std::nullopt));

    Upgrader::recoverAtStart(installed + QStringLiteral("/bin/presenter"), cache);
    Upgrader::recoverAtStart(local + QStringLiteral("/bin/presenter"), cache);
    EXPECT_EQ(leftBeside(), (QStringList{QStringLiteral("Presenter.old-1"), QStringLiteral("Presenter.staging-3")}));
    EXPECT_TRUE(PortableManifest::matches(installed + QStringLiteral(".old-1")));
    EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral(".local"), QStringLiteral(".local.old-2"), QStringLiteral(".local.staging-1")}));
    EXPECT_FALSE(QFileInfo::exists(journal)) << "a journal is done with once acted on";
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("上次升级被中断，已删除暂存目录: ") + stray});
}

// Killed while it removed the old folder, the recovery leaves a folder
// that may have lost its manifest: the journal, which says that the removal
// had begun, stays until a later start has finished it.
TEST_F(InterruptedInstall, ARemovalCutShortIsFinishedAtTheNextStart)
{
    for (const char* entry : {"share/presenter/portable", "share/b.txt"}) {
        QDir(apps).removeRecursively();
        QDir(cache).removeRecursively();
        ASSERT_TRUE(makeFolder(installed, "old"));
        ASSERT_TRUE(makeFolder(fresh, "new"));
        killAt("done", true);
        if (HasFatalFailure())
            return;
        const QStringList beside = leftBeside();
        ASSERT_EQ(beside.size(), 1) << beside.join(u' ').toStdString();
        const QString aside = apps + u'/' + beside.first();
        killRecoveryAfter(aside + u'/' + QLatin1String(entry));
        if (HasFatalFailure())
            return;
        EXPECT_FALSE(QFileInfo::exists(aside + u'/' + QLatin1String(entry))) << entry;
        EXPECT_EQ(journals().size(), 1) << entry << ": the journal stays while the removal is unfinished";

        log.clear();
        Upgrader::recoverAtStart(installed + QStringLiteral("/bin/presenter"), cache);
        EXPECT_EQ(readAll(installed + QStringLiteral("/bin/presenter")), "#!/bin/sh\necho new\n") << entry;
        EXPECT_EQ(leftBeside(), QStringList()) << entry;
        EXPECT_EQ(journals(), QStringList()) << entry;
        EXPECT_TRUE(log.lines().contains(QStringLiteral("上次升级已完成，已删除旧版本: ") + aside))
            << entry << ": " << log.lines().join(u'|').toStdString();
    }
}

} // namespace
