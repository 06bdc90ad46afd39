// The local share as the application runs it, for bench/share/share_load.py:
// serves the file named on the command line on 127.0.0.1 and prints its
// address; a timer on the main thread stands for the remote's motion
// messages (one every 8 ms). Reads commands on standard input: "start"
// begins measuring how late the timer fires, "report" prints the worst and
// mean lateness in milliseconds and the number of finished downloads,
// "quit" ends the program.
#include "base/clock.h"
#include "diag/logsink.h"
#include "share/localshare.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

class NullSink final : public LogSink {
public:
    void logWrite(const QString&) override {}
};

constexpr int kMotionIntervalMs = 8;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: share_server FILE [MAX_CONNECTIONS]\n");
        return 2;
    }
    NullSink sink;
    LogSink::install(&sink);
    LocalShare share(Clock::system());
    LocalShareOptions options;
    options.address = QHostAddress::LocalHost;
    options.maxConnections = argc > 2 ? QByteArray(argv[2]).toInt() : 16;
    options.newConnectionsPerMinutePerClient = 100000;
    // The share serves a copy of the file; it goes in a folder of the run's own.
    QTemporaryDir snapshots;
    options.snapshotFolder = snapshots.path() + QStringLiteral("/share");
    // The address once the share listens: at once, or after the copy of a large file.
    auto announce = [&share] {
        std::printf("%s\n", share.address().toEncoded().constData());
        std::fflush(stdout);
    };
    QObject::connect(&share, &LocalShare::ended, &app, [&] {
        std::fprintf(stderr, "cannot share: %s\n", qPrintable(share.error()));
        app.exit(1);
    });
    if (!share.start(QString::fromLocal8Bit(argv[1]), {}, options)) {
        std::fprintf(stderr, "cannot share: %s\n", qPrintable(share.error()));
        return 1;
    }
    if (share.isOn())
        announce();
    else
        QObject::connect(&share, &LocalShare::started, &app, announce);

    bool measuring = false;
    qint64 ticks = 0;
    double worstMs = 0, totalMs = 0;
    QElapsedTimer since;
    QTimer motion;
    motion.setTimerType(Qt::PreciseTimer);
    motion.setInterval(kMotionIntervalMs);
    QObject::connect(&motion, &QTimer::timeout, [&] {
        const double late = since.nsecsElapsed() / 1e6 - kMotionIntervalMs;
        since.start();
        if (!measuring)
            return;
        ++ticks;
        totalMs += late > 0 ? late : 0;
        worstMs = std::max(worstMs, late);
    });
    since.start();
    motion.start();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.first(end).trimmed();
            pending.remove(0, end + 1);
            if (command == "start") {
                measuring = true;
                ticks = 0;
                worstMs = totalMs = 0;
            } else if (command == "report") {
                std::printf("%.3f %.3f %lld %d\n", worstMs, ticks ? totalMs / static_cast<double>(ticks) : 0.0,
                            static_cast<long long>(ticks), share.finishedDownloads());
                std::fflush(stdout);
            } else if (command == "quit") {
                app.quit();
            }
        }
    });
    const int code = app.exec();
    QObject::disconnect(&share, &LocalShare::ended, &app, nullptr);
    share.stop();
    LogSink::install(nullptr);
    return code;
}
