/*
 * Configures the shared log collector from the config and hands the same collection settings to
 * the crash handler. The handler also gets an app line, a system line, the cache folder to write
 * to and the program path. The handler is installed first and the collector is started last.
 */
#include "app/crashreporting.h"

#include "appinfo.h"
#include "base/localizer.h"
#include "config/localconfig.h"
#include "diag/crashhandler.h"
#include "diag/logcollect.h"
#include "platform/paths.h"
#include "platform/systeminfo.h"

#include <QCoreApplication>
#include <QUrl>

void startCrashReporting(const LocalConfig& config)
{
    LogCollect::Configuration collect;
    collect.collectUrl = QUrl(config.collectServiceUrl());
    collect.key = config.collectKey();
    collect.deviceId = LogCollect::deviceNumber(LogCollect::machineId());
    LogCollect& collector = LogCollect::sharedManager();
    collector.configure(collect);
    const platform::OsVersion os = platform::osVersion();
    crashhandler::Setup setup;
    setup.collect = collect;
    setup.appLine = QStringLiteral("应用程序: %1 版本: %2")
                        .arg(localizedString("AppName", "Presenter"), QLatin1String(appinfo::kVersionText));
    setup.systemLine = QStringLiteral("操作系统: %1 版本: %2").arg(os.name, os.version);
    setup.folder = platform::appCacheFolder();
    setup.executable = QCoreApplication::applicationFilePath();
    crashhandler::installUncaughtExceptionHandler(setup);
    collector.start();
}
