// The crash handlers end to end: a program crashes on purpose, its report
// reaches a real HTTPS server on 127.0.0.1 and the daily log, and it exits 255.
#include "diag/logcollect.h"
#include "diag/logger.h"

#include "support/httpsrecorder.h"
#include "support/qtprinters.h"
#include "support/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/gunzip.h"


namespace {


class CrashReport : public ::testing::Test {
protected:
    // Runs the target until it ends; answers its exit status, or -1 when it
    // died of a signal or still ran after waitMs.
    int crash(const QString& mode, int timeoutMs = 20000, int waitMs = 60000)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("CRASH_FOLDER"), home.path() + QStringLiteral("/crash"));
        // The sanitizers must leave the fatal signals to the handlers under test.
        // Nor may they give threads alternate stacks that ours should give.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:handle_segv=0:handle_abort=0:"
                                                                  "handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                                                                  "use_sigaltstack=0"));
        target.setProcessEnvironment(env);
        const QStringList arguments{server.url(QStringLiteral("/public/collect/")).toString(),
                                    HttpsRecorder::certificateFile(), mode, QString::number(timeoutMs)};
        if (shellFirst.isEmpty())
            target.start(QStringLiteral(CRASH_TARGET), arguments);
        else // exec keeps the shell's process number ($$) for the target
            target.start(QStringLiteral("/bin/sh"),
                         QStringList{QStringLiteral("-c"), shellFirst + QStringLiteral(" && exec \"$0\" \"$@\""),
                                     QStringLiteral(CRASH_TARGET)} + arguments);
        const bool ended = waitUntil([this] { return target.state() == QProcess::NotRunning; }, waitMs);
        if (!ended) {
            target.kill();
            target.waitForFinished();
        }
        output = target.readAllStandardOutput();
        errors = target.readAllStandardError();
        return ended && target.exitStatus() == QProcess::NormalExit ? target.exitCode() : -1;
    }
    QStringList logLines() const
    {
        QStringList lines;
        const QDir folder(home.path() + QStringLiteral("/cache/com.orvalis.presenter"));
        for (const QString& name : folder.entryList({QStringLiteral("Presenter-*.log")})) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                for (const QByteArray& line : file.readAll().split('\n'))
                    if (line.size() > 20)
                        lines.append(QString::fromUtf8(line.mid(20)));
        }
        return lines;
    }
    QStringList postedLines(const HttpsRecorder::Request& request) const
    {
        QByteArray body = request.body;
        if (body.startsWith("\x1f\x8b"))
            body = gunzip(body);
        QStringList lines;
        for (const QJsonValue& v : QJsonDocument::fromJson(body).array())
            lines.append(v.toString());
        return lines;
    }

    QStringList crashFiles() const { return QDir(home.path() + QStringLiteral("/crash")).entryList(QDir::Files); }
    // Whether every process named by a crash file has ended (a zombie has).
    bool reportersDone() const
    {
        static const QRegularExpression pid(QStringLiteral("^crash-(\\d+)"));
        for (const QString& name : crashFiles()) {
            const auto match = pid.match(name);
            QFile stat(QStringLiteral("/proc/%1/stat").arg(match.captured(1)));
            if (match.hasMatch() && stat.open(QIODevice::ReadOnly)) {
                const QByteArray text = stat.readAll();
                const qsizetype end = text.lastIndexOf(')');
                if (end < 0 || text.mid(end + 2, 1) != "Z")
                    return false;
            }
        }
        return true;
    }

    QTemporaryDir home;
    QString shellFirst; // a command the shell runs before it becomes the target
    HttpsRecorder server;
    QProcess target;
    QByteArray output;
    QByteArray errors;
};

