#include "diag/logger.h"

#include "base/clock.h"
#include "platform/filesync.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace {

std::atomic<LogSink*> installedSink{nullptr};

QString dayText(const QDate& day) { return day.toString(QStringLiteral("yyyyMMdd")); }

} // namespace

LogSink& LogSink::current()
{
    if (LogSink* sink = installedSink.load(std::memory_order_acquire))
        return *sink;
    return Logger::sharedManager();
}

LogSink* LogSink::install(LogSink* sink)
{
    return installedSink.exchange(sink, std::memory_order_acq_rel);
}

Logger& Logger::sharedManager()
{
    // A function-local static is created once, under the compiler's lock.
    static Logger logger(platform::appCacheFolder(), Clock::system());
    return logger;
}

Logger::Logger(const QString& folder, const Clock& clock) : folder_(folder), clock_(clock)
{
    setDailyLogFile();
}

Logger::~Logger() = default;

QString Logger::timeStamp(const QDateTime& time)
{
    const QTime t = time.time();
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1 %2:%3:%4 ")
        .arg(time.date().toString(QStringLiteral("yyyy-MM-dd")))
        .arg(hour12, 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

QString Logger::fileName(const QDate& day)
{
    return QStringLiteral("Presenter-%1.log").arg(dayText(day));
}

QString Logger::logDate() const
{
    std::lock_guard lock(mutex_);
    return logDate_;
}

void Logger::setDailyLogFile()
{
    std::lock_guard lock(mutex_);
    openDayLocked(clock_.now());
}

void Logger::openDayLocked(const QDateTime& now)
{
    const QString day = dayText(now.date());
    // While the file cannot be opened we try again with every line, so that
    // logging resumes as soon as the folder becomes writable.
    if (day == logDate_ && logFile_)
        return;
    logDate_ = day;
    logFile_.reset();

    QDir().mkpath(folder_);
    const QString path = folder_ + u'/' + fileName(now.date());
    // Made exclusively: when another process (the application and --watch)
    // makes the day's file at the same moment, one makes it and writes the
    // first line. Every write appends, the first line too: the other process
    // may already have added its line to the new file.
    auto file = std::make_unique<QFile>(path);
    if (file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::NewOnly)) {
        file->write((timeStamp(now) + QStringLiteral("创建日志文件\n")).toUtf8());
        file->flush();
    } else if (!QFileInfo(path).isFile() || !file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        // Opening a FIFO would wait for a reader: only a regular file is ours.
        return;
    }
    logFile_ = std::move(file);
}

void Logger::logWrite(const QString& message)
{
    std::lock_guard lock(mutex_);
    const QDateTime now = clock_.now();
    openDayLocked(now);
    if (!logFile_)
        return;
    logFile_->write((timeStamp(now) + message + u'\n').toUtf8());
    logFile_->flush();
    platform::syncFile(logFile_->handle());
}
