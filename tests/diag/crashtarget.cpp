// A program that installs the crash handlers and then fails on purpose, for
// the crash report tests: crashtarget URL CA_FILE MODE [TIMEOUT_MS]
// with MODE
//   segv, abort, exception    the failure itself;
//   pipe                      a write to a closed socket, which must not end it;
//   malloc-lock               segv while another thread holds the allocator's lock;
//   reader-overflow           a stack overflow in the receiver reader thread;
//   segv-no-reporter          segv, and the reporter cannot start;
//   leftovers                 no failure: runs until the reports that earlier
//                             copies left are sent (at most 20 s), exits 0;
//   segv-at-exit              segv after main returned 0, once the handlers'
//                             own end of the process has run.
// The handlers start it again with --crash-report.
#include "diag/crashhandler.h"
#include "platform/linux/hidapibus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <hidapi/hidapi.h>

#include <atomic>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Blocks a thread inside the C library's malloc_stats(), which holds the main
// arena's lock while it prints: stderr is pointed at a full pipe that no one
// reads. The C library's own function, not a sanitizer's stand-in for it.
// Answers once the thread waits in its write.
bool holdTheAllocatorLock()
{
    void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    auto* mallocStats = libc ? reinterpret_cast<void (*)()>(::dlsym(libc, "malloc_stats")) : nullptr;
    int pipe[2];
    if (!mallocStats || ::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    static char filler[4096];
    while (::write(pipe[1], filler, sizeof filler) > 0) {
    }
    ::fcntl(pipe[1], F_SETFL, 0); // the next write waits
    FILE* full = ::fdopen(pipe[1], "w");
    if (!full)
        return false;
    std::setvbuf(full, nullptr, _IONBF, 0);
    stderr = full;
    static std::atomic<pid_t> holder{0};
    std::thread([mallocStats] {
        holder = ::gettid();
        mallocStats();
    }).detach();
    // From here on this thread must not allocate: the main arena's lock is
    // the holder's, and an allocation would wait for it for ever.
    for (int i = 0; i < 2000; ++i) {
        if (const pid_t tid = holder.load()) {
            char path[64];
            std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(tid));
            char state[8] = {};
            const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            const ssize_t n = fd >= 0 ? ::read(fd, state, sizeof state - 1) : -1;
            if (fd >= 0)
                ::close(fd);
            if (n >= 2 && state[0] == '1' && state[1] == ' ') // in write()
                return true;
        }
        ::usleep(5000);
    }
    return false;
}

std::atomic<int> stopAt{1 << 30}; // never reached: the stack ends first

[[gnu::noinline]] int deeper(int depth)
{
    volatile char frame[1024];
    frame[0] = char(depth);
    return depth >= stopAt ? 0 : deeper(depth + 1) + frame[0];
}

// A fake hidapi whose read runs the reader thread out of stack.
const platform::HidapiLibrary& overflowingLibrary()
{
    static const platform::HidapiLibrary library{
        [] { return 0; },
        [] { return 0; },
        [](unsigned short, unsigned short) -> hid_device_info* { return nullptr; },
        [](hid_device_info*) {},
        [](const char*) { return reinterpret_cast<hid_device*>(new char); },
        [](hid_device* device) { delete reinterpret_cast<char*>(device); },
        [](hid_device*, unsigned char*, size_t, int) -> int { return deeper(0); },
        [](hid_device*, const unsigned char*, size_t length) -> int { return int(length); },
        [](hid_device*) -> const wchar_t* { return L"fake"; },
    };
    return library;
}

// Runs until the reports this copy took over at its start are sent.
int sendLeftovers(const QString& folder)
{
    const QStringList taken{QStringLiteral("crash-%1-*.unsent").arg(::getpid())};
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        if (QDir(folder).entryList(taken, QDir::Files).isEmpty()) {
            std::printf("sent\n");
            std::fflush(stdout); // told, whatever the end of the process does
            return 0;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    std::printf("not sent\n");
    return 0;
}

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
    } else if (m == "malloc-lock") {
        if (!holdTheAllocatorLock())
            ::_exit(5);
        crashIn("segv");
    } else if (m == "reader-overflow") {
        platform::HidapiBus bus(overflowingLibrary(), false);
        bus.open(QStringLiteral("/dev/hidraw-overflow"), nullptr);
        QThread::sleep(30); // the reader thread fails meanwhile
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
    if (argc > 4 && std::atoi(argv[4]) > 0)
        setup.collect.timeoutMs = std::atoi(argv[4]);
    setup.appLine = QStringLiteral("应用程序: Presenter 版本: 1.0.1");
    setup.systemLine = QStringLiteral("操作系统: Debian GNU/Linux 版本: 12");
    setup.folder = QString::fromLocal8Bit(qgetenv("CRASH_FOLDER"));
    setup.executable = QCoreApplication::applicationFilePath();
    const std::string_view mode(argv[3]);
    if (mode == "segv-no-reporter")
        setup.executable = QStringLiteral("/bin/false");
    // Ends run in the reverse order of their registration: this one after the handlers'.
    if (mode == "segv-at-exit")
        std::atexit([] { crashIn("segv"); });
    if (!crashhandler::installUncaughtExceptionHandler(setup))
        return 3;
    if (mode == "leftovers")
        return sendLeftovers(setup.folder);
    if (mode == "pipe") {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            return 4;
        ::close(pair[1]);
        const ssize_t written = ::write(pair[0], "x", 1);
        std::printf("alive %zd\n", written);
        return 0;
    }
    if (mode != "segv-at-exit")
        crashIn(mode == "segv-no-reporter" ? "segv" : argv[3]);
    return 0;
}
