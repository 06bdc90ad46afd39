// The install as the application runs it, in a process of its own, for the
// interrupted-install test: it prepares its private download folder in the
// cache, installs, and at the stage it is told to stop at says so on its
// output and waits there to be killed.
//   update_install_child <new folder> <install path> <cache> <stage> <exchange 0|1>
#include "update/packageinstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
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
