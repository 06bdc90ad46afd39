#pragma once

#include "diag/logcollect.h"

#include <QString>

// The crash handlers: an uncaught C++ exception and the signals SIGABRT,
// SIGILL, SIGSEGV, SIGFPE and SIGBUS end the process with status 255 after
// their report has reached the daily log and the collection service.
//
// Inside the failing process only async-signal-safe calls run: the report's
// lines that can be known before (the application, the system, where to
// send it) are written at installation into a crash file kept open; the
// handler appends the time, the cause and the stack with write() and
// backtrace_symbols_fd(), then starts the same executable with _Fork and
// execve ("--crash-report FILE") and waits for it for a bounded time. That
// helper, an ordinary process, time-stamps the lines, writes them to the
// daily log and posts them within a few seconds. A report the service did
// not take stays in the folder, and the next start sends it. SIGPIPE is
// ignored: a write to a peer that went away fails with EPIPE instead of
// ending the application.
namespace crashhandler {

struct Setup {
    LogCollect::Configuration collect;
    QString appLine;      // "应用程序: %@ 版本: %@"
    QString systemLine;   // "操作系统: %@ 版本: %@"
    QString folder;       // where the crash file lives
    QString executable;   // the program that reports (this one)
};

// Installs the handlers once, on the calling thread's alternate stack, and
// sends the reports earlier copies left unsent (with the event loop, later;
// a file stays until the service took it). Answers false when the crash
// file cannot be made.
bool installUncaughtExceptionHandler(const Setup& setup);

// The helper's side: reads the crash file, writes its lines to the daily log,
// posts them as an exception report and removes the file once the service
// took it. Exit status.
int runCrashReporter(const QString& crashFile);

// The report lines of a crash file, time stamp first; empty when it holds no crash.
QStringList reportLines(const QByteArray& crashFile, const QString& timeStamp, LogCollect::Configuration* collect);

} // namespace crashhandler
