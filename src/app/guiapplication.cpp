#include "app/guiapplication.h"

#include "app/appdelegate.h"
#include "app/commandhandler.h"
#include "app/commandline.h"
#include "app/crashreporting.h"
#include "app/demosession.h"
#include "app/singleinstance.h"
#include "app/statusitem.h"
#include "base/clock.h"
#include "base/localizer.h"
#include "config/localconfig.h"
#include "platform/desktop.h"
#include "platform/eventmonitors.h"
#include "platform/paths.h"
#include "platform/systemhidbus.h"
#include "platform/systeminfo.h"
#include "platform/termination.h"
#include "receiver/emulatedhidbus.h"
#include "receiver/usbhid.h"
#include "scenes/alarmplayer.h"
#include "settings/appimages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

std::unique_ptr<platform::HidBus> makeBus(const CommandLine& commandLine)
{
    if (!commandLine.receiverEmulator().isEmpty())
        return std::make_unique<EmulatedHidBus>(commandLine.receiverEmulator());
    return platform::createSystemHidBus();
}

void warnMultiInstance()
{
    QMessageBox box(QMessageBox::Warning, localizedString("Warning", "警告"),
                    localizedString("WarningMultiInstance", "应用程序已经打开"));
    box.setStyleSheet(appimages::styleSheet());
    box.addButton(localizedString("PromptOk", "好"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace

int runGuiApplication(const CommandLine& commandLine)
{
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(appimages::icon(QStringLiteral("AppIcon")));

    SingleInstance instance(SingleInstance::defaultName());
    if (!instance.claim()) {
        // Nothing else starts: no receiver, no log collection, no status item.
        // Starting the program again is how a Linux desktop's launcher asks
        // to see it: the running copy comes forward, and a box tells only
        // when that copy does not answer.
        if (!instance.activateOther())
            warnMultiInstance();
        return 0;
    }

    // The demonstration runs on settings of its own and its built-in receiver.
    const std::unique_ptr<DemoSession> demo = commandLine.demo() ? std::make_unique<DemoSession>() : nullptr;
    // The crash report collector, with its handlers, before anything else runs.
    startCrashReporting(demo ? demo->config() : LocalConfig::instance());
    if (!demo)
        UsbHid::useBus(makeBus(commandLine));
    const std::unique_ptr<platform::Desktop> desktop = platform::createDesktop();
    const std::unique_ptr<platform::EventMonitors> monitors = platform::createEventMonitors();
    AlarmPlayer timerAlarm(platform::appCacheFolder());
    AlarmPlayer antiLoss(platform::appCacheFolder(), AlarmPlayer::antiLossSound());
    const QStringList arguments = QCoreApplication::arguments().mid(1);

    AppEnvironment environment;
    environment.hid = demo ? &demo->hid() : &UsbHid::instance();
    environment.config = demo ? &demo->config() : &LocalConfig::instance();
    environment.desktop = desktop.get();
    environment.monitors = monitors.get();
    environment.clock = &Clock::system();
    environment.timerAlarm = &timerAlarm;
    environment.antiLossSound = &antiLoss;
    environment.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    environment.terminate = [] { QCoreApplication::quit(); };
    // By the path this copy was started from: after an update that path holds
    // the new version, while this process still runs the old file.
    const QString program = QCoreApplication::applicationFilePath();
    environment.relaunch = [&instance, arguments, program] {
        // The new copy must not find this one still listening.
        instance.release();
        QProcess::startDetached(program, arguments);
    };
    environment.statusAreaAvailable = StatusItem::isAvailable();
    environment.statusAreaProbe = [] { return StatusItem::isAvailable(); };
    environment.restrictedSession = !desktop->movesPointerEverywhere();
    environment.pid = QCoreApplication::applicationPid();
    environment.executable = QCoreApplication::applicationFilePath();
    environment.updateCacheFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);

    AppDelegate delegate(environment);
    if (demo)
        demo->attach(delegate, [] { return StatusItem::isAvailable(); });
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::reopen);
    CommandHandler commands(delegate);
    QObject::connect(&instance, &SingleInstance::commandReceived, &delegate,
                     [&commands](const QString& command) { commands.run(command); });
    platform::onTerminationRequest(&delegate, [&delegate] { delegate.quit(); });

    delegate.applicationDidFinishLaunching();
    const int status = QApplication::exec();
    delegate.applicationWillTerminate();
    return status;
}
