#include "appinfo.h"
#include "platform/loginitem.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class LoginItem : public ::testing::Test {
protected:
    void SetUp() override { qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/no/such/folder")).toUtf8()); }

    QString contents() const
    {
        QFile file(platform::loginItemPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir dir;
};

TEST_F(LoginItem, IsWrittenBothWaysAndNeverDeleted)
{
    EXPECT_EQ(platform::loginItemPath(), dir.path() + QStringLiteral("/no/such/folder/autostart/")
                                             + QLatin1String(appinfo::kIdentifier) + QStringLiteral(".desktop"));
    ASSERT_TRUE(platform::writeLoginItem(false, QStringLiteral("/opt/presenter/bin/presenter")));
    QString text = contents();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/presenter/bin/presenter\" -runMode autoLaunched\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nHidden=true\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nX-GNOME-Autostart-enabled=false\n")));

    ASSERT_TRUE(platform::writeLoginItem(true, QStringLiteral("/opt/presenter/bin/presenter")));
    text = contents();
    EXPECT_TRUE(text.contains(QStringLiteral("\nHidden=false\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nX-GNOME-Autostart-enabled=true\n")));
    EXPECT_EQ(text.count(QStringLiteral("Exec=")), 1) << "the entry is replaced, not appended to";
}

TEST_F(LoginItem, ExecutablePathIsQuotedAsTheDesktopEntryFormatRequires)
{
    ASSERT_TRUE(platform::writeLoginItem(true, QStringLiteral("/home/a b/My \"Apps\"/$x/pre`s`enter\\bin")));
    // Inside quotes " ` $ \ take a backslash; the file format doubles each backslash.
    EXPECT_TRUE(contents().contains(
        QStringLiteral("\nExec=\"/home/a b/My \\\\\"Apps\\\\\"/\\\\$x/pre\\\\`s\\\\`enter\\\\\\\\bin\" -runMode autoLaunched\n")))
        << contents().toStdString();
}

} // namespace
