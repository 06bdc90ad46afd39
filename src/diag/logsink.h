#pragma once

#include <QString>

// Where log messages go: the daily log file, or a recording sink in tests.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void logWrite(const QString& message) = 0;

    // The installed sink, or the shared Logger when none is installed.
    static LogSink& current();

    // Routes every later message to sink (nullptr: back to the shared
    // Logger) and answers the sink installed before.
    static LogSink* install(LogSink* sink);
};
