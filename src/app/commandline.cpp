/*
 * Turns the argument list into one CommandLine: the action to take, its text, and the flags a
 * normal run uses. parse builds a QCommandLineParser with every option, then picks the action
 * through a fixed chain of checks. The run mode, emulator and demo fields are filled whatever the
 * action is. commands() is the single list used both to accept a command and to name the choices
 * in the error.
 */
#include "app/commandline.h"

#include "appinfo.h"
#include "base/localizer.h"

#include <QCommandLineParser>

const QStringList& CommandLine::commands()
{
    // Function-local static: built on the first call and shared afterwards.
    static const QStringList names{QStringLiteral("settings"), QStringLiteral("black-screen"), QStringLiteral("timer"),
                                   QStringLiteral("update"), QStringLiteral("quit")};
    return names;
}

CommandLine CommandLine::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        localizedString("CliDescription", "无线演示器的桌面伴侣程序：聚光灯、放大镜、数字激光、黑屏计时与二维码分享。"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  localizedString("CliHelp", "显示本帮助并退出。"));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     localizedString("CliVersion", "显示版本并退出。"));
    // The login agent starts the application with "-runMode autoLaunched".
    const QCommandLineOption runMode(QStringLiteral("runMode"),
                                     localizedString("CliRunMode", "由登录项启动时使用。"),
                                     QStringLiteral("mode"));
    const QCommandLineOption deviceScan(QStringLiteral("device-scan"),
                                        localizedString("CliDeviceScan", "列出接收器及能否打开，然后退出。"));
    const QCommandLineOption watch(QStringLiteral("watch"),
                                   localizedString("CliWatch", "不显示窗口运行接收器连接，并逐行输出每条消息。"));
    const QCommandLineOption emulator(QStringLiteral("receiver-emulator"),
                                      localizedString("CliReceiverEmulator", "使用在此套接字上的模拟接收器。"),
                                      QStringLiteral("path"));
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  localizedString("CliDemo", "使用内置的演示接收器运行，循环播放一段演示。"));
    // Used by the crash handler only; not listed.
    QCommandLineOption crashReport(QStringLiteral("crash-report"), QString(), QStringLiteral("file"));
    crashReport.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(crashReport);
    const QCommandLineOption command({QStringLiteral("c"), QStringLiteral("command")},
                                     localizedString("CliCommand", "向正在运行的程序发送命令：settings、black-screen、timer、update 或 quit。"),
                                     QStringLiteral("command"));
    // Options are listed in the help text in the order they are added here.
    parser.addOption(command);
    parser.addOption(help);
    parser.addOption(demo);
    parser.addOption(version);
    parser.addOption(runMode);
    parser.addOption(deviceScan);
    parser.addOption(watch);
    parser.addOption(emulator);
    // Single-dash words such as "-runMode" are read as one long option rather than as a bundle of
    // one-letter flags. The login agent's "-runMode autoLaunched" depends on this.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    CommandLine result;
    // A parse failure, such as an unknown option or a missing value, returns at once with the
    // parser's message. No other field is filled.
    if (!parser.parse(arguments)) {
        result.action_ = Action::Error;
        result.text_ = parser.errorText();
        return result;
    }
    // The checks run in priority order. For example, "-c quit --version" gives ShowVersion and
    // never looks at the command, and "--help --device-scan --watch" gives ShowHelp before the
    // conflict check is reached.
    if (parser.isSet(crashReport)) {
        result.action_ = Action::CrashReport;
        result.crashReport_ = parser.value(crashReport);
    } else if (parser.isSet(help)) {
        result.action_ = Action::ShowHelp;
        result.text_ = parser.helpText();
    } else if (parser.isSet(version)) {
        result.action_ = Action::ShowVersion;
        result.text_ = QLatin1String(appinfo::kVersionText);
    } else if (parser.isSet(deviceScan) && parser.isSet(watch)) {
        result.action_ = Action::Error;
        result.text_ = localizedString("CliScanOrWatch", "--device-scan 与 --watch 只能选一个。");
    } else if (parser.isSet(command)) {
        result.command_ = parser.value(command);
        // The match is exact and case-sensitive, so "Quit" becomes an error that lists the five
        // names.
        if (commands().contains(result.command_)) {
            result.action_ = Action::SendCommand;
        } else {
            result.action_ = Action::Error;
            result.text_ = localizedString("CliUnknownCommand", "未知命令：%1（可用：%2）")
                               .arg(result.command_, commands().join(QStringLiteral(", ")));
        }
    } else if (parser.isSet(demo) && (parser.isSet(emulator) || parser.isSet(deviceScan) || parser.isSet(watch))) {
        result.action_ = Action::Error;
        result.text_ = localizedString("CliDemoAlone", "--demo 不能与 --receiver-emulator、--device-scan 或 --watch 同用。");
    } else if (parser.isSet(deviceScan)) {
        result.action_ = Action::DeviceScan;
    } else if (parser.isSet(watch)) {
        result.action_ = Action::Watch;
    } else if (!parser.positionalArguments().isEmpty()) {
        result.action_ = Action::Error;
        result.text_ = localizedString("CliUnexpectedArgument", "多余的参数：%1")
                           .arg(parser.positionalArguments().join(u' '));
    }
    // These three fields are set for every outcome, errors included. value() of an unset option is
    // empty, so a missing runMode compares false.
    result.autoLaunched_ = parser.value(runMode) == u"autoLaunched";
    result.receiverEmulator_ = parser.value(emulator);
    result.demo_ = parser.isSet(demo);
    return result;
}
