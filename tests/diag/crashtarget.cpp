// A program that installs the crash handlers and then fails on purpose, for
// the crash report tests: crashtarget URL CA_FILE MODE [TIMEOUT_MS]
// with MODE segv, abort, exception or pipe (a write to a closed socket,
// which must not end it). The handlers start it again with --crash-report.
#include "diag/crashhandler.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>
#include <csignal>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

[[gnu::noinline]] void crashIn(const char* mode)
{
    const std::string_view m(mode);
    if (m == "segv") {
        // A page that may not be touched: a real fault, which the
        // sanitizers' own checks do not catch before it happens.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    } else if (m == "abort") {
        std::abort();
    } else if (m == "exception") {
        throw std::runtime_error("the slide deck is gone");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::string_view(argv[1]) == "--crash-report")
        return crashhandler::runCrashReporter(QString::fromLocal8Bit(argv[2]));
    if (argc < 4)
        return 2;
    crashhandler::Setup setup;
    setup.collect.collectUrl = QUrl(QString::fromLocal8Bit(argv[1]));
    setup.collect.key = QByteArrayLiteral("khbtt.sjmnkgs.gto.34phwp");
    setup.collect.deviceId = 4242;
    setup.collect.caCertificates = QString::fromLocal8Bit(argv[2]);
    if (argc > 4)
        setup.collect.timeoutMs = std::atoi(argv[4]);
    setup.appLine = QStringLiteral("应用程序: Presenter 版本: 1.0.1");
    setup.systemLine = QStringLiteral("操作系统: Debian GNU/Linux 版本: 12");
    setup.folder = QString::fromLocal8Bit(qgetenv("CRASH_FOLDER"));
    setup.executable = QCoreApplication::applicationFilePath();
    if (!crashhandler::installUncaughtExceptionHandler(setup))
        return 3;
    if (std::string_view(argv[3]) == "pipe") {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            return 4;
        ::close(pair[1]);
        const ssize_t written = ::write(pair[0], "x", 1);
        std::printf("alive %zd\n", written);
        return 0;
    }
    crashIn(argv[3]);
    return 0;
}
