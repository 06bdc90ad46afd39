// Only a regular file within the bound is read; anything else someone may
// have put at the path is refused at once, never waited for.
#include "platform/regularfile.h"

#include "support/qtprinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using regularfile::Result;

// The byte limit for each read: a file of exactly this many bytes is read, one byte more is
// TooLarge.
constexpr qint64 kBound = 64;

// True only when the file opened and all of the content was written.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

TEST(RegularFileTest, ReadsOnlyARegularFileWithinTheBoundAndNeverWaits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Opening a FIFO to read waits until a writer appears, so a reader that opened it would hang
    // there.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray atBound(kBound, 'a');
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("atbound")), atBound));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("oversized")), QByteArray(kBound + 1, 'b')));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("empty")), QByteArray()));
    ASSERT_TRUE(QFile::link(fifo, dir.filePath(QStringLiteral("tofifo"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("atbound")), dir.filePath(QStringLiteral("tofile"))));
    // Links to the FIFO, to a regular file, and to a path that does not exist.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("dangling"))));

    struct Case {
        const char* name;
        QString path;
        Result result;
        QByteArray content;
    };
    const Case cases[] = {
        {"a FIFO", fifo, Result::NotRegular, {}},
        {"a link to a FIFO", dir.filePath(QStringLiteral("tofifo")), Result::NotRegular, {}},
        {"a device that never ends", QStringLiteral("/dev/zero"), Result::NotRegular, {}},
        {"a folder", dir.path(), Result::NotRegular, {}},
        {"one byte over the bound", dir.filePath(QStringLiteral("oversized")), Result::TooLarge, {}},
        {"missing", dir.filePath(QStringLiteral("nowhere")), Result::Missing, {}},
        {"a dangling link", dir.filePath(QStringLiteral("dangling")), Result::Missing, {}},
        {"below a file", dir.filePath(QStringLiteral("atbound/x")), Result::Missing, {}},
        {"a link to a regular file", dir.filePath(QStringLiteral("tofile")), Result::Ok, atBound},
        {"empty", dir.filePath(QStringLiteral("empty")), Result::Ok, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each read runs on its own thread, so a read that blocks shows up as a timeout and not as
        // a hung test. The content starts as "stale" to show that a refusal clears it and Ok
        // replaces it.
        auto reading = std::async(std::launch::async, [&c] {
            QByteArray content = "stale";
            const Result result = regularfile::read(c.path, kBound, &content);
            return std::pair{result, content};
        });
        if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "still waiting for " << c.path.toStdString();
            // A writer that comes and goes lets a read held on the FIFO end,
            // so that the test can.
            const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
            ::close(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK));
            reading.wait();
            ::close(reader);
            // The result is unknown after a timeout, so the checks below are skipped.
            continue;
        }
        const auto [result, content] = reading.get();
        EXPECT_EQ(result, c.result);
        // On refusal the content must be empty, not the "stale" it started as.
        EXPECT_EQ(content, c.content) << "nothing is left of a refused file";
        if (result != Result::Ok) {
            // For every refusal, the description names the path it was given.
            EXPECT_TRUE(regularfile::describe(result, c.path, kBound).contains(c.path));
        }
    }
}

} // namespace
