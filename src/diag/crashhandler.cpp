#include "diag/crashhandler.h"

#include "base/clock.h"
#include "diag/logger.h"
#include "diag/logwrite.h"
#include "platform/signalstack.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <typeinfo>
#include <unistd.h>

namespace crashhandler {

namespace {

constexpr int kSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS};
constexpr int kMaxFrames = 64;
constexpr int kCaptureFrames = 128;
// A crash file is a few kilobytes; anything larger is not ours.
constexpr qint64 kMaxCrashFile = 1024 * 1024;
// Reports that could not be sent wait for a later start, but not for ever.
constexpr int kMaxLeftovers = 10;
constexpr qint64 kLeftoverDays = 30;
// How long the reporter may take to start, beyond its send's deadline,
// before the crashed process ends without waiting for it any longer.
constexpr int kReporterStartMs = 4000;

// Everything the handler touches is made before any crash.
std::atomic<int> UncaughtExceptionCount{0};
int waitTicks = 0; // 50 ms each: the reporter's time-out and some
int crashFd = -1;
char crashPath[4096];
char executablePath[4096];
char reportOption[] = "--crash-report";
char* helperArgv[4] = {executablePath, reportOption, crashPath, nullptr};

// Where a crash is written: the crash file, or standard error once a normal
// end has closed it (a fault in what runs after main left no trace before).
int traceFd() { return crashFd >= 0 ? crashFd : STDERR_FILENO; }

void writeText(const char* text)
{
    [[maybe_unused]] const ssize_t written = ::write(traceFd(), text, std::strlen(text));
}

// The crash's own time, so that a report sent at a later start tells when
// it happened; digits by hand, as nothing else is safe here.
void writeCrashTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    *--p = '\0';
    auto seconds = static_cast<unsigned long long>(now.tv_sec > 0 ? now.tv_sec : 0);
    do {
        *--p = char('0' + seconds % 10);
        seconds /= 10;
    } while (seconds != 0 && p > digits);
    writeText("time=");
    writeText(p);
    writeText("\n");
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
    if (shown > 0)
        ::backtrace_symbols_fd(frames + skip, shown, traceFd());
}

// Starts the reporter and waits for it, a bounded time; then ends. _Fork,
// unlike fork, takes none of the C library's locks: the crash may have come
// while one of them, the allocator's for one, was held.
[[noreturn]] void reportAndExit()
{
    if (crashFd >= 0) {
        const pid_t child = ::_Fork();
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
    writeCrashTime();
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
    writeCrashTime();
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

// crash-PID.report: made by process PID, which adds its crash to it.
// crash-PID[-N].unsent: a crash in the log already, waiting for the service;
// process PID is sending it. A file whose process is gone is taken over.
const QRegularExpression& crashFileName()
{
    static const QRegularExpression pattern(QStringLiteral("^crash-(\\d{1,9})(-\\d{1,9})?\\.(report|unsent)$"));
    return pattern;
}

bool processAlive(qint64 pid)
{
    return pid > 0 && pid != ::getpid() && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QByteArray readCrashFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxCrashFile)
        return {};
    return file.read(kMaxCrashFile);
}

// The local time of the crash, or of the file when it does not say.
QString crashTimeStamp(const QByteArray& crashFile, const QString& path)
{
    for (const QByteArray& row : crashFile.split('\n')) {
        if (row.startsWith("kind="))
            break;
        bool ok = false;
        const qint64 seconds = row.startsWith("time=") ? row.mid(5).toLongLong(&ok) : 0;
        if (ok && seconds > 0)
            return Logger::timeStamp(QDateTime::fromSecsSinceEpoch(seconds));
    }
    const QDateTime modified = QFileInfo(path).lastModified();
    return Logger::timeStamp(modified.isValid() ? modified : Clock::system().now());
}

// Reports left by copies that ended before theirs reached the service (the
// reporter could not start or was stopped, the service did not answer): in
// the log once, then to the service; a file stays until the service took it.
// Moves a leftover file under this process's name, so that another copy
// starting now skips it; empty when another copy took it first.
QString claim(const QDir& folder, const QString& path, int* serial)
{
    const QByteArray from = QFile::encodeName(path);
    for (int tries = 0; tries < 100; ++tries) {
        const QString mine = folder.filePath(QStringLiteral("crash-%1-%2.unsent").arg(::getpid()).arg(++*serial));
        const QByteArray to = QFile::encodeName(mine);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return mine;
        // A file system without the flag: a plain rename, when nothing is in the way.
        if ((errno == EINVAL || errno == ENOSYS) && !QFileInfo::exists(mine))
            return ::rename(from.constData(), to.constData()) == 0 ? mine : QString();
        if (errno != EEXIST)
            return {};
    }
    return {};
}

void sendLeftovers(const Setup& setup)
{
    const QDir folder(setup.folder);
    const QDateTime oldest = Clock::system().now().addDays(-kLeftoverDays);
    LogCollect* collector = nullptr;
    int reports = 0;
    int serial = 0;
    // Newest first: when there are too many, the oldest go.
    for (const QFileInfo& found :
         folder.entryInfoList({QStringLiteral("crash-*")}, QDir::Files | QDir::NoSymLinks, QDir::Time)) {
        const QRegularExpressionMatch name = crashFileName().match(found.fileName());
        if (!name.hasMatch() || processAlive(name.captured(1).toLongLong()))
            continue;
        if (reports >= kMaxLeftovers || found.size() > kMaxCrashFile || found.lastModified() < oldest) {
            QFile::remove(found.filePath());
            continue;
        }
        const QString mine = claim(folder, found.filePath(), &serial);
        if (mine.isEmpty())
            continue;
        const QByteArray content = readCrashFile(mine);
        const QStringList lines = reportLines(content, crashTimeStamp(content, mine), nullptr);
        if (lines.isEmpty()) {
            QFile::remove(mine); // the copy ended without a crash
            continue;
        }
        ++reports;
        if (name.captured(3) == u"report")
            for (const QString& line : lines)
                logWrite("%@", line);
        if (!collector) {
            collector = new LogCollect(QCoreApplication::instance());
            collector->configure(setup.collect);
        }
        collector->exceptionPostAsync(lines, [mine](bool delivered) {
            if (delivered)
                QFile::remove(mine);
        });
    }
}

} // namespace