TEST_F(CrashReport, ASegmentationFaultIsLoggedPostedAndExits255)
{
    ASSERT_TRUE(server.isListening());
    EXPECT_EQ(crash(QStringLiteral("segv")), 255);
    ASSERT_EQ(server.requests().size(), 1);
    const HttpsRecorder::Request& request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/public/collect/exception");
    EXPECT_EQ(request.headers.value("content-type"), "appliction/octet-stream");
    EXPECT_EQ(request.headers.value("origin"), "127.0.0.1");
    EXPECT_EQ(request.headers.value("content-length").toLongLong(), request.body.size());
    const QByteArray authorization = QByteArray::fromBase64(request.headers.value("authorization"));
    const QByteArray query = authorization.mid(20);
    EXPECT_TRUE(query.startsWith("t=")) << query.toStdString();
    EXPECT_TRUE(query.endsWith("&u=4242&d=0")) << query.toStdString();
    EXPECT_EQ(authorization.left(20), QMessageAuthenticationCode::hash(query, "khbtt.sjmnkgs.gto.34phwp",
                                                                       QCryptographicHash::Sha1));
    EXPECT_EQ(request.body.startsWith("\x1f\x8b"), request.body.size() >= 20 && !request.body.startsWith("["));

    const QStringList posted = postedLines(request);
    ASSERT_GE(posted.size(), 5);
    EXPECT_TRUE(posted[0].endsWith(QStringLiteral("应用程序异常(Signal)")));
    EXPECT_EQ(posted[1], QStringLiteral("应用程序: Presenter 版本: 1.0.1"));
    EXPECT_EQ(posted[2], QStringLiteral("操作系统: Debian GNU/Linux 版本: 12"));
    EXPECT_EQ(posted[3], QStringLiteral("异常信号: segv"));
    EXPECT_LE(posted.size() - 4, 64) << "at most 64 frames";
    EXPECT_TRUE(posted.join(u'\n').contains(QStringLiteral("crashtarget"))) << "frames name the program";
    const QStringList logged = logLines(); // after the log file's own first line
    EXPECT_EQ(logged.mid(logged.size() - posted.size()), posted) << "the daily log holds the same lines in order";
    EXPECT_TRUE(QDir(home.path() + QStringLiteral("/crash")).entryList(QDir::Files).isEmpty()) << "no crash file left";
}

TEST_F(CrashReport, AnAbortAndAnUncaughtExceptionAreReportedToo)
{
    EXPECT_EQ(crash(QStringLiteral("abort")), 255);
    ASSERT_EQ(server.requests().size(), 1) << "one report, not one per signal";
    EXPECT_EQ(postedLines(server.requests().first()).value(3), QStringLiteral("异常信号: abrt"));

    EXPECT_EQ(crash(QStringLiteral("exception")), 255);
    ASSERT_EQ(server.requests().size(), 2);
    const QStringList lines = postedLines(server.requests().last());
    EXPECT_TRUE(lines.value(0).endsWith(QStringLiteral("应用程序异常(Exception)")));
    EXPECT_EQ(lines.value(3), QStringLiteral("the slide deck is gone"));
    EXPECT_EQ(lines.value(4), QStringLiteral("std::runtime_error"));
}

TEST_F(CrashReport, AWriteToAClosedSocketDoesNotEndTheProcess)
{
    EXPECT_EQ(crash(QStringLiteral("pipe")), 0);
    EXPECT_TRUE(output.startsWith("alive -1")) << output.toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
}

// A link at the crash file's name is not followed: its target stays as it
// was, and the process still gets a crash file of its own.
TEST_F(CrashReport, ALinkAtTheCrashFileNameLeavesItsTargetIntact)
{
    const QString victim = home.path() + QStringLiteral("/precious.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("keep me\n") == 8);
    }
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/crash")));
    shellFirst = QStringLiteral("ln -s '%1' \"$CRASH_FOLDER/crash-$$.report\"").arg(victim);
    EXPECT_EQ(crash(QStringLiteral("pipe")), 0);
    EXPECT_TRUE(output.startsWith("alive")) << output.toStdString();
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me\n");
}

TEST_F(CrashReport, AServiceThatDoesNotAnswerDelaysTheExitOnlyByTheTimeOut)
{
    server.setSilent(true);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(crash(QStringLiteral("segv"), 2000), 255);
    EXPECT_LT(clock.elapsed(), 15000) << "bounded by the time-out";
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(logLines().isEmpty()) << "the log has the report whatever the service does";
}

// Crashes where the handler itself is in danger: the allocator's lock held
// by another thread (fork would wait for it for ever), and a stack overflow
// on a thread we started (no stack left to run the handler on).
struct HardCrash {
    const char* mode;
    const char* signal;
};

void PrintTo(const HardCrash& row, std::ostream* out) { *out << row.mode; }

class HardCrashes : public CrashReport, public ::testing::WithParamInterface<HardCrash> {};

TEST_P(HardCrashes, AreReportedAndEndTheProcess)
{
    EXPECT_EQ(crash(QString::fromLatin1(GetParam().mode), 20000, 40000), 255) << output.toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    const QStringList posted = postedLines(server.requests().first());
    EXPECT_EQ(posted.value(3), QStringLiteral("异常信号: %1").arg(QLatin1String(GetParam().signal)));
    EXPECT_TRUE(posted.value(0).endsWith(QStringLiteral("应用程序异常(Signal)")));
}

INSTANTIATE_TEST_SUITE_P(CrashReport, HardCrashes,
                         ::testing::Values(HardCrash{"malloc-lock", "segv"}, HardCrash{"reader-overflow", "segv"}),
                         [](const ::testing::TestParamInfo<HardCrash>& row) {
                             return QString::fromLatin1(row.param.mode).remove(u'-').toStdString();
                         });

