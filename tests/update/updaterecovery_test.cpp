// What the next start removes after an update: only the folders the install
// made, as it made them, never through a link and never another user's.
#include "update/packageinstaller.h"
#include "update/portablemanifest.h"
#include "update/treeremover.h"
#include "update/updatejournal.h"
#include "update/upgrader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/qtprinters.h"
#include "support/recordingsink.h"
#include "testfiles.h"

namespace {

using testfiles::readAll;
using testfiles::write;
using Identity = TreeRemover::Identity;

// Some other user than the one running the tests.
constexpr uid_t kStranger = 65534;

// The manifest is written last so it covers the program and a.txt; an empty error string means it
// was written.
bool makeFolder(const QString& folder, const QByteArray& version)
{
    return write(folder + QStringLiteral("/bin/presenter"), "#!/bin/sh\necho " + version + "\n",
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
           && write(folder + QStringLiteral("/share/a.txt"), version) && PortableManifest::write(folder).isEmpty();
}

// Calls symlink directly: it fails when something already exists at at and makes no folders.
bool link(const QString& target, const QString& at)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}

// Hands path (a link itself, not what it points at) to another user; false
// where we may not.
bool giveAway(const QString& path) { return ::lchown(QFile::encodeName(path).constData(), kStranger, kStranger) == 0; }

// Each test starts with a newer application folder installed and a Documents folder holding one
// letter; the staging and aside paths come from PackageInstaller for the installed folder and the
// fixed stamp.
class Recovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeFolder(installed, "new"));
        ASSERT_TRUE(write(documents + QStringLiteral("/letter.txt"), "dear"));
    }
    // Creates a journal for installed and the stamp, then replaces the folders it records with the
    // given identities, where nullopt records none; an empty file name from create means it
    // failed.
    bool writeJournal(std::optional<Identity> stagingFolder, std::optional<Identity> oldFolder) const
    {
        QString error;
        UpdateJournal::Entry journal = UpdateJournal::create(cache, installed, stamp, &error);
        journal.staging = stagingFolder;
        journal.old = oldFolder;
        return !journal.file.isEmpty() && UpdateJournal::save(journal);
    }
    // Recovery is handed the program inside the installed folder together with the cache folder.
    void nextStart() const { Upgrader::recoverAtStart(installed + QStringLiteral("/bin/presenter"), cache); }
    // Only files named like journals count, so a download folder in the cache does not.
    QStringList journals() const { return QDir(cache).entryList({QStringLiteral("update-journal-*")}, QDir::Files); }
    // Joins the log lines with | so a failing check prints them on one line.
    std::string logged() const { return log.lines().join(u'|').toStdString(); }

    QTemporaryDir dir;
    QString apps = dir.filePath(QStringLiteral("apps"));
    QString installed = apps + QStringLiteral("/Presenter");
    QString cache = dir.filePath(QStringLiteral("cache"));
    // A folder of the user's that nothing may reach through a link.
    QString documents = dir.filePath(QStringLiteral("Documents"));
    // A fixed stamp lets the tests know the staging and aside paths before any journal exists.
    qint64 stamp = 1765000000000;
    QString staging = PackageInstaller::stagingPath(installed, stamp);
    QString aside = PackageInstaller::asidePath(installed, stamp);
    RecordingSink log;
};