bool installUncaughtExceptionHandler(const Setup& setup)
{
    // A write to a closed socket must fail with EPIPE, not end the presentation.
    std::signal(SIGPIPE, SIG_IGN);
    if (crashFd >= 0)
        return true;

    QDir().mkpath(setup.folder);
    sendLeftovers(setup);
    const QString path = setup.folder + QStringLiteral("/crash-%1.report").arg(::getpid());
    if (!copyPath(crashPath, sizeof crashPath, path) || !copyPath(executablePath, sizeof executablePath, setup.executable))
        return false;
    // Private: it holds the signing key of the service. A link at this name
    // is never followed (its target would be truncated); the name is ours by
    // our process number, so the link goes and a new file takes its place.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_APPEND | O_NOFOLLOW;
    crashFd = ::open(crashPath, kFlags, 0600);
    if (crashFd < 0 && errno == ELOOP && ::unlink(crashPath) == 0)
        crashFd = ::open(crashPath, kFlags | O_EXCL, 0600);
    if (crashFd < 0)
        return false;
    waitTicks = (std::min(setup.collect.timeoutMs, LogCollect::kExceptionDeadlineMs) + kReporterStartMs) / 50;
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

    // A stack overflow still gets its report; the other threads we start
    // make their own stacks.
    static const SignalStack* mainStack = new SignalStack;
    Q_UNUSED(mainStack);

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
    // Only a crash file of ours: the path comes from a command line.
    const QFileInfo info(crashFile);
    if (!crashFileName().match(info.fileName()).hasMatch() || !info.isFile() || info.isSymLink())
        return 1;
    const QByteArray content = readCrashFile(crashFile);
    LogCollect::Configuration collect;
    const QStringList lines = reportLines(content, crashTimeStamp(content, crashFile), &collect);
    if (lines.isEmpty()) {
        QFile::remove(crashFile);
        return 1;
    }
    for (const QString& line : lines)
        logWrite("%@", line);
    // In the log now: should the service not take it, a later start sends it.
    const QString unsent = info.absolutePath() + QStringLiteral("/crash-%1.unsent").arg(::getpid());
    const QString kept = QFile::rename(crashFile, unsent) ? unsent : crashFile;
    LogCollect& collector = LogCollect::sharedManager();
    collector.configure(collect);
    if (collector.exceptionWriteArray(lines))
        QFile::remove(kept);
    return 0;
}

} // namespace crashhandler
