// Unpacking a package: only what stays inside its top folder, within bounds.
#include "update/packageinstaller.h"
#include "update/packageunpacker.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/qtprinters.h"
#include "tarball.h"
#include "testfiles.h"

namespace {

using testfiles::readAll;

using testfiles::write;

// lstat reports a link's own mode rather than its target's; the mask keeps the permission, set-id
// and sticky bits, and a failed lstat gives 0, which matches no expected mode.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class Unpack : public ::testing::Test {
protected:
    // The archive is rebuilt and out emptied and remade on every call, so cases run in a loop
    // never see an earlier case's files; the result is the unpacker's error text, empty on
    // success.
    QString extract(const QList<TarEntry>& entries)
    {
        const QString archive = dir.filePath(QStringLiteral("p.tar.gz"));
        if (!write(archive, makeTarball(entries)))
            return QStringLiteral("cannot write the archive");
        // out sits two levels deep so a path climbing out of it lands at dir/unpacked/evil or
        // dir/evil, which the refusal test looks for.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        return PackageUnpacker::extract(archive, out);
    }
    // Every link below out, followed to its end by the file system, stays
    // inside the top folder.
    bool noLinkLeadsOut(const QString& top)
    {
        // The canonical path resolves any link in top's own path, as in the home-behind-a-link
        // test; the trailing slash keeps a sibling such as Presenter2 from passing the prefix
        // test.
        const QString inside = QFileInfo(top).canonicalFilePath() + u'/';
        QDirIterator it(top, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo link(it.next());
            // exists follows the link, so a link that leads nowhere is skipped, and
            // canonicalFilePath gives where the file system ends up.
            if (link.isSymLink() && link.exists() && !(link.canonicalFilePath() + u'/').startsWith(inside))
                return false;
        }
        return true;
    }
    QTemporaryDir dir;
    QString out = dir.filePath(QStringLiteral("unpacked/inner"));
};

TEST_F(Unpack, AnApplicationFolderUnpacksWithItsModesAndLinks)
{
    ASSERT_EQ(extract(applicationEntries(QStringLiteral("Presenter"), "v2")), QString());
    EXPECT_EQ(readAll(out + QStringLiteral("/Presenter/share/version.txt")), "v2");
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/Presenter/bin/presenter")).isExecutable());
    // The stored target is the relative version.txt; symLinkTarget resolves it against share and
    // returns the absolute path.
    EXPECT_EQ(QFile::symLinkTarget(out + QStringLiteral("/Presenter/share/current")),
              out + QStringLiteral("/Presenter/share/version.txt"));
    // applicationFolder finds the single top folder below out.
    EXPECT_EQ(PackageInstaller::applicationFolder(out), out + QStringLiteral("/Presenter"));
}

TEST_F(Unpack, AFolderReachedThroughALinkIsFine)
{
    // A home folder behind a link is common; only links inside the package count.
    QDir().mkpath(dir.filePath(QStringLiteral("real")));
    // out's own parent is reached through home, a link, and extraction still succeeds, writing
    // into real.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("home"))));
    out = dir.filePath(QStringLiteral("home/unpacked"));
    ASSERT_EQ(extract(applicationEntries(QStringLiteral("Presenter"), "v2")), QString());
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("real/unpacked/Presenter/share/version.txt"))), "v2");
}

TEST_F(Unpack, UnsafeEntriesRefuseTheWholePackage)
{
    // Link entries keep TarEntry's default mode; only the target text matters here.
    const auto link = [](const char* path, const char* target) {
        return TarEntry{QLatin1String(path), TarEntry::Symlink, target};
    };
    // Every bad list follows a complete application folder, so the refusal holds even with good
    // entries present; each is matched by a substring of its error.
    const struct {
        const char* name;
        QList<TarEntry> bad;
        const char* reason; // the rule that refuses it
    } cases[] = {
        {"parent", {{QStringLiteral("Presenter/../../evil"), TarEntry::File, "x"}}, "unsafe path"},
        {"absolute", {{QStringLiteral("/tmp/evil"), TarEntry::File, "x"}}, "unsafe path"},
        {"link outside", {link("Presenter/out", "../../..")}, "link leading outside"},
        {"absolute link", {link("Presenter/etc", "/etc")}, "link leading outside"},
        {"link to the folder that holds the top folder", {link("Presenter/up", "..")}, "link leading outside"},
        // Each link alone stays inside by its text; followed, the last one leads out.
        {"chain of links",
         {{QStringLiteral("Presenter/a/b"), TarEntry::Folder, {}, 0755},
          link("Presenter/a/b/l0", ".."),
          link("Presenter/a/b/l1", "l0/.."),
          link("Presenter/a/b/l2", "l1/..")},
         "link leading outside"},
        {"chain of links, the last link first",
         {{QStringLiteral("Presenter/a/b"), TarEntry::Folder, {}, 0755},
          link("Presenter/a/b/l2", "l1/.."),
          link("Presenter/a/b/l1", "l0/.."),
          link("Presenter/a/b/l0", "..")},
         "link leading outside"},
        {"link as the top folder", {link("Up", ".")}, "link as the package's top folder"},
        {"hard link outside", {{QStringLiteral("Presenter/hard"), TarEntry::Hardlink, "../outside"}}, "hard link"},
        {"hard link inside", {{QStringLiteral("Presenter/hard"), TarEntry::Hardlink, "Presenter/share/version.txt"}},
         "hard link"},
        {"fifo", {{QStringLiteral("Presenter/pipe"), TarEntry::Fifo, {}}}, "unexpected entry"},
        {"a line break in a name", {{QStringLiteral("Presenter/a\n2026-12-13 10:00:00 forged"), TarEntry::File, "x"}},
         "control character"},
        {"sparse file", {{QStringLiteral("Presenter/holes"), TarEntry::Sparse, "x", 0644, 1 << 20}}, "sparse entry"},
    };
    for (const auto& c : cases) {
        QList<TarEntry> entries = applicationEntries(QStringLiteral("Presenter"), "v2");
        entries.append(c.bad);
        const QString error = extract(entries);
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
        // Neither path where the parent-climbing entries would land may exist, so nothing was
        // written outside out.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("evil")))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("unpacked/evil")))) << c.name;
    }
    // Links that stay inside are fine, also through one another.
    QList<TarEntry> entries = applicationEntries(QStringLiteral("Presenter"), "v2");
    entries.append({QStringLiteral("Presenter/bin/alias"), TarEntry::Symlink, "../share/version.txt"});
    entries.append({QStringLiteral("Presenter/a/b"), TarEntry::Folder, {}, 0755});
    // Here l0 is Presenter/a, l1 is Presenter and l2 is Presenter/share, so every link in the
    // chain stays inside.
    entries.append(link("Presenter/a/b/l0", ".."));
    entries.append(link("Presenter/a/b/l1", "l0/.."));
    entries.append(link("Presenter/a/b/l2", "l1/share"));
    EXPECT_EQ(extract(entries), QString());
    // Checks through the file system as well that every unpacked link ends inside Presenter.
    EXPECT_TRUE(noLinkLeadsOut(out + QStringLiteral("/Presenter")));
}

