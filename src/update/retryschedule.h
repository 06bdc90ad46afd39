#pragma once

#include <QtGlobal>

#include <optional>

// When a failed update request is tried again: at most three times, the
// n-th after 5 n² seconds and up to four more, so that many copies that
// failed together do not come back together.
class RetrySchedule {
public:
    static constexpr qint64 kMaxRetries = 3;

    // The n-th retry waits random mod 5 + 5 n² seconds.
    static qint64 delay(quint32 random, qint64 n) { return qint64(random % 5) + 5 * n * n; }

    // Counts one more failure: the wait before the next try, or nothing
    // when the retries are spent.
    std::optional<qint64> next(quint32 random)
    {
        if (count_++ >= kMaxRetries)
            return std::nullopt;
        return delay(random, count_);
    }

    qint64 count() const { return count_; }

private:
    qint64 count_ = 0;
};
