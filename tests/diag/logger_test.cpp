/*
 * Tests Logger, which writes one file per day named Presenter-yyyyMMdd.log. Each line begins with
 * a 12-hour time stamp that has no AM/PM marker, and every new file starts with a header line. A
 * FakeClock given to the Logger decides the stamps and the day, so the tests move time by setting
 * it. The tests cover day rollover, appending after a restart, and retrying a folder that could
 * not be created. They also check that a FIFO at the log path is not opened, that the global
 * logWrite reaches a Logger installed with LogSink::install, and that no lines are lost or broken
 * under threads and two processes.
 */
#include "diag/logger.h"
#include "diag/logwrite.h"

#include "support/fakeclock.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Returns the file's lines without their newlines, or an empty list when the file cannot be opened
// or is empty. If the last line has no newline, a failure is reported.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.isEmpty() || text.endsWith(u'\n')) << "last line not terminated in " << path.toStdString();
    // Dropping the final newline keeps split from adding an empty last element.
    text.chop(1);
    return text.isEmpty() ? QStringList{} : text.split(u'\n');
}

class LoggerTest : public ::testing::Test {
protected:
    QString pathFor(const QDate& day) const { return dir.path() + u'/' + Logger::fileName(day); }

    QTemporaryDir dir;
    // The clock starts at 13:05:09, which Logger stamps as 01:05:09.
    FakeClock clock{localTime(2026, 3, 14, 13, 5, 9)};
};

// The hour is shown modulo 12, with 0 shown as 12: 13→01, 0→12, 12→12, 23→11. The stamp keeps its
// trailing space.
TEST(LoggerFormat, TimeStampUsesTheTwelveHourClockWithoutMarker)
{
    struct Case {
        int hour, minute, second;
        const char* stamp;
    };
    const Case cases[] = {
        {13, 5, 9, "2026-03-14 01:05:09 "}, {0, 0, 0, "2026-03-14 12:00:00 "},
        {12, 30, 0, "2026-03-14 12:30:00 "}, {23, 59, 59, "2026-03-14 11:59:59 "},
        {9, 1, 2, "2026-03-14 09:01:02 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Logger::timeStamp(localTime(2026, 3, 14, c.hour, c.minute, c.second)), c.stamp);
    EXPECT_EQ(Logger::fileName(QDate(2026, 1, 2)), "Presenter-20260102.log");
}

TEST_F(LoggerTest, FirstLineOfTheDayCreatesTheFileWithItsHeader)
{
    // The nested folder does not exist yet. The first write creates it.
    Logger logger(dir.path() + QStringLiteral("/nested/folder"), clock);
    EXPECT_EQ(logger.logDate(), "20260314");
    logger.logWrite(QStringLiteral("打开场景1"));
    EXPECT_EQ(readLines(dir.path() + "/nested/folder/Presenter-20260314.log"),
              (QStringList{"2026-03-14 01:05:09 创建日志文件", "2026-03-14 01:05:09 打开场景1"}));
}

TEST_F(LoggerTest, FirstLineAfterMidnightGoesToTheNewDaysFile)
{
    Logger logger(dir.path(), clock);
    // The clock moves after construction, but the first day's header still carries the
    // construction time, 01:05:09, not the time of "before".
    clock.set(localTime(2026, 3, 14, 23, 59, 58));
    logger.logWrite(QStringLiteral("before"));
    clock.set(localTime(2026, 3, 15, 0, 0, 1));
    logger.logWrite(QStringLiteral("after"));

    EXPECT_EQ(readLines(pathFor(QDate(2026, 3, 14))),
              (QStringList{"2026-03-14 01:05:09 创建日志文件", "2026-03-14 11:59:58 before"}));
    // The new day's file gets its own header, stamped with the time of its first line: 00:00:01
    // shows as 12:00:01.
    EXPECT_EQ(readLines(pathFor(QDate(2026, 3, 15))),
              (QStringList{"2026-03-15 12:00:01 创建日志文件", "2026-03-15 12:00:01 after"}));
    EXPECT_EQ(logger.logDate(), "20260315");
}

TEST_F(LoggerTest, RestartOnTheSameDayAppendsWithoutASecondHeader)
{
    {
        Logger first(dir.path(), clock);
        first.logWrite(QStringLiteral("one"));
    }
    // The second Logger finds the day's file already there, so it only appends. The time moves
    // from 01:05:09 to 01:06:09.
    clock.advanceSeconds(60);
    Logger second(dir.path(), clock);
    second.logWrite(QStringLiteral("two"));
    EXPECT_EQ(readLines(pathFor(QDate(2026, 3, 14))),
              (QStringList{"2026-03-14 01:05:09 创建日志文件", "2026-03-14 01:05:09 one", "2026-03-14 01:06:09 two"}));
}

TEST_F(LoggerTest, LinesAreDroppedWhileTheFolderCannotBeCreatedThenResume)
{
    // A regular file where the folder should be: no user, not even root, can
    // create the folder.
    const QString blocker = dir.path() + QStringLiteral("/blocked");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // A regular file stands where a parent folder is needed, so the folder cannot be created.
    Logger logger(blocker + QStringLiteral("/logs"), clock);
    logger.logWrite(QStringLiteral("lost"));
    EXPECT_FALSE(QFile::exists(blocker + "/logs/Presenter-20260314.log"));

    // Once the obstacle is gone, the next write creates the folder and file with a header. A
    // failed creation is therefore retried on later writes.
    ASSERT_TRUE(QFile::remove(blocker));
    logger.logWrite(QStringLiteral("kept"));
    EXPECT_EQ(readLines(blocker + "/logs/Presenter-20260314.log"),
              (QStringList{"2026-03-14 01:05:09 创建日志文件", "2026-03-14 01:05:09 kept"}));
}

TEST_F(LoggerTest, AFifoAtTheLogPathIsNotOpened)
{
    // Opening a FIFO to write waits for a reader that never comes; the
    // application must start and run without its log instead.
    const QString fifo = pathFor(QDate(2026, 3, 14));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The Logger runs on another thread, so that opening the FIFO for writing can only hang that
    // thread and not the test.
    auto written = std::async(std::launch::async, [&] {
        Logger logger(dir.path(), clock);
        logger.logWrite(QStringLiteral("lost"));
    });
    if (written.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting for a reader";
        // Be the reader, so that the test can end.
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        written.wait();
        ::close(reader);
    }
    // The path is still the FIFO: the Logger neither wrote to it nor put a file in its place.
    EXPECT_FALSE(QFileInfo(fifo).isFile());
}

TEST_F(LoggerTest, LogWriteReachesTheInstalledLogger)
{
    Logger logger(dir.path(), clock);
    // install returns the sink that was there before. It is put back afterwards so that later
    // tests do not write into this Logger.
    LogSink* previous = LogSink::install(&logger);
    logWrite("打开场景%d", 2);
    logWrite(nullptr);
    LogSink::install(previous);
    EXPECT_EQ(readLines(pathFor(QDate(2026, 3, 14))).last(), "2026-03-14 01:05:09 打开场景2");
    // Two lines: the header and "打开场景2". The null-format call added none.
    EXPECT_EQ(readLines(pathFor(QDate(2026, 3, 14))).size(), 2);
}

TEST_F(LoggerTest, LinesFromManyThreadsStayWhole)
{
    Logger logger(dir.path(), clock);
    constexpr int kThreads = 4;
    constexpr int kLines = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < kLines; ++i)
                logger.logWrite(QStringLiteral("thread %1 line %2 %3").arg(t).arg(i).arg(QString(40, u'x')));
        });
    }
    for (auto& thread : threads)
        thread.join();

    const QStringList lines = readLines(pathFor(QDate(2026, 3, 14)));
    // 4 threads × 50 lines = 200 lines, plus the one header, makes 201.
    ASSERT_EQ(lines.size(), 1 + kThreads * kLines);
    // Each line must begin with a whole stamp and end with all 40 x's, so no line was split or
    // mixed with another.
    for (const QString& line : lines.mid(1))
        EXPECT_TRUE(line.startsWith("2026-03-14 01:05:09 thread ") && line.endsWith(QString(40, u'x')))
            << line.toStdString();
}

