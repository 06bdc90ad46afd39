/*
 * Tests SettingsDomain, a named store of settings kept in one file at a given path. Each test
 * builds a domain over a file in a temporary folder, registers defaults, writes and reads values,
 * and then checks the file itself with readFile and the messages gathered by RecordingSink.
 * Corrupt, oversized, special and unwritable files must leave defaults readable, keep the
 * session's values in memory and produce exactly one log line. writeFile gives every file a
 * distinct old time so that a domain always sees a rewritten file as changed.
 */
#include "config/settingsdomain.h"

#include "support/qtprinters.h"
#include "support/recordingsink.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each write gets a time of its own: QSettings keeps a file it has read and
// reads it again only when its size or time changed, and two writes of the
// same size within one clock tick of the file system would look unchanged.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // Counts writes across all tests, so each file time is one second earlier than the last and
    // none matches a file the domain writes now.
    static qint64 writes = 0;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 - ++writes), QFileDevice::FileModificationTime));
}

class SettingsDomainTest : public ::testing::Test {
protected:
    QString path() const { return dir.path() + QStringLiteral("/domain.conf"); }

    QTemporaryDir dir;
    RecordingSink log;
};

TEST_F(SettingsDomainTest, RegisteredDefaultsAnswerButAreNeverWritten)
{
    SettingsDomain domain(QStringLiteral("d"), path());
    domain.registerDefaults({{"Flag", true}, {"Level", 15}, {"Name", "None"}, {"Zoom", 3.0}});
    EXPECT_TRUE(domain.boolValue("Flag"));
    EXPECT_EQ(domain.integerValue("Level"), 15);
    EXPECT_EQ(domain.integerValue("Zoom"), 3);
    EXPECT_EQ(domain.stringValue("Name"), "None");
    // A key with no value and no default reads as a null string, false or 0.
    EXPECT_TRUE(domain.stringValue("Absent").isNull());
    EXPECT_FALSE(domain.boolValue("Absent"));
    EXPECT_EQ(domain.integerValue("Absent"), 0);

    domain.setValue("Other", 1);
    // Writing any value saves the file, and registered defaults must not appear in it.
    EXPECT_FALSE(readFile(path()).contains("Level"));
    EXPECT_FALSE(readFile(path()).contains("Flag"));
}

TEST_F(SettingsDomainTest, AValueIsOnDiskWhenTheSetterReturns)
{
    SettingsDomain domain(QStringLiteral("d"), path());
    domain.setValue("TimerDuration", qint64{600});
    // Read the file itself, not through a QSettings cache.
    EXPECT_TRUE(readFile(path()).contains("TimerDuration=600"));
    domain.remove("TimerDuration");
    EXPECT_FALSE(readFile(path()).contains("TimerDuration"));
}

