/*
 * Checks how CommandLine::parse reads an argument list. A table maps each list to the expected
 * action and auto-launch flag, and requires a non-empty text for every error. Two more tests check
 * the version text and the receiver emulator's path.
 */
#include "app/commandline.h"

#include "appinfo.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, ChoosesTheAction)
{
    using A = CommandLine::Action;
    struct Case {
        QStringList arguments;
        A action;
        bool autoLaunched;
    };
    // Worked rules in the table: --help wins over --version; -runMode needs a value, and only
    // "autoLaunched" sets the flag; --watch and --device-scan together are an error; -c accepts
    // "settings" but rejects "reboot".
    const Case cases[] = {
        {{"presenter"}, A::Run, false},
        {{"presenter", "--version"}, A::ShowVersion, false},
        {{"presenter", "-v"}, A::ShowVersion, false},
        {{"presenter", "--help"}, A::ShowHelp, false},
        {{"presenter", "--help", "--version"}, A::ShowHelp, false},
        // The login agent's own arguments.
        {{"presenter", "-runMode", "autoLaunched"}, A::Run, true},
        {{"presenter", "-runMode", "other"}, A::Run, false},
        {{"presenter", "--bogus"}, A::Error, false},
        {{"presenter", "stray"}, A::Error, false},
        {{"presenter", "-runMode"}, A::Error, false},
        {{"presenter", "--watch"}, A::Watch, false},
        {{"presenter", "--device-scan"}, A::DeviceScan, false},
        {{"presenter", "--watch", "--receiver-emulator", "/tmp/s"}, A::Watch, false},
        {{"presenter", "--watch", "--device-scan"}, A::Error, false},
        {{"presenter", "--receiver-emulator"}, A::Error, false},
        {{"presenter", "-c", "settings"}, A::SendCommand, false},
        {{"presenter", "--command", "quit"}, A::SendCommand, false},
        {{"presenter", "-c", "reboot"}, A::Error, false},
        {{"presenter", "--crash-report", "/tmp/f"}, A::CrashReport, false},
    };
    for (const Case& c : cases) {
        const CommandLine line = CommandLine::parse(c.arguments);
        // The joined arguments are streamed so that a failure names its row.
        EXPECT_EQ(line.action(), c.action) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(line.autoLaunched(), c.autoLaunched) << c.arguments.join(' ').toStdString();
        // Only error results are required to carry a text; the wording is not checked.
        if (c.action == A::Error) {
            EXPECT_FALSE(line.text().isEmpty());
        }
    }
}

TEST(CommandLine, VersionTextIsShortVersionDotBuildNumber)
{
    const CommandLine line = CommandLine::parse({"presenter", "--version"});
    EXPECT_EQ(line.text(), QStringLiteral("%1.%2").arg(appinfo::kShortVersion, appinfo::kBuildNumber));
    // The build number adds exactly one dot: a short version with two dots gives a text with
    // three.
    EXPECT_EQ(line.text().count(u'.'), QString::fromLatin1(appinfo::kShortVersion).count(u'.') + 1);
}

} // namespace

TEST(CommandLine, ReceiverEmulatorPath)
{
    // The path is the argument after --receiver-emulator; without the option it is empty.
    EXPECT_EQ(CommandLine::parse({"presenter", "--watch", "--receiver-emulator", "/tmp/bus.sock"}).receiverEmulator(),
              "/tmp/bus.sock");
    EXPECT_TRUE(CommandLine::parse({"presenter", "--watch"}).receiverEmulator().isEmpty());
}