TEST_F(LoggerTest, TwoProcessesOpeningTheSameNewFileKeepEachOthersLines)
{
    // The application and a second instance (--watch, or one started at
    // login) may both write the first line of a day. Each of many rounds
    // starts both processes' first line at the same moment.
    constexpr int kRounds = 300;
    // A 64-byte zeroed file that both helper processes get as their last argument.
    const QString step = dir.path() + QStringLiteral("/step");
    {
        QFile file(step);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64, '\0'));
    }
    QProcess a, b;
    for (auto [process, name] : {std::pair{&a, "a"}, std::pair{&b, "b"}}) {
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        // The helper gets the log root, the number of rounds, its own name and the step file. Each
        // round writes to its own folder, logs/<round>.
        process->start(QStringLiteral(LOG_FIRST_LINE),
                       {dir.path() + QStringLiteral("/logs"), QString::number(kRounds), name, step});
    }
    for (QProcess* process : {&a, &b}) {
        // Each helper gets 180000 ms, three minutes, to finish all rounds.
        ASSERT_TRUE(process->waitForFinished(180000));
        ASSERT_EQ(process->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(process->exitCode(), 0);
    }

    int damaged = 0;
    for (int i = 0; i < kRounds; ++i) {
        QStringList lines = readLines(dir.path() + QStringLiteral("/logs/%1/Presenter-20260314.log").arg(i));
        // The two processes may write in either order, so the lines are sorted. After the shared
        // stamp, "a" and "b" sort before the header's first character, which matches the order of
        // the expected list.
        lines.sort();
        const QStringList expected{"2026-03-14 12:00:00 a " + QString::number(i),
                                   "2026-03-14 12:00:00 b " + QString::number(i),
                                   "2026-03-14 12:00:00 创建日志文件"};
        // Every damaged round is counted, but only the first three (damaged = 0, 1, 2) are
        // reported in detail.
        if (lines != expected && damaged++ < 3)
            ADD_FAILURE() << "round " << i << ": " << lines.join(u'|').toStdString();
    }
    EXPECT_EQ(damaged, 0) << "rounds with a line lost or broken, of " << kRounds;
}

} // namespace
