#include "diag/crashhandler.h"

#include "base/clock.h"
#include "diag/logger.h"
#include "diag/logwrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <typeinfo>
#include <unistd.h>

namespace crashhandler {

namespace {

constexpr int kSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS};
constexpr int kMaxFrames = 64;
constexpr int kCaptureFrames = 128;

// Everything the handler touches is made before any crash.
std::atomic<int> UncaughtExceptionCount{0};
int waitTicks = 0; // 50 ms each: the reporter's time-out and some
int crashFd = -1;
char crashPath[4096];
char executablePath[4096];
char reportOption[] = "--crash-report";
char* helperArgv[4] = {executablePath, reportOption, crashPath, nullptr};
alignas(16) char alternateStack[64 * 1024];

void writeText(const char* text)
{
    if (crashFd >= 0)
        [[maybe_unused]] const ssize_t written = ::write(crashFd, text, std::strlen(text));
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGABRT: return "abrt";
    case SIGILL: return "ill";
    case SIGSEGV: return "segv";
    case SIGFPE: return "fpe";
    case SIGBUS: return "bus";
    default: return "unknown";
    }
}

void writeFrames(int skip)
{
    void* frames[kCaptureFrames];
    const int count = ::backtrace(frames, kCaptureFrames);
    const int shown = std::min(count - skip, kMaxFrames);
    writeText("frames\n");
    if (shown > 0 && crashFd >= 0)
        ::backtrace_symbols_fd(frames + skip, shown, crashFd);
}

// Starts the reporter and waits for it, a bounded time; then ends.
[[noreturn]] void reportAndExit()
{
    if (crashFd >= 0) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::execve(executablePath, helperArgv, environ);
            ::_exit(127);
        }
        if (child > 0) {
            for (int tick = 0; tick < waitTicks; ++tick) {
                int status = 0;
                const pid_t done = ::waitpid(child, &status, WNOHANG);
                if (done == child || (done < 0 && errno != EINTR))
                    break;
                const timespec pause{0, 50 * 1000 * 1000};
                ::nanosleep(&pause, nullptr);
            }
        }
    }
    ::_exit(255);
}

void SignalHandler(int signal)
{
    if (++UncaughtExceptionCount >= 11)
        ::_exit(255);
    writeText("kind=Signal\n");
    writeText("异常信号: ");
    writeText(signalName(signal));
    writeText("\n");
    writeFrames(1); // not the handler itself
    reportAndExit();
}

void UncaughtExceptionHandler()
{
    // Not a signal: ordinary calls are allowed here.
    QByteArray reason = "unknown";
    QByteArray name = "unknown";
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        name = status == 0 && demangled ? QByteArray(demangled) : QByteArray(type->name());
        std::free(demangled);
    }
    try {
        if (std::exception_ptr current = std::current_exception())
            std::rethrow_exception(current);
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
    }
    // One line each.
    reason.replace('\n', ' ');
    name.replace('\n', ' ');
    writeText("kind=Exception\n");
    writeText((reason + '\n').constData());
    writeText((name + '\n').constData());
    writeFrames(1);
    reportAndExit();
}

bool copyPath(char* target, std::size_t size, const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || std::size_t(bytes.size()) >= size)
        return false;
    std::memcpy(target, bytes.constData(), std::size_t(bytes.size()) + 1);
    return true;
}

QString oneLine(QString text) { return text.replace(u'\n', u' '); }

} // namespace

bool installUncaughtExceptionHandler(const Setup& setup)
{
    // A write to a closed socket must fail with EPIPE, not end the presentation.
    std::signal(SIGPIPE, SIG_IGN);
    if (crashFd >= 0)
        return true;

    QDir().mkpath(setup.folder);
    // Files of copies that ended without removing theirs (killed, or the
    // power went) go; a copy that still runs keeps its own.
    for (const QFileInfo& stale : QDir(setup.folder).entryInfoList({QStringLiteral("crash-*.report")}, QDir::Files)) {
        const pid_t pid = stale.completeBaseName().mid(6).toInt();
        if (pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
            QFile::remove(stale.filePath());
    }
    const QString path = setup.folder + QStringLiteral("/crash-%1.report").arg(::getpid());
    if (!copyPath(crashPath, sizeof crashPath, path) || !copyPath(executablePath, sizeof executablePath, setup.executable))
        return false;
    // Private: it holds the signing key of the service.
    crashFd = ::open(crashPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_APPEND, 0600);
    if (crashFd < 0)
        return false;
    waitTicks = (setup.collect.timeoutMs + 10000) / 50;
    const QByteArray header = QStringLiteral("url=%1\nkey=%2\ndevice=%3\ntimeout=%4\nca=%5\napp=%6\nos=%7\n")
                                  .arg(setup.collect.collectUrl.toString(), QString::fromLatin1(setup.collect.key.toBase64()))
                                  .arg(setup.collect.deviceId)
                                  .arg(setup.collect.timeoutMs)
                                  .arg(oneLine(setup.collect.caCertificates), oneLine(setup.appLine), oneLine(setup.systemLine))
                                  .toUtf8();
    writeText(header.constData());

    // backtrace() loads its unwinder on first use; do that now, not in a handler.
    void* warmUp[4];
    ::backtrace(warmUp, 4);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr); // a stack overflow still gets its report

    struct sigaction action {};
    action.sa_handler = SignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_NODEFER; // a fault inside the handler counts again
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    std::set_terminate(UncaughtExceptionHandler);
    std::atexit([] {
        // A normal end leaves no crash file behind.
        if (crashFd >= 0) {
            ::close(crashFd);
            crashFd = -1;
            ::unlink(crashPath);
        }
    });
    return true;
}

QStringList reportLines(const QByteArray& crashFile, const QString& timeStamp, LogCollect::Configuration* collect)
{
    const QList<QByteArray> rows = crashFile.split('\n');
    QHash<QByteArray, QString> header;
    qsizetype i = 0;
    for (; i < rows.size() && !rows[i].startsWith("kind="); ++i) {
        const qsizetype equals = rows[i].indexOf('=');
        if (equals > 0)
            header.insert(rows[i].left(equals), QString::fromUtf8(rows[i].mid(equals + 1)));
    }
    if (collect) {
        collect->collectUrl = QUrl(header.value("url"));
        collect->key = QByteArray::fromBase64(header.value("key").toLatin1());
        collect->deviceId = header.value("device").toUInt();
        collect->caCertificates = header.value("ca");
        collect->timeoutMs = header.value("timeout").toInt() > 0 ? header.value("timeout").toInt() : LogCollect::kTimeoutMs;
    }
    if (i >= rows.size())
        return {};
    const bool signal = rows[i] == "kind=Signal";
    QStringList lines{timeStamp + (signal ? QStringLiteral("应用程序异常(Signal)") : QStringLiteral("应用程序异常(Exception)")),
                      header.value("app"), header.value("os")};
    for (++i; i < rows.size(); ++i) {
        if (rows[i] == "frames" || rows[i].isEmpty())
            continue;
        lines.append(QString::fromUtf8(rows[i]));
    }
    return lines;
}

int runCrashReporter(const QString& crashFile)
{
    QFile file(crashFile);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    LogCollect::Configuration collect;
    const QStringList lines = reportLines(file.readAll(), Logger::timeStamp(Clock::system().now()), &collect);
    file.close();
    QFile::remove(crashFile);
    if (lines.isEmpty())
        return 1;
    for (const QString& line : lines)
        logWrite("%@", line);
    LogCollect& collector = LogCollect::sharedManager();
    collector.configure(collect);
    collector.exceptionWriteArray(lines);
    return 0;
}

} // namespace crashhandler