// A journal names folders; a folder of that name that the install did not
// make is the user's, however much it looks like ours.
TEST_F(Recovery, AFolderTheUpdateDidNotMakeStays)
{
    // Each case writes a journal that cannot prove the folders now at the staging and aside paths
    // were made by the update; recovery must keep both, log one line for each, staging first, and
    // still drop the journal.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    const QString moved = dir.filePath(QStringLiteral("moved"));
    const struct {
        const char* name;
        std::function<bool()> journal;
        const char* logged;
    } cases[] = {
        {"an older program's journal",
         [&] {
             return write(cache + QStringLiteral("/update-journal-") + QString::number(stamp),
                          "presenter update journal 1\n" + QFile::encodeName(installed) + "\n");
         },
         "上次升级的记录无法确认目录为升级所建，保留: "},
        {"a journal written before the folders came", [&] { return writeJournal(std::nullopt, std::nullopt); },
         "上次升级记录的目录已不是升级所建，保留: "},
        {"a journal of other folders",
         [&] { return QDir().mkpath(elsewhere) && writeJournal(TreeRemover::identify(elsewhere), TreeRemover::identify(installed)); },
         "上次升级记录的目录已不是升级所建，保留: "},
        {"the update's folders moved away, the user's put in their place",
         [&] {
             // The journal records the real staging and aside folders, which are then moved away,
             // so the folders later made at those paths have other identities.
             return QDir().mkpath(staging) && makeFolder(aside, "old")
                    && writeJournal(TreeRemover::identify(staging), TreeRemover::identify(aside))
                    && QDir().mkpath(moved) && QDir().rename(staging, moved + QStringLiteral("/staging"))
                    && QDir().rename(aside, moved + QStringLiteral("/old"));
         },
         "上次升级记录的目录已不是升级所建，保留: "},
    };
    for (const auto& c : cases) {
        // Everything a case may leave is removed, so each case starts with no journal and no
        // folders at those paths.
        QDir(cache).removeRecursively();
        QDir(elsewhere).removeRecursively();
        QDir(moved).removeRecursively();
        QDir(staging).removeRecursively();
        QDir(aside).removeRecursively();
        ASSERT_TRUE(c.journal()) << c.name;
        // The user's: a folder of slides, and a copy of the program that
        // matches its own manifest.
        ASSERT_TRUE(write(staging + QStringLiteral("/slides/talk.odp"), "talk")) << c.name;
        // The aside path gets a folder matching its own manifest, so a manifest match alone must
        // not get it removed.
        ASSERT_TRUE(makeFolder(aside, "copy")) << c.name;
        log.clear();
        nextStart();
        EXPECT_EQ(readAll(staging + QStringLiteral("/slides/talk.odp")), "talk") << c.name << ": " << logged();
        EXPECT_TRUE(PortableManifest::matches(aside)) << c.name;
        // The first case logs one message and the others another; each is followed by the path it
        // concerns.
        EXPECT_EQ(log.lines(), (QStringList{QString::fromUtf8(c.logged) + staging, QString::fromUtf8(c.logged) + aside})) << c.name;
        EXPECT_EQ(journals(), QStringList()) << c.name << ": it proves nothing, now or later";
    }
}

// Another user's folder of the name stays, even were the journal to record
// it exactly; and with it what it holds, and where its links lead.
TEST_F(Recovery, AnotherUsersFolderStays)
{
    ASSERT_TRUE(write(staging + QStringLiteral("/theirs.txt"), "theirs"));
    ASSERT_TRUE(link(documents, staging + QStringLiteral("/docs")));
    // Handing files to another user needs privileges, so without them the test is skipped.
    if (!giveAway(staging + QStringLiteral("/docs")) || !giveAway(staging + QStringLiteral("/theirs.txt")) || !giveAway(staging))
        GTEST_SKIP() << "cannot hand files to another user here";
    // The identity is taken after the handover, so the journal records the folder exactly as it
    // now is, owner included.
    const std::optional<Identity> theirs = TreeRemover::identify(staging);
    ASSERT_TRUE(theirs);
    ASSERT_TRUE(writeJournal(theirs, std::nullopt));

    nextStart();
    EXPECT_EQ(readAll(staging + QStringLiteral("/theirs.txt")), "theirs") << logged();
    EXPECT_TRUE(QFileInfo(staging + QStringLiteral("/docs")).isSymLink());
    EXPECT_EQ(readAll(documents + QStringLiteral("/letter.txt")), "dear");
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("上次升级记录的目录已不是升级所建，保留: ") + staging});
    // Even called directly with that exact identity, TreeRemover answers NotTheOne and removes
    // nothing from the other user's folder.
    EXPECT_EQ(TreeRemover().remove(staging, *theirs), TreeRemover::Result::NotTheOne);
    EXPECT_EQ(readAll(staging + QStringLiteral("/theirs.txt")), "theirs");
}

