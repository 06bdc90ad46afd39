#pragma once

// What every fuzz target shares: a Qt application, a silent log, a clock and a
// settings store kept in memory, made once per process.
#include "base/clock.h"
#include "config/localconfig.h"
#include "diag/logsink.h"

#include <QCoreApplication>
#include <QTemporaryDir>

class FuzzWorld {
public:
    static FuzzWorld& get()
    {
        static FuzzWorld world;
        return world;
    }
    LocalConfig& config() { return *config_; }
    const Clock& clock() const { return clock_; }
    // Time moves only when a target says so, which keeps a run repeatable.
    void advance(qint64 seconds) { clock_.at = clock_.at.addSecs(seconds); }
    QString folder() const { return dir_.path(); }

private:
    class NullSink final : public LogSink {
    public:
        void logWrite(const QString&) override {}
    };

    // The machine's local time costs a look at the time-zone file on every
    // reading, which would be most of what a run measures.
    class FuzzClock final : public Clock {
    public:
        QDateTime now() const override { return at; }
        QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    };

    FuzzWorld()
    {
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv); // lives as long as the process
        LogSink::install(&sink_);
        // Nothing on the disk: a sync per input would slow the fuzzer down
        // to a few hundred runs a second.
        config_ = new LocalConfig({dir_.path() + "/s", dir_.path() + "/c", &clock_, true});
    }

    QCoreApplication* app_ = nullptr;
    QTemporaryDir dir_;
    NullSink sink_;
    FuzzClock clock_;
    LocalConfig* config_ = nullptr;
};
