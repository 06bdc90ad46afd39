/*
 * Takes the place of the installed log sink while it lives and puts the previous one back after;
 * the mutex guards lines_ across threads.
 */
#include "support/recordingsink.h"

RecordingSink::RecordingSink() : previous_(LogSink::install(this)) {}

RecordingSink::~RecordingSink() { LogSink::install(previous_); }

void RecordingSink::logWrite(const QString& message)
{
    std::lock_guard lock(mutex_);
    lines_.append(message);
}

QStringList RecordingSink::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

void RecordingSink::clear()
{
    std::lock_guard lock(mutex_);
    lines_.clear();
}