// In our own staging folder (cut short while copying, so without its
// manifest), a link goes and what it points at stays; what another user
// put there stays too.
TEST_F(Recovery, InOurFolderLinksGoAndAnotherUsersEntriesStay)
{
    ASSERT_TRUE(QDir().mkpath(staging));
    // The identity is recorded while the folder is still empty; adding entries afterwards does not
    // stop it from matching.
    ASSERT_TRUE(writeJournal(TreeRemover::identify(staging), std::nullopt));
    ASSERT_TRUE(write(staging + QStringLiteral("/bin/presenter"), "program"));
    ASSERT_TRUE(link(documents, staging + QStringLiteral("/docs")));
    ASSERT_TRUE(link(documents, staging + QStringLiteral("/bin/docs")));
    // Links to Documents at the top and one level down, and one to a single file in it.
    ASSERT_TRUE(link(documents + QStringLiteral("/letter.txt"), staging + QStringLiteral("/letter")));

    const bool stranger = write(staging + QStringLiteral("/share/theirs.txt"), "theirs")
                          && giveAway(staging + QStringLiteral("/share/theirs.txt"));
    // Without the stranger's file the folder holds only our entries and links, so all of it goes.
    if (!stranger)
        QFile::remove(staging + QStringLiteral("/share/theirs.txt"));
    nextStart();
    // Documents still holds just the letter: the links were removed without anything being removed
    // through them.
    EXPECT_EQ(QDir(documents).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("letter.txt")});
    EXPECT_EQ(readAll(documents + QStringLiteral("/letter.txt")), "dear");
    EXPECT_EQ(journals(), QStringList());
    if (!stranger) {
        EXPECT_FALSE(QFileInfo::exists(staging)) << logged();
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("上次升级被中断，已删除暂存目录: ") + staging});
        GTEST_SKIP() << "cannot hand files to another user here";
    }
    // Only what leads to the other user's file stays.
    EXPECT_EQ(readAll(staging + QStringLiteral("/share/theirs.txt")), "theirs") << logged();
    // Everything else went, including all three links; share stays only because it holds the
    // stranger's file.
    EXPECT_EQ(QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList{QStringLiteral("share")});
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("上次升级留下的目录含有其他文件，保留: ") + staging});
}

// A download folder left in the cache goes at the next start; a link in it
// goes without what it points at, and another user's file stays.
TEST_F(Recovery, ALeftDownloadFolderGoesWithoutFollowingItsLinks)
{
    // The download folder holds a file and links to Documents at two depths.
    const QString download = cache + QStringLiteral("/update-AbC123");
    ASSERT_TRUE(write(download + QStringLiteral("/package.tar.gz"), "package"));
    ASSERT_TRUE(link(documents, download + QStringLiteral("/docs")));
    ASSERT_TRUE(QDir().mkpath(download + QStringLiteral("/unpacked")));
    ASSERT_TRUE(link(documents, download + QStringLiteral("/unpacked/docs")));
    const QString theirs = cache + QStringLiteral("/update-XyZ789");
    // Only the folder itself is handed over; its file stays the running user's.
    const bool stranger = write(theirs + QStringLiteral("/theirs.txt"), "theirs") && giveAway(theirs);

    nextStart();
    EXPECT_FALSE(QFileInfo::exists(download)) << logged();
    EXPECT_EQ(QDir(documents).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("letter.txt")});
    EXPECT_EQ(readAll(documents + QStringLiteral("/letter.txt")), "dear");
    // contains rather than equality, so other lines logged in the same start, such as one about
    // the stranger's folder, do not matter.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("删除上次升级留下的下载目录: ") + download)) << logged();
    if (!stranger)
        GTEST_SKIP() << "cannot hand files to another user here";
    EXPECT_EQ(readAll(theirs + QStringLiteral("/theirs.txt")), "theirs") << "another user's folder stays";
}

