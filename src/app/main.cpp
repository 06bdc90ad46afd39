/*
 * Entry point. It parses the raw arguments once to decide whether a display is needed, and builds
 * either a widget application or a plain core application. It then parses again from the
 * application's own argument list and dispatches on the action. Help, version and errors print and
 * exit; scan and watch run headless after crash reporting starts; send-command hands a command to
 * a running copy over the single-instance socket; crash-report runs the reporter. Only Run goes on
 * to the GUI.
 */
#include "app/commandline.h"
#include "app/crashreporting.h"
#include "app/guiapplication.h"
#include "app/receivercommands.h"
#include "app/singleinstance.h"
#include "base/localizer.h"
#include "config/localconfig.h"
#include "appinfo.h"
#include "diag/crashhandler.h"
#include "platform/systeminfo.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

// Converts argv with the local 8-bit codec, so the first parse can run before any QCoreApplication
// exists.
QStringList argumentList(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QLatin1String(appinfo::kName));
    QCoreApplication::setApplicationVersion(QLatin1String(appinfo::kVersionText));
    QCoreApplication::setOrganizationDomain(QStringLiteral("orvalis.com"));

    // The commands that print or watch run without a display; only the
    // application itself needs one.
    const bool gui = CommandLine::parse(argumentList(argc, argv)).needsDisplay();
    // Held through a pointer so the concrete type can be chosen at run time; it lives until main
    // returns, across every branch below.
    std::unique_ptr<QCoreApplication> app;
    if (gui) {
        // Overlays above every window, pointer warps and global input need
        // X11; in a Wayland session that is its X11 compatibility server.
        if (platform::isWaylandSession() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "xcb");
        QGuiApplication::setDesktopFileName(QLatin1String(appinfo::kIdentifier));
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    // Parsed again from the application's own list now that one exists; this is the command line
    // every branch below uses.
    const CommandLine commandLine = CommandLine::parse(QCoreApplication::arguments());
    switch (commandLine.action()) {
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion:
        std::fputs(qPrintable(commandLine.text() + u'\n'), stdout);
        return 0;
    case CommandLine::Action::Error:
        std::fputs(qPrintable(commandLine.text() + u'\n'), stderr);
        // A usage error exits with 2, distinct from the 1 of a failed send.
        return 2;
    case CommandLine::Action::DeviceScan:
        startCrashReporting(LocalConfig::instance());
        return receivercommands::deviceScan(commandLine.receiverEmulator(), stdout);
    case CommandLine::Action::Watch:
        startCrashReporting(LocalConfig::instance());
        return receivercommands::watch(commandLine.receiverEmulator(), stdout);
    case CommandLine::Action::SendCommand: {
        // A client only: it never calls claim, it just connects to the running copy's socket.
        SingleInstance instance(SingleInstance::defaultName());
        // True only when a copy answered and took the bytes in time; otherwise the exit status is
        // 1.
        if (instance.sendCommand(commandLine.command()))
            return 0;
        std::fputs(qPrintable(localizedString("CliNotRunning", "Presenter 没有在运行。") + u'\n'), stderr);
        return 1;
    }
    case CommandLine::Action::CrashReport:
        return crashhandler::runCrashReporter(commandLine.crashReport());
    case CommandLine::Action::Run:
        break;
    }
    // Only Run breaks out of the switch to here; every other action has already returned.
    return runGuiApplication(commandLine);
}