TEST_F(SettingsDomainTest, ValuesComeBackAfterARestartWithTheirTypes)
{
    {
        SettingsDomain domain(QStringLiteral("d"), path());
        domain.setValue("Bool", true);
        domain.setValue("False", false);
        // Below the 32-bit range, so a narrowing read would fail this check.
        domain.setValue("Int", qint64{-1234567890123});
        // Equals signs, semicolons and brackets have meaning in the file's format and must be
        // escaped and read back intact.
        domain.setValue("Text", QStringLiteral("当前 = 文本; [x]"));
        domain.setValue("Empty", QStringLiteral(""));
        domain.setValue("Null", QVariant());
    }
    SettingsDomain domain(QStringLiteral("d"), path());
    domain.registerDefaults({{"Null", 7}, {"False", true}});
    EXPECT_TRUE(domain.boolValue("Bool"));
    // The stored false wins over the registered default true.
    EXPECT_FALSE(domain.boolValue("False"));
    EXPECT_EQ(domain.integerValue("Int"), -1234567890123);
    EXPECT_EQ(domain.stringValue("Text"), "当前 = 文本; [x]");
    EXPECT_EQ(domain.stringValue("Empty"), "");
    EXPECT_FALSE(domain.stringValue("Empty").isNull());
    // A stored null counts as absent and reads the registered default.
    EXPECT_EQ(domain.integerValue("Null"), 7);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(SettingsDomainTest, ACorruptFileIsMovedAsideAndReadsFallBackToDefaults)
{
    const QString corrupt = QStringLiteral("配置文件已损坏，使用默认设置: ");
    const QString tooLarge = QStringLiteral("配置文件过大，使用默认设置: ");
    // Settings that parse, padded past any size a settings file reaches.
    QByteArray huge("[General]\nLevel=99\nPad=");
    // The header makes the file parse as settings, so only its size of just over 1 MiB sets it
    // apart.
    huge.append(QByteArray(1024 * 1024, 'x')).append('\n');
    struct Case {
        const char* name;
        QByteArray bytes;
        QString line;
    };
    const Case cases[] = {
        {"binary junk", QByteArray("\x00\x01\xff\xfe[General]\nLevel=99\n", 24), corrupt},
        {"invalid UTF-8", QByteArray("[General]\nLevel=99\nName=\xc3\x28\n"), corrupt},
        {"unclosed section", QByteArray("[General]\nLevel=99\n[unclosed\nB=2\n"), corrupt},
        // Text from which no setting is read is someone's, not ours.
        {"notes under a heading", QByteArray("[Shopping list]\n; milk\n; eggs\n"), corrupt},
        {"comments only", QByteArray("; remember the slides\n"), corrupt},
        {"headings only", QByteArray("[Monday]\n[Tuesday]\n"), corrupt},
        {"over 1 MiB", huge, tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // A corrupt copy already present would make the next one take another name, and readFile
        // below would read an earlier case.
        QFile::remove(path() + ".corrupt");
        writeFile(path(), c.bytes);

        SettingsDomain domain(QStringLiteral("d"), path());
        domain.registerDefaults({{"Level", 15}});
        EXPECT_EQ(domain.integerValue("Level"), 15);
        // Not printed: one case is a megabyte long.
        EXPECT_TRUE(readFile(path() + ".corrupt") == c.bytes) << "the file is kept as it was";

        // Two writes show that after the move the domain writes a fresh file and keeps using it
        // instead of moving it aside again.
        domain.setValue("Level", 20);
        domain.setValue("Level", 21);
        EXPECT_EQ(domain.integerValue("Level"), 21);
        EXPECT_EQ(SettingsDomain(QStringLiteral("d"), path()).integerValue("Level"), 21);
        // Exactly one line, the case's message followed by the path.
        EXPECT_EQ(log.lines(), QStringList{c.line + path()});
    }
}

TEST_F(SettingsDomainTest, AnEmptyOrBlankFileIsNoCorruption)
{
    // Empty and whitespace-only files read as having no settings and are not moved aside.
    for (const QByteArray& bytes : {QByteArray(), QByteArray(" \n\t\n")}) {
        writeFile(path(), bytes);
        SettingsDomain domain(QStringLiteral("d"), path());
        domain.setValue("Level", 20);
        EXPECT_FALSE(QFile::exists(path() + ".corrupt"));
    }
    // What the domain writes itself once every value is removed.
    {
        SettingsDomain domain(QStringLiteral("d"), path());
        // Removing the last value leaves the file the domain writes itself; reopening it below
        // must not count as corruption.
        domain.remove("Level");
    }
    SettingsDomain domain(QStringLiteral("d"), path());
    EXPECT_FALSE(QFile::exists(path() + ".corrupt"));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'|').toStdString();
}

TEST_F(SettingsDomainTest, ASecondCorruptionKeepsTheFirstCopy)
{
    // The string is split after the zero because a hex escape takes every hex digit after it, and
    // the letter f would join it.
    const QByteArray first("\x00" "first[General]\n", 16);
    const QByteArray second("\x00" "second[General]\n", 17);
    writeFile(path(), first);
    { SettingsDomain domain(QStringLiteral("d"), path()); }
    writeFile(path(), second);
    { SettingsDomain domain(QStringLiteral("d"), path()); }
    // Both copies must exist under names matching this pattern, so the second move did not
    // overwrite the first.
    QStringList copies = QDir(dir.path()).entryList({QFileInfo(path()).fileName() + QStringLiteral("*.corrupt")});
    ASSERT_EQ(copies.size(), 2) << copies.join(u' ').toStdString();
    QList<QByteArray> contents;
    for (const QString& copy : copies)
        contents.append(readFile(dir.path() + u'/' + copy));
    EXPECT_TRUE(contents.contains(first));
    EXPECT_TRUE(contents.contains(second));
}

TEST_F(SettingsDomainTest, AStoredIntegerThatDoesNotParseReadsTheDefault)
{
    writeFile(path(), "[General]\nLevel=abc\nEmpty=\nFlag=true\nHalf=3.0\n");
    SettingsDomain domain(QStringLiteral("d"), path());
    domain.registerDefaults({{"Level", 15}, {"Empty", 7}, {"Flag", 0}, {"Half", 9}});
    // Text that is no number and an empty value read the default; true reads 1 and 3.0 reads 3.
    EXPECT_EQ(domain.integerValue("Level"), 15);
    EXPECT_EQ(domain.integerValue("Empty"), 7);
    EXPECT_EQ(domain.integerValue("Flag"), 1);
    EXPECT_EQ(domain.integerValue("Half"), 3);
    EXPECT_EQ(domain.integerValue("Absent"), 0);
}

TEST_F(SettingsDomainTest, AnUnreadableFileKeepsDefaultsAndIsLoggedOnce)
{
    // A folder where the file should be cannot be read or written, even by root.
    ASSERT_TRUE(QDir().mkpath(path()));
    SettingsDomain domain(QStringLiteral("d"), path());
    domain.registerDefaults({{"Level", 15}});
    EXPECT_EQ(domain.integerValue("Level"), 15);
    domain.setValue("Level", 30);
    domain.setValue("Other", 1);
    // The session goes on with what the user chose.
    EXPECT_EQ(domain.integerValue("Level"), 30);
    // One line although two writes also failed, so a failed save after a failed read is not logged
    // again.
    EXPECT_EQ(log.lines(), QStringList{"无法读取配置文件，使用默认设置: " + path()});
}

TEST_F(SettingsDomainTest, ASpecialFileIsRefusedWithoutWaitingAndALinkToAFileIsFollowed)
{
    // Reading a FIFO waits for a writer that never comes; the start must not.
    const QString fifo = dir.path() + QStringLiteral("/fifo");
    // Opening this FIFO for reading would wait for a writer, which is the hang the domain must
    // avoid.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString target = dir.path() + QStringLiteral("/target.conf");
    writeFile(target, "[General]\nLevel=40\n");
    struct Case {
        const char* name;
        // The FIFO itself, a link to the FIFO and a link to a settings file are checked in turn.
        QString linkTo; // empty: the FIFO itself at the path
        bool followed;
    };
    const Case cases[] = {
        {"a FIFO", QString(), false},
        {"a link to a FIFO", fifo, false},
        {"a link to a settings file", target, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const QString at = c.linkTo.isEmpty() ? fifo : dir.path() + QStringLiteral("/link.conf");
        if (!c.linkTo.isEmpty()) {
            ASSERT_TRUE(QFile::link(c.linkTo, at));
        }

        // The domain runs on another thread so a blocked open can be seen as a timeout instead of
        // a hung test.
        auto opened = std::async(std::launch::async, [&] {
            SettingsDomain domain(QStringLiteral("d"), at);
            domain.registerDefaults({{"Level", 15}});
            const qint64 before = domain.integerValue("Level");
            domain.setValue("Level", 30);
            return std::pair{before, domain.integerValue("Level")};
        });
        if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "still waiting for the file";
            // Unblock the reader (and a writer) so that the test can end.
            const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            ::close(writer);
            // The reader stays open until the domain thread ends, so a write from it does not meet
            // a pipe without a reader.
            opened.wait();
            ::close(reader);
            continue;
        }
        const auto [before, after] = opened.get();
        // Only the followed link reads the target's 40; a refused file gives the default 15.
        EXPECT_EQ(before, c.followed ? 40 : 15);
        EXPECT_EQ(after, 30) << "the session goes on with what the user chose";
        const QStringList refused{"无法读取配置文件，使用默认设置: " + at};
        EXPECT_EQ(log.lines(), c.followed ? QStringList() : refused);
        EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile()) << "the FIFO is left alone";
        if (c.followed) {
            EXPECT_TRUE(QFileInfo(at).isSymLink()) << "the link stays a link";
            // The write went through the link into its target, without replacing the link with a
            // file.
            EXPECT_TRUE(readFile(target).contains("Level=30"));
        }
        // Removed after each case because QFile::link fails when the link name already exists.
        QFile::remove(dir.path() + QStringLiteral("/link.conf"));
    }
}

TEST_F(SettingsDomainTest, AnUnwritableFolderIsLoggedOnceAndValuesStayInMemory)
{
    const QString blocker = dir.path() + QStringLiteral("/file");
    writeFile(blocker, "x");
    // A regular file is used as a folder here, so the settings file can never be created.
    const QString unwritable = blocker + QStringLiteral("/domain.conf");
    SettingsDomain domain(QStringLiteral("d"), unwritable);
    domain.setValue("Level", 30);
    domain.setValue("Level", 31);
    EXPECT_EQ(domain.integerValue("Level"), 31);
    // One line for two failed writes; the value still reads 31 from memory.
    EXPECT_EQ(log.lines(), QStringList{"无法保存配置文件: " + unwritable});
}

} // namespace
