// The install as the application runs it, in a process of its own, for the
// interrupted-install test: it prepares its private download folder in the
// cache, installs, and at the stage it is told to stop at says so on its
// output and waits there to be killed.
//   update_install_child <new folder> <install path> <cache> <stage> <exchange 0|1>
// Or the next start's recovery, stopped right after one entry was removed:
//   update_install_child recover <install path> <cache> <entry>
#include "diag/logsink.h"
#include "update/packageinstaller.h"
#include "update/treeremover.h"
#include "update/updaterecovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace {

// The recovery's log lines are the test's to check, not the user's log.
class QuietSink final : public LogSink {
public:
    void logWrite(const QString&) override {}
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QuietSink quiet;
    LogSink::install(&quiet);
    const QStringList args = app.arguments();
    const bool recover = args.size() == 5 && args.at(1) == u"recover";
    if (args.size() != 6 && !recover)
        return 2;
    const QString stopAt = args.at(4);
    const auto stop = [&](const QString& stage) {
        if (stage != stopAt)
            return;
        std::printf("stopped at %s\n", qPrintable(stage));
        std::fflush(stdout);
        for (;;)
            ::pause();
    };
    if (recover) {
        TreeRemover remover;
        remover.removed = stop;
        UpdateRecovery::recoverFolder(args.at(2), args.at(3), remover);
        std::printf("done\n");
        return 0;
    }
    QDir().mkpath(args.at(3));
    QTemporaryDir work(QDir(args.at(3)).filePath(QStringLiteral("update-XXXXXX")));
    if (!work.isValid() || !QFile::copy(args.at(1) + QStringLiteral("/bin/presenter"), work.filePath(QStringLiteral("package"))))
        return 2;

    PackageInstaller installer;
    installer.exchangeRenames = args.at(5) == u"1";
    installer.journalFolder = args.at(3);
    int copies = 0;
    installer.copyFile = [&](const QString& from, const QString& to) {
        const bool copied = QFile::copy(from, to);
        if (++copies == 2)
            stop(QStringLiteral("copying"));
        return copied;
    };
    installer.reached = [&](const char* stage) { stop(QLatin1String(stage)); };
    const QString error = installer.install(args.at(1), args.at(2));
    stop(error.isEmpty() ? QStringLiteral("done") : QStringLiteral("refused"));
    std::printf("done %s\n", qPrintable(error));
    return error.isEmpty() ? 0 : 1;
}
