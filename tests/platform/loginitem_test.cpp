/*
 * Checks the login item written for the app under the autostart folder of XDG_CONFIG_HOME: where
 * the file goes, that writing again replaces it, and how the executable path is quoted and escaped
 * in its Exec line. Each test points XDG_CONFIG_HOME at a folder that does not exist, inside a
 * fresh temporary directory, so writing must create the folders and no test sees another's file.
 * The parameterised cases pair each path with the Exec value expected, or with none where writing
 * must fail and leave no file behind.
 */
#include "appinfo.h"
#include "platform/loginitem.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

class LoginItem : public ::testing::Test {
protected:
    void SetUp() override { qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/no/such/folder")).toUtf8()); }

    QString contents() const
    {
        QFile file(platform::loginItemPath());
        // An empty string when there is no file, which the failure messages then print.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir dir;
};

TEST_F(LoginItem, IsWrittenBothWaysAndNeverDeleted)
{
    // The file is autostart/<identifier>.desktop under XDG_CONFIG_HOME.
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
    // Worked: My "Apps" becomes My \"Apps\" once quoted and My \\"Apps\\" in the file, while the
    // final \bin becomes \\\\bin.
    ASSERT_TRUE(platform::writeLoginItem(true, QStringLiteral("/home/a b/My \"Apps\"/$x/pre`s`enter\\bin")));
    // Inside quotes " ` $ \ take a backslash; the file format doubles each backslash.
    EXPECT_TRUE(contents().contains(
        QStringLiteral("\nExec=\"/home/a b/My \\\\\"Apps\\\\\"/\\\\$x/pre\\\\`s\\\\`enter\\\\\\\\bin\" -runMode autoLaunched\n")))
        << contents().toStdString();
}

struct ExecCase {
    const char* what;
    QString executable;
    // An empty optional means writeLoginItem must fail and leave no file.
    std::optional<QString> exec; // the Exec line's program part, or nothing written
};

// Lets gtest print a failing case by its what text.
void PrintTo(const ExecCase& c, std::ostream* os) { *os << c.what; }

// Inherits LoginItem so each case gets the same redirected config folder.
class LoginItemExec : public LoginItem, public ::testing::WithParamInterface<ExecCase> {};

// A reader undoes the file's string escapes, then the quoting, then the field
// codes: a literal percent is "%%", and the file holds one line per key.
TEST_P(LoginItemExec, HoldsTheExecutablePathAsTheDesktopEntryFormatRequires)
{
    const ExecCase& c = GetParam();
    const bool written = platform::writeLoginItem(true, c.executable);
    if (!c.exec) {
        EXPECT_FALSE(written);
        EXPECT_FALSE(QFile::exists(platform::loginItemPath())) << contents().toStdString();
        return;
    }
    ASSERT_TRUE(written);
    const QStringList lines = contents().split(u'\n');
    // Worked: /tmp/a$b\c% becomes "/tmp/a\\$b\\\\c%%": quoting puts a backslash before $ and \,
    // the file doubles each backslash, and % doubles on its own.
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=") + *c.exec + QStringLiteral(" -runMode autoLaunched")))
        << contents().toStdString();
    // The line break case writes \n, \t and \r as escapes, so the Exec line stays whole and
    // Hidden=false stays a line of its own.
    EXPECT_TRUE(lines.contains(QStringLiteral("Hidden=false"))) << "no line was split";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LoginItemExec,
    ::testing::Values(
        ExecCase{"plain", QStringLiteral("/opt/presenter/bin/presenter"), QStringLiteral(R"("/opt/presenter/bin/presenter")")},
        ExecCase{"percent", QStringLiteral("/home/ana/100% sure/presenter"),
                 QStringLiteral(R"("/home/ana/100%% sure/presenter")")},
        ExecCase{"field codes", QStringLiteral("/home/%u/%f/%%/presenter"),
                 QStringLiteral(R"("/home/%%u/%%f/%%%%/presenter")")},
        ExecCase{"percent beside escapes", QStringLiteral("/tmp/a$b\\c%"), QStringLiteral(R"("/tmp/a\\$b\\\\c%%")")},
        ExecCase{"line break and tab", QStringLiteral("/tmp/line\nbreak\tand\rreturn"),
                 QStringLiteral(R"("/tmp/line\nbreak\tand\rreturn")")},
        ExecCase{"shell characters", QStringLiteral("/tmp/it's <a> (b) & c; d | e ~ * ? #/presenter"),
                 QStringLiteral(R"("/tmp/it's <a> (b) & c; d | e ~ * ? #/presenter")")},
        ExecCase{"not ASCII", QStringLiteral("/home/李/演示/presenter"), QStringLiteral(R"("/home/李/演示/presenter")")},
        ExecCase{"control character", QStringLiteral("/tmp/bell\a/presenter"), std::nullopt},
        ExecCase{"delete character", QStringLiteral("/tmp/del\x7f/presenter"), std::nullopt}),
    [](const ::testing::TestParamInfo<ExecCase>& row) {
        // Test names take no spaces, so "not ASCII" becomes not_ASCII.
        std::string name = row.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

} // namespace
