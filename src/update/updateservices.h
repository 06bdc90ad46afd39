#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>

class Clock;

// What the update's requests need from outside: the clock, a timer for the
// retries and re-checks, a random number, and (for tests and private
// servers) extra trusted certificates. Tests fill in their own.
struct UpdateServices {
    const Clock* clock = nullptr;
    // Runs work on the main thread after the given seconds, unless context
    // is gone by then.
    std::function<void(qint64 seconds, QObject* context, std::function<void()> work)> schedule;
    std::function<quint32()> random;
    QString caCertificates;
    int timeoutMs = 60000;

    // The machine's timer and generator.
    static UpdateServices system(const Clock& clock);
};