// With no folder at the installed path the old one goes back there, but
// only the very folder the install moved aside: a look-alike's program
// would run at the next start.
TEST_F(Recovery, OnlyTheOldFolderItselfGoesBack)
{
    // Both rounds record the old folder, then move it aside; in the look-alike round the real one
    // is moved elsewhere and a folder with the same layout and a matching manifest takes its
    // place.
    for (const bool lookAlike : {false, true}) {
        // Removing apps clears the fixture's newer folder, so nothing is at the installed path
        // when recovery runs.
        QDir(apps).removeRecursively();
        QDir(cache).removeRecursively();
        ASSERT_TRUE(makeFolder(installed, "old"));
        ASSERT_TRUE(writeJournal(std::nullopt, TreeRemover::identify(installed)));
        // A rename within the same parent keeps the folder the journal recorded.
        ASSERT_TRUE(QDir().rename(installed, aside));
        if (lookAlike) {
            ASSERT_TRUE(QDir().rename(aside, dir.filePath(QStringLiteral("elsewhere"))));
            ASSERT_TRUE(makeFolder(aside, "look-alike"));
        }
        log.clear();
        nextStart();
        // The real old folder goes back to the installed path; the look-alike stays where it is
        // and nothing appears at the installed path.
        const QString kept = lookAlike ? aside : installed;
        EXPECT_EQ(readAll(kept + QStringLiteral("/bin/presenter")), lookAlike ? "#!/bin/sh\necho look-alike\n" : "#!/bin/sh\necho old\n")
            << lookAlike << ": " << logged();
        EXPECT_EQ(QFileInfo::exists(installed), !lookAlike) << lookAlike;
        EXPECT_EQ(journals(), QStringList()) << lookAlike;
    }
}

class Remover : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // top is named like a folder an install moved aside.
    QString top = dir.filePath(QStringLiteral("apps/Presenter.old-1"));
    QString documents = dir.filePath(QStringLiteral("Documents"));
};

// The moment that matters: an entry looked at as a folder becomes a link
// to somewhere else before it is entered.
TEST_F(Remover, AFolderSwappedForALinkIsNotEntered)
{
    const QString moved = dir.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(write(documents + QStringLiteral("/letter.txt"), "dear"));
    ASSERT_TRUE(write(top + QStringLiteral("/sub/a.txt"), "a"));
    ASSERT_TRUE(write(top + QStringLiteral("/sub/deeper/b.txt"), "b"));
    ASSERT_TRUE(write(top + QStringLiteral("/c.txt"), "c"));
    const std::optional<Identity> made = TreeRemover::identify(top);
    ASSERT_TRUE(made);

    TreeRemover remover;
    int swaps = 0;
    // looked is called with an entry after the remover has looked at it; on the first call for
    // sub, sub is moved out and a link to Documents put in its place.
    remover.looked = [&](const QString& entry) {
        if (entry == top + QStringLiteral("/sub") && swaps++ == 0) {
            // ASSERT inside the lambda works because the lambda returns void.
            ASSERT_TRUE(QDir().rename(entry, moved) && link(documents, entry));
        }
    };
    EXPECT_EQ(remover.remove(top, *made), TreeRemover::Result::Removed);
    // The hook ran a second time for sub, showing the remover looked at the changed entry again;
    // swaps is then 1, so nothing is swapped that time.
    EXPECT_EQ(swaps, 2) << "looked at again once it changed";
    EXPECT_FALSE(QFileInfo::exists(top));
    EXPECT_EQ(readAll(documents + QStringLiteral("/letter.txt")), "dear");
    // The moved folder was never entered, so its contents outside top are untouched.
    EXPECT_EQ(readAll(moved + QStringLiteral("/deeper/b.txt")), "b");
}

