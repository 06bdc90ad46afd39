#pragma once

#include "update/updateservices.h"

#include <QList>
#include <QPointer>

#include "support/httpsrecorder.h"

// The update's timer held by the test: each scheduled piece of work waits
// in a list until the test runs it.
struct FakeSchedule {
    struct Job {
        qint64 seconds = 0;
        QPointer<QObject> context;
        std::function<void()> work;
    };

    UpdateServices services(const Clock& clock, quint32 random)
    {
        UpdateServices s;
        s.clock = &clock;
        s.schedule = [this](qint64 seconds, QObject* context, std::function<void()> work) {
            jobs.append({seconds, context, std::move(work)});
        };
        s.random = [random] { return random; };
        s.caCertificates = HttpsRecorder::certificateFile();
        s.timeoutMs = 5000;
        return s;
    }
    // Runs the oldest job whose context still lives; false when none waits.
    bool runNext()
    {
        while (!jobs.isEmpty()) {
            Job job = jobs.takeFirst();
            if (job.context) {
                job.work();
                return true;
            }
        }
        return false;
    }
    QList<qint64> delays() const
    {
        QList<qint64> out;
        for (const Job& job : jobs)
            out.append(job.seconds);
        return out;
    }

    QList<Job> jobs;
};