TEST_F(CrashReport, AServiceThatDoesNotAnswerHoldsTheCrashedProcessOnlyAFewSeconds)
{
    server.setSilent(true);
    // With the product's own time-out: the whole send has a deadline of its own.
    EXPECT_EQ(crash(QStringLiteral("segv"), LogCollect::kTimeoutMs, 30000), 255) << "ended well before 30 s";
    EXPECT_EQ(server.requests().size(), 1);
}

// A report that did not reach the service is sent by the next start, and is
// in the daily log once.
struct Unsent {
    const char* name;
    const char* mode;   // of the copy that crashed
    bool silent;        // the service did not answer it
    int firstRequests;  // what the service saw of it
};

void PrintTo(const Unsent& row, std::ostream* out) { *out << row.name; }

class UnsentReports : public CrashReport, public ::testing::WithParamInterface<Unsent> {};

TEST_P(UnsentReports, AreSentByTheNextStart)
{
    const Unsent& row = GetParam();
    server.setSilent(row.silent);
    EXPECT_EQ(crash(QString::fromLatin1(row.mode)), 255);
    // The reporter may outlive the crashed copy on a slow machine; the next
    // start leaves a report alone while its reporter still runs.
    EXPECT_TRUE(waitUntil([this] { return reportersDone(); }, 30000));
    EXPECT_EQ(server.requests().size(), row.firstRequests);
    EXPECT_FALSE(crashFiles().isEmpty()) << "kept for the next try";

    server.setSilent(false);
    EXPECT_EQ(crash(QStringLiteral("leftovers")), 0);
    EXPECT_TRUE(output.startsWith("sent")) << output.toStdString();
    ASSERT_EQ(server.requests().size(), row.firstRequests + 1);
    const HttpsRecorder::Request& request = server.requests().last();
    EXPECT_EQ(request.path, "/public/collect/exception");
    const QStringList posted = postedLines(request);
    ASSERT_GE(posted.size(), 5);
    EXPECT_TRUE(posted[0].endsWith(QStringLiteral("应用程序异常(Signal)")));
    EXPECT_EQ(posted[3], QStringLiteral("异常信号: segv"));
    EXPECT_EQ(logLines().count(QStringLiteral("异常信号: segv")), 1) << "logged once, whoever sent it";
    EXPECT_TRUE(crashFiles().isEmpty()) << crashFiles().join(u' ').toStdString();

    EXPECT_EQ(crash(QStringLiteral("leftovers")), 0);
    EXPECT_EQ(server.requests().size(), row.firstRequests + 1) << "sent once";
}

TEST_F(CrashReport, AFaultAfterANormalEndIsToldOnStandardError)
{
    // The crash file went with the normal end; the fault still leaves a trace.
    EXPECT_EQ(crash(QStringLiteral("segv-at-exit")), 255);
    EXPECT_TRUE(errors.contains("异常信号: segv")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("frames")) << errors.toStdString();
    EXPECT_TRUE(crashFiles().isEmpty()) << crashFiles().join(u' ').toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CrashReport, WhatAStartTakesOverIsBounded)
{
    // Process numbers above the system's limit belong to no process.
    const QString folder = home.path() + QStringLiteral("/crash");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto put = [&folder](const QString& name, const QByteArray& content) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    const QByteArray report = "app=a\nos=o\ntime=1765000000\nkind=Signal\n异常信号: bus\nframes\n./x(+0x1)[0x2]\n";
    put(QStringLiteral("crash-999999901.report"), report);
    put(QStringLiteral("crash-999999902.report"), "app=a\nos=o\n"); // ended without a crash
    put(QStringLiteral("crash-999999903.unsent"), QByteArray(2 * 1024 * 1024, 'x')); // not one of ours
    put(QStringLiteral("notes.txt"), report);
    put(QStringLiteral("crash-%1.report").arg(QCoreApplication::applicationPid()), report); // alive: this test
    EXPECT_EQ(crash(QStringLiteral("leftovers")), 0) << errors.toStdString();
    EXPECT_TRUE(output.startsWith("sent")) << output.toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    const QStringList posted = postedLines(server.requests().first());
    EXPECT_EQ(posted.value(3), QStringLiteral("异常信号: bus"));
    EXPECT_EQ(posted.value(0), Logger::timeStamp(QDateTime::fromSecsSinceEpoch(1765000000)) + QStringLiteral("应用程序异常(Signal)"))
        << "the time of the crash, not of the send";
    QStringList left = crashFiles();
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("crash-%1.report").arg(QCoreApplication::applicationPid()),
                                 QStringLiteral("notes.txt")}));
}

INSTANTIATE_TEST_SUITE_P(CrashReport, UnsentReports,
                         ::testing::Values(Unsent{"ReporterCouldNotStart", "segv-no-reporter", false, 0},
                                           Unsent{"ServiceDidNotAnswer", "segv", true, 1}),
                         [](const ::testing::TestParamInfo<Unsent>& row) { return std::string(row.param.name); });

} // namespace