TEST_F(Unpack, ThePackageMustHoldOneApplicationFolder)
{
    // Two top folders unpack without error, but applicationFolder then finds no single application
    // and returns an empty string.
    QList<TarEntry> two = applicationEntries(QStringLiteral("A"), "a") + applicationEntries(QStringLiteral("B"), "b");
    ASSERT_EQ(extract(two), QString());
    EXPECT_EQ(PackageInstaller::applicationFolder(out), QString());
    // One top folder whose bin is a file rather than a folder is not accepted as an application
    // either.
    ASSERT_EQ(extract({{QStringLiteral("Presenter"), TarEntry::Folder, {}, 0755},
                       {QStringLiteral("Presenter/bin"), TarEntry::File, "not a folder"}}),
              QString());
    EXPECT_EQ(PackageInstaller::applicationFolder(out), QString());
}

TEST_F(Unpack, TheUnpackedSizeIsBoundedByThePackageSize)
{
    // Zeros pack a thousandfold: 4 MiB from a few kilobytes.
    QList<TarEntry> bomb = applicationEntries(QStringLiteral("Presenter"), "v2");
    // 4 << 20 is 4 MiB, far above what a package of a few kilobytes is allowed to unpack to.
    bomb.append({QStringLiteral("Presenter/share/zeros"), TarEntry::File, QByteArray(4 << 20, '\0')});
    const QString error = extract(bomb);
    EXPECT_TRUE(error.contains(QLatin1String("unpacks to more than"))) << error.toStdString();
    qint64 written = 0;
    // Hidden files count too, so every byte written under out is summed.
    QDirIterator it(out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        written += QFileInfo(it.next()).size();
    // Less than 1 MiB on disk shows the unpacker stopped well before writing the 4 MiB file.
    EXPECT_LT(written, 1 << 20) << "refused before the bytes are written";

    // Data that does not pack is fine.
    QByteArray noise(256 << 10, '\0');
    // A fixed seed gives the same 256 KiB each run; random bytes barely compress, so the package
    // is about as large as what it unpacks to and stays within the bound.
    QRandomGenerator random(7);
    for (char& byte : noise)
        byte = char(random.generate());
    QList<TarEntry> plain = applicationEntries(QStringLiteral("Presenter"), "v2");
    plain.append({QStringLiteral("Presenter/share/noise"), TarEntry::File, noise});
    EXPECT_EQ(extract(plain), QString());
}

TEST_F(Unpack, ModesFollowTheUmaskWithoutSetIdOrWorldWrite)
{
    // The umask is set only around extract and restored before the first ASSERT, so a failing
    // check cannot leave the process with 027.
    const mode_t saved = ::umask(027);
    const QString error = extract({{QStringLiteral("Presenter"), TarEntry::Folder, {}, 0777},
                                   {QStringLiteral("Presenter/bin"), TarEntry::Folder, {}, 01777},
                                   {QStringLiteral("Presenter/bin/presenter"), TarEntry::File, "#!/bin/sh\n", 06777},
                                   {QStringLiteral("Presenter/shared"), TarEntry::File, "x", 0666},
                                   {QStringLiteral("Presenter/locked"), TarEntry::File, "x", 0000}});
    ::umask(saved);
    ASSERT_EQ(error, QString());
    const QString top = out + QStringLiteral("/Presenter");
    // 0777 under umask 027 gives 0750.
    EXPECT_EQ(modeOf(top), 0750u);
    // 01777 loses the sticky bit and the group write and world bits, leaving 0750.
    EXPECT_EQ(modeOf(top + QStringLiteral("/bin")), 0750u);
    // 06777 loses setuid and setgid as well, leaving 0750.
    EXPECT_EQ(modeOf(top + QStringLiteral("/bin/presenter")), 0750u);
    // 0666 under umask 027 gives 0640.
    EXPECT_EQ(modeOf(top + QStringLiteral("/shared")), 0640u);
    // 0000 comes out as 0600, so owner read and write are added.
    EXPECT_EQ(modeOf(top + QStringLiteral("/locked")), 0600u) << "the owner can still copy and remove it";
}

} // namespace
