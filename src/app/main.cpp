#include "app/commandline.h"
#include "app/receivercommands.h"
#include "appinfo.h"
#include "base/localizer.h"
#include "diag/logwrite.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(appinfo::kName));
    QCoreApplication::setApplicationVersion(QLatin1String(appinfo::kVersionText));
    QCoreApplication::setOrganizationDomain(QStringLiteral("orvalis.com"));

    const CommandLine commandLine = CommandLine::parse(QCoreApplication::arguments());
    switch (commandLine.action()) {
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion:
        std::fputs(qPrintable(commandLine.text() + u'\n'), stdout);
        return 0;
    case CommandLine::Action::Error:
        std::fputs(qPrintable(commandLine.text() + u'\n'), stderr);
        return 2;
    case CommandLine::Action::DeviceScan:
        return receivercommands::deviceScan(commandLine.receiverEmulator(), stdout);
    case CommandLine::Action::Watch:
        return receivercommands::watch(commandLine.receiverEmulator(), stdout);
    case CommandLine::Action::Run:
        break;
    }

    logWrite("启动应用程序: %@ 版本: %@", localizedString("AppName", "Presenter"),
             appinfo::kVersionText);
    // The receiver link, the overlays and the status item join here as they
    // are built; until then the application only records its start.
    std::fputs(qPrintable(localizedString("CliNothingToRun", "应用程序核心尚未包含在此版本中。") + u'\n'), stderr);
    return 0;
}
