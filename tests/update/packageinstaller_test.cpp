// The package: its checks, the safe unpacking and the swap of the folders.
#include "update/packageinstaller.h"
#include "update/packageunpacker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tarball.h"

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

// A program that answers --version the way the real one does.
bool writeProgram(const QString& path, const QByteArray& version)
{
    return write(path, "#!/bin/sh\necho " + version + "\n")
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(PackageCheckTest, SizeAndDigestsMustMatch)
{
    const QByteArray data("package bytes");
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(PackageInstaller::verify(data, {data.size(), md5, {}}), QString());
    EXPECT_EQ(PackageInstaller::verify(data, {data.size(), md5.toUpper(), sha}), QString());
    EXPECT_EQ(PackageInstaller::verify(data, {data.size(), {}, sha}), QString());
    EXPECT_NE(PackageInstaller::verify(data, {data.size() + 1, md5, {}}), QString());
    EXPECT_NE(PackageInstaller::verify(data, {0, md5, {}}), QString()) << "no size announced";
    EXPECT_NE(PackageInstaller::verify(data, {data.size(), QString(32, u'0'), {}}), QString());
    EXPECT_NE(PackageInstaller::verify(data, {data.size(), md5, QString(64, u'0')}), QString());
    EXPECT_NE(PackageInstaller::verify(data, {data.size(), {}, {}}), QString()) << "no digest announced";
}

class Unpack : public ::testing::Test {
protected:
    QString extract(const QList<TarEntry>& entries)
    {
        const QString archive = dir.filePath(QStringLiteral("p.tar.gz"));
        if (!write(archive, makeTarball(entries)))
            return QStringLiteral("cannot write the archive");
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        return PackageUnpacker::extract(archive, out);
    }
    QTemporaryDir dir;
    QString out = dir.filePath(QStringLiteral("unpacked/inner"));
};

TEST_F(Unpack, AnApplicationFolderUnpacksWithItsModesAndLinks)
{
    ASSERT_EQ(extract(applicationEntries(QStringLiteral("Presenter"), "v2")), QString());
    EXPECT_EQ(readAll(out + QStringLiteral("/Presenter/share/version.txt")), "v2");
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/Presenter/bin/presenter")).isExecutable());
    EXPECT_EQ(QFile::symLinkTarget(out + QStringLiteral("/Presenter/share/current")),
              out + QStringLiteral("/Presenter/share/version.txt"));
    EXPECT_EQ(PackageInstaller::applicationFolder(out), out + QStringLiteral("/Presenter"));
}

TEST_F(Unpack, AFolderReachedThroughALinkIsFine)
{
    // A home folder behind a link is common; only links inside the package count.
    QDir().mkpath(dir.filePath(QStringLiteral("real")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("home"))));
    out = dir.filePath(QStringLiteral("home/unpacked"));
    ASSERT_EQ(extract(applicationEntries(QStringLiteral("Presenter"), "v2")), QString());
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("real/unpacked/Presenter/share/version.txt"))), "v2");
}

TEST_F(Unpack, UnsafeEntriesRefuseTheWholePackage)
{
    const struct {
        const char* name;
        TarEntry bad;
    } cases[] = {
        {"parent", {QStringLiteral("Presenter/../../evil"), TarEntry::File, "x"}},
        {"absolute", {QStringLiteral("/tmp/evil"), TarEntry::File, "x"}},
        {"link outside", {QStringLiteral("Presenter/out"), TarEntry::Symlink, "../../.."}},
        {"absolute link", {QStringLiteral("Presenter/etc"), TarEntry::Symlink, "/etc"}},
        {"hard link outside", {QStringLiteral("Presenter/hard"), TarEntry::Hardlink, "../outside"}},
        {"fifo", {QStringLiteral("Presenter/pipe"), TarEntry::Fifo, {}}},
    };
    for (const auto& c : cases) {
        QList<TarEntry> entries = applicationEntries(QStringLiteral("Presenter"), "v2");
        entries.append(c.bad);
        EXPECT_NE(extract(entries), QString()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("evil")))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("unpacked/evil")))) << c.name;
    }
    // A link that stays inside is fine.
    QList<TarEntry> entries = applicationEntries(QStringLiteral("Presenter"), "v2");
    entries.append({QStringLiteral("Presenter/bin/alias"), TarEntry::Symlink, "../share/version.txt"});
    EXPECT_EQ(extract(entries), QString());
}

TEST_F(Unpack, ThePackageMustHoldOneApplicationFolder)
{
    QList<TarEntry> two = applicationEntries(QStringLiteral("A"), "a") + applicationEntries(QStringLiteral("B"), "b");
    ASSERT_EQ(extract(two), QString());
    EXPECT_EQ(PackageInstaller::applicationFolder(out), QString());
    ASSERT_EQ(extract({{QStringLiteral("Presenter"), TarEntry::Folder, {}, 0755},
                       {QStringLiteral("Presenter/bin"), TarEntry::File, "not a folder"}}),
              QString());
    EXPECT_EQ(PackageInstaller::applicationFolder(out), QString());
}

class Swap : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeProgram(installed + QStringLiteral("/bin/presenter"), "old"));
        ASSERT_TRUE(write(installed + QStringLiteral("/share/version.txt"), "v1"));
        ASSERT_TRUE(writeProgram(fresh + QStringLiteral("/bin/presenter"), "new"));
        ASSERT_TRUE(write(fresh + QStringLiteral("/share/version.txt"), "v2"));
        ASSERT_TRUE(write(fresh + QStringLiteral("/share/more/extra.txt"), "extra"));
    }
    QStringList parentEntries() const { return QDir(dir.filePath(QStringLiteral("apps"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }

    QTemporaryDir dir;
    QString installed = dir.filePath(QStringLiteral("apps/Presenter"));
    QString fresh = dir.filePath(QStringLiteral("new/Presenter"));
    PackageInstaller installer;
};

TEST_F(Swap, TheNewFolderReplacesTheOldOneCompletely)
{
    EXPECT_EQ(installer.install(fresh, installed), QString());
    EXPECT_EQ(readAll(installed + QStringLiteral("/share/version.txt")), "v2");
    EXPECT_EQ(readAll(installed + QStringLiteral("/share/more/extra.txt")), "extra");
    EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Presenter")}) << "the old folder is gone";
}

TEST_F(Swap, ACopyThatFailsHalfWayBringsTheOldFolderBack)
{
    int copies = 0;
    installer.copyFile = [&](const QString& from, const QString& to) { return ++copies < 2 && QFile::copy(from, to); };
    EXPECT_NE(installer.install(fresh, installed), QString());
    EXPECT_EQ(readAll(installed + QStringLiteral("/share/version.txt")), "v1");
    EXPECT_EQ(readAll(installed + QStringLiteral("/bin/presenter")), "#!/bin/sh\necho old\n");
    EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Presenter")});
}

TEST_F(Swap, AFolderThatCannotBeMovedIsLeftAsItWas)
{
    const QString apps = dir.filePath(QStringLiteral("apps"));
    QFile::setPermissions(apps, QFile::ReadOwner | QFile::ExeOwner);
    if (QFileInfo(apps).isWritable()) // running as root: permissions do not stop us
        GTEST_SKIP() << "permissions are not enforced for this user";
    EXPECT_NE(installer.install(fresh, installed), QString());
    QFile::setPermissions(apps, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readAll(installed + QStringLiteral("/share/version.txt")), "v1");
}

} // namespace
