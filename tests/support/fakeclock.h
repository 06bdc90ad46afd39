#pragma once

#include "base/clock.h"

#include <mutex>

// A clock that stands still until the test moves it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(const QDateTime& start) : now_(start) {}

    QDateTime now() const override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void set(const QDateTime& time)
    {
        std::lock_guard lock(mutex_);
        now_ = time;
    }
    void advanceSeconds(qint64 seconds)
    {
        std::lock_guard lock(mutex_);
        now_ = now_.addSecs(seconds);
    }

private:
    mutable std::mutex mutex_;
    QDateTime now_;
};

// Local time, so that the day boundaries are the machine's.
inline QDateTime localTime(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}
