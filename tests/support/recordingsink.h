#pragma once

#include "diag/logsink.h"

#include <QStringList>

#include <mutex>

// Records the log messages written while it lives, instead of the daily log.
class RecordingSink final : public LogSink {
public:
    RecordingSink();
    ~RecordingSink() override;
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;

    void logWrite(const QString& message) override;
    QStringList lines() const;
    int count(const QString& message) const { return static_cast<int>(lines().count(message)); }
    void clear();

private:
    LogSink* previous_;
    mutable std::mutex mutex_;
    QStringList lines_;
};
