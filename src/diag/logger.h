#pragma once

#include "diag/logsink.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <memory>
#include <mutex>

class Clock;

// The daily log: one file per local calendar day, "Presenter-yyyyMMdd.log" in
// the application's cache folder, each line time-stamped and pushed to the
// disk before logWrite returns. Safe to call from any thread.
class Logger final : public LogSink {
public:
    // The process-wide logger, writing to the application's cache folder.
    static Logger& sharedManager();

    // A logger of its own, for tests: folder and clock are the caller's.
    Logger(const QString& folder, const Clock& clock);
    ~Logger() override;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Opens the day's file when the day has changed since the last line.
    void setDailyLogFile();

    void logWrite(const QString& message) override;

    // The day of the open file as "yyyyMMdd"; empty before the first file.
    QString logDate() const;
    QString folder() const { return folder_; }

    // "yyyy-MM-dd hh:mm:ss " on the 12-hour clock, without AM/PM.
    static QString timeStamp(const QDateTime& time);
    static QString fileName(const QDate& day);

private:
    void openDayLocked(const QDateTime& now);

    const QString folder_;
    const Clock& clock_;
    mutable std::mutex mutex_;
    QString logDate_;
    std::unique_ptr<QFile> logFile_;
};
