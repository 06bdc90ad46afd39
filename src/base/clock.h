#pragma once

#include <QDateTime>

// Wall-clock time, injected wherever a rule depends on the date or the time so
// that tests can set it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    qint64 secondsSinceEpoch() const { return now().toSecsSinceEpoch(); }

    // The machine's clock, shared by the whole process.
    static const Clock& system();
};
