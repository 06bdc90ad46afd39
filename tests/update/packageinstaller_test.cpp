// The package: its checks, and the swap of the folders.
#include "update/packageinstaller.h"
#include "update/portablemanifest.h"
#include "update/updaterecovery.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qtprinters.h"
#include "tarball.h"
#include "testfiles.h"

namespace {

using testfiles::readAll;

using testfiles::write;

// A program that answers --version the way the real one does.
bool writeProgram(const QString& path, const QByteArray& version)
{
    // The script prints its version whatever arguments it gets, so a --version call gets that
    // answer; setting owner-only read, write and execute afterwards makes it runnable whatever the
    // umask left.
    return write(path, "#!/bin/sh\necho " + version + "\n")
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// verify returns an empty string when the data passes and a message otherwise; the second field is
// the announced MD5 and the third the SHA-256, and an empty digest field is skipped.
TEST(PackageCheckTest, SizeAndDigestsMustMatch)
{
    const QByteArray data("package bytes");
    // Hex digests of the 13 bytes, as a release would announce them next to the size.
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(PackageInstaller::verify(data, {data.size(), md5, {}}), QString());
    // An upper-case MD5 still passes, so the hex comparison ignores case; with both digests given,
    // both are checked.
    EXPECT_EQ(PackageInstaller::verify(data, {data.size(), md5.toUpper(), sha}), QString());
    EXPECT_EQ(PackageInstaller::verify(data, {data.size(), {}, sha}), QString());
    EXPECT_NE(PackageInstaller::verify(data, {data.size() + 1, md5, {}}), QString());
    // A size of 0 counts as no size announced, not as an empty package, so it is refused even with
    // a right digest.
    EXPECT_NE(PackageInstaller::verify(data, {0, md5, {}}), QString()) << "no size announced";
    // A well-formed MD5 of the right length that is not the data's digest is refused even though
    // the size matches.
    EXPECT_NE(PackageInstaller::verify(data, {data.size(), QString(32, u'0'), {}}), QString());
    // A wrong SHA-256 refuses the package although the MD5 beside it is right, so every digest
    // given must match.
    EXPECT_NE(PackageInstaller::verify(data, {data.size(), md5, QString(64, u'0')}), QString());
    EXPECT_NE(PackageInstaller::verify(data, {data.size(), {}, {}}), QString()) << "no digest announced";
}

// Before each test the installed folder holds the old program, version v1 and a portable manifest,
// and the fresh folder holds the new program, v2 and one extra nested file the installed one
// lacks.
class Swap : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeProgram(installed + QStringLiteral("/bin/presenter"), "old"));
        ASSERT_TRUE(write(installed + QStringLiteral("/share/version.txt"), "v1"));
        // The manifest is written after the files so it lists them; an empty string from write
        // means success.
        ASSERT_EQ(PortableManifest::write(installed), QString());
        // Journals go to cache, where journals() looks for them.
        installer.journalFolder = cache;
        ASSERT_TRUE(writeProgram(fresh + QStringLiteral("/bin/presenter"), "new"));
        ASSERT_TRUE(write(fresh + QStringLiteral("/share/version.txt"), "v2"));
        ASSERT_TRUE(write(fresh + QStringLiteral("/share/more/extra.txt"), "extra"));
    }
    // Lists the folder holding the installed one, where any staging or aside folder left by
    // install would show.
    QStringList parentEntries() const { return QDir(dir.filePath(QStringLiteral("apps"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }
    QStringList journals() const { return QDir(cache).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }
    // What the next start does, once the new program has started.
    void nextStart() const { UpdateRecovery::recoverFolder(installed, cache); }

    // dir is declared before the paths so it exists when their initializers call dir.filePath;
    // members are built in declaration order.
    QTemporaryDir dir;
    QString installed = dir.filePath(QStringLiteral("apps/Presenter"));
    QString fresh = dir.filePath(QStringLiteral("new/Presenter"));
    QString cache = dir.filePath(QStringLiteral("cache"));
    PackageInstaller installer;
};

TEST_F(Swap, TheNewFolderReplacesTheOldOneCompletely)
{
    // An empty answer means the swap happened; the extra file shows the new tree arrives whole
    // rather than merged.
    EXPECT_EQ(installer.install(fresh, installed), QString());
    EXPECT_EQ(readAll(installed + QStringLiteral("/share/version.txt")), "v2");
    EXPECT_EQ(readAll(installed + QStringLiteral("/share/more/extra.txt")), "extra");
    // The old folder waits beside it until the new program has started.
    const QStringList beside = parentEntries();
    ASSERT_EQ(beside.size(), 2);
    // entryList sorts by name, and "Presenter" is a prefix of the aside name, so the aside folder
    // is the second entry.
    EXPECT_TRUE(beside.at(1).startsWith(QStringLiteral("Presenter.old-"))) << beside.at(1).toStdString();
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("apps/") + beside.at(1) + QStringLiteral("/share/version.txt"))), "v1");
    // One journal stays in cache to tell the next start what to clean up.
    EXPECT_EQ(journals().size(), 1);
    nextStart();
    EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Presenter")}) << "the old folder is gone";
    EXPECT_EQ(journals(), QStringList());
}