TEST_F(Remover, OnlyTheFolderItWasToldOfGoes)
{
    ASSERT_TRUE(write(documents + QStringLiteral("/letter.txt"), "dear"));
    const std::optional<Identity> ofDocuments = TreeRemover::identify(documents);
    ASSERT_TRUE(ofDocuments);
    // Each case builds what is at top, the identity the remover is given and the result it must
    // give; Documents must keep its letter in every case.
    const struct {
        const char* name;
        std::function<bool()> make; // what is at top
        std::function<Identity()> expected;
        TreeRemover::Result result;
    } cases[] = {
        {"nothing", [] { return true; }, [&] { return *ofDocuments; }, TreeRemover::Result::Missing},
        {"a link to the folder", [&] { return QDir().mkpath(dir.filePath(QStringLiteral("apps"))) && link(documents, top); },
         [&] { return *ofDocuments; }, TreeRemover::Result::NotTheOne},
        {"another folder", [&] { return write(top + QStringLiteral("/a.txt"), "a"); }, [&] { return *ofDocuments; },
         TreeRemover::Result::NotTheOne},
        {"the folder, recorded with another owner", [&] { return write(top + QStringLiteral("/a.txt"), "a"); },
         [&] {
             // Same folder and identity except for the owner, which alone is enough to refuse it.
             Identity other = *TreeRemover::identify(top);
             other.owner = kStranger;
             return other;
         },
         TreeRemover::Result::NotTheOne},
        {"the folder, read-only parts too",
         [&] {
             // The locked folder is read and execute only and its file read only, yet removal must
             // still succeed.
             return write(top + QStringLiteral("/locked/a.txt"), "a", QFile::ReadOwner)
                    && QFile::setPermissions(top + QStringLiteral("/locked"), QFile::ReadOwner | QFile::ExeOwner);
         },
         [&] { return *TreeRemover::identify(top); }, TreeRemover::Result::Removed},
        {"the folder, deeper than the bound",
         [&] {
             QString deep = top;
             // Two levels past kMaxDepth, so the deepest part lies beyond the bound while b.txt
             // lies within it.
             for (int i = 0; i < TreeRemover::kMaxDepth + 2; ++i)
                 deep += QStringLiteral("/d");
             return write(deep + QStringLiteral("/a.txt"), "a") && write(top + QStringLiteral("/b.txt"), "b");
         },
         [&] { return *TreeRemover::identify(top); }, TreeRemover::Result::Left},
    };
    for (const auto& c : cases) {
        // A link left at top by the link case is removed as a link before the folder cleanup.
        if (QFileInfo(top).isSymLink())
            QFile::remove(top);
        // The locked folder is made writable again so removeRecursively can clear it if it is
        // still there; on a missing path this call just fails.
        QFile::setPermissions(top + QStringLiteral("/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(top).removeRecursively();
        ASSERT_TRUE(c.make()) << c.name;
        // expected is called after make, so identify(top) sees the folder the case just built.
        EXPECT_EQ(TreeRemover().remove(top, c.expected()), c.result) << c.name;
        EXPECT_EQ(readAll(documents + QStringLiteral("/letter.txt")), "dear") << c.name;
        if (c.result == TreeRemover::Result::Removed) {
            EXPECT_FALSE(QFileInfo::exists(top)) << c.name;
        }
        if (c.result == TreeRemover::Result::Left) {
            EXPECT_FALSE(QFileInfo::exists(top + QStringLiteral("/b.txt"))) << c.name << ": the rest goes";
            // With Left, what lies within the bound is gone, while the chain of d folders reaching
            // past it stays.
            EXPECT_TRUE(QFileInfo::exists(top + QStringLiteral("/d"))) << c.name;
        }
    }
}

} // namespace
