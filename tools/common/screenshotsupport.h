#pragma once

// What the picture-making tools share: a log that goes nowhere and a wait
// that keeps the event loop running.
#include "diag/logsink.h"

#include <QEventLoop>
#include <QTimer>

class NullSink final : public LogSink {
public:
    void logWrite(const QString&) override {}
};

inline void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