// Where the file system cannot swap in one step, two renames would leave a
// moment with no program at all: nothing is changed instead.
TEST_F(Swap, OnlyTheOneStepSwapReplacesTheFolder)
{
    // Round 1 swaps in new1; round 2 turns the one-step swap off, so install answers kNoExchange
    // and new1 stays although fresh now holds new2; round 3 swaps in new3.
    const struct {
        bool exchange;
        const char* answer;
        QByteArray program; // at the installed path afterwards
    } cases[] = {
        {true, "", "#!/bin/sh\necho new1\n"},
        {false, PackageInstaller::kNoExchange, "#!/bin/sh\necho new1\n"},
        {true, "", "#!/bin/sh\necho new3\n"},
    };
    int round = 0;
    for (const auto& c : cases) {
        // The pre-increment makes the programs new1, new2 and new3, matching the order of the
        // cases.
        ASSERT_TRUE(writeProgram(fresh + QStringLiteral("/bin/presenter"), "new" + QByteArray::number(++round)));
        // With exchangeRenames false, install takes the path where no one-step swap is available.
        installer.exchangeRenames = c.exchange;
        EXPECT_EQ(installer.install(fresh, installed), QLatin1String(c.answer)) << round;
        EXPECT_EQ(readAll(installed + QStringLiteral("/bin/presenter")), c.program) << round;
        // The manifest still matches after each round, including the refused one, so round 3 can
        // replace the folder.
        EXPECT_TRUE(PortableManifest::matches(installed)) << "the next update may replace it";
        nextStart();
        EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Presenter")}) << round;
        EXPECT_EQ(journals(), QStringList()) << round;
    }
}

// Each new program fails a different way; after every case the old program must still be installed
// with no staging folder or journal left, and the next case starts from that state.
TEST_F(Swap, ANewProgramThatDoesNotAnswerLeavesTheOldFolder)
{
    const struct {
        const char* name;
        QByteArray program;
        QFile::Permissions permissions;
    } cases[] = {
        {"not executable", "#!/bin/sh\necho new\n", QFile::ReadOwner | QFile::WriteOwner},
        {"fails", "#!/bin/sh\nexit 3\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner},
        {"says nothing", "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner},
        {"not a program", "\x7f" "ELF broken", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner},
    };
    for (const auto& c : cases) {
        const QString program = fresh + QStringLiteral("/bin/presenter");
        ASSERT_TRUE(write(program, c.program) && QFile::setPermissions(program, c.permissions)) << c.name;
        EXPECT_NE(installer.install(fresh, installed), QString()) << c.name;
        EXPECT_EQ(readAll(installed + QStringLiteral("/bin/presenter")), "#!/bin/sh\necho old\n") << c.name;
        EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Presenter")}) << c.name << ": no staging left";
        EXPECT_EQ(journals(), QStringList()) << c.name << ": nor its journal";
    }
}

TEST_F(Swap, ACopyThatFailsHalfWayBringsTheOldFolderBack)
{
    int copies = 0;
    // copies becomes 1 on the first call, which copies; from the second call on, ++copies < 2 is
    // false and QFile::copy is never reached, so staging stops after one file.
    installer.copyFile = [&](const QString& from, const QString& to) { return ++copies < 2 && QFile::copy(from, to); };
    EXPECT_NE(installer.install(fresh, installed), QString());
    EXPECT_EQ(readAll(installed + QStringLiteral("/share/version.txt")), "v1");
    EXPECT_EQ(readAll(installed + QStringLiteral("/bin/presenter")), "#!/bin/sh\necho old\n");
    EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Presenter")});
    EXPECT_EQ(journals(), QStringList());
}

TEST_F(Swap, AFolderThatCannotBeMovedIsLeftAsItWas)
{
    const QString apps = dir.filePath(QStringLiteral("apps"));
    // With apps read and execute only, no entry in it can be renamed, so neither the installed
    // folder nor a staging folder can be moved.
    QFile::setPermissions(apps, QFile::ReadOwner | QFile::ExeOwner);
    // isWritable reports access for the running user, which permission bits do not limit for root.
    if (QFileInfo(apps).isWritable()) // running as root: permissions do not stop us
        GTEST_SKIP() << "permissions are not enforced for this user";
    EXPECT_NE(installer.install(fresh, installed), QString());
    // Write access comes back before the checks so the temporary folder can be removed at teardown
    // whatever they find.
    QFile::setPermissions(apps, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readAll(installed + QStringLiteral("/share/version.txt")), "v1");
}

} // namespace
