// The package: its checks, and the swap of the folders.
#include "update/packageinstaller.h"
#include "update/portablemanifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qtprinters.h"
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

TEST_F(Swap, BothWaysOfSwappingLeaveTheNewFolderWithItsManifest)
{
    for (const bool exchange : {true, false}) {
        ASSERT_TRUE(writeProgram(fresh + QStringLiteral("/bin/presenter"), exchange ? "new1" : "new2"));
        installer.exchangeRenames = exchange;
        EXPECT_EQ(installer.install(fresh, installed), QString()) << exchange;
        EXPECT_EQ(readAll(installed + QStringLiteral("/bin/presenter")),
                  QByteArray("#!/bin/sh\necho ") + (exchange ? "new1" : "new2") + "\n");
        EXPECT_TRUE(PortableManifest::matches(installed)) << "the next update may replace it";
        EXPECT_EQ(parentEntries(), QStringList{QStringLiteral("Presenter")}) << exchange;
    }
}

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
    }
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
