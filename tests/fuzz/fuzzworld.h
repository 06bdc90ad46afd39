#pragma once

// What every fuzz target shares: a Qt application, a silent log and a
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
    QString folder() const { return dir_.path(); }

private:
    class NullSink final : public LogSink {
    public:
        void logWrite(const QString&) override {}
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
        config_ = new LocalConfig({dir_.path() + "/s", dir_.path() + "/c", &Clock::system(), true});
    }

    QCoreApplication* app_ = nullptr;
    QTemporaryDir dir_;
    NullSink sink_;
    LocalConfig* config_ = nullptr;
};
