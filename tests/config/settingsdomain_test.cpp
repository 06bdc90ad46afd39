#include "config/settingsdomain.h"

#include "support/qtprinters.h"
#include "support/recordingsink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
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
    EXPECT_TRUE(domain.stringValue("Absent").isNull());
    EXPECT_FALSE(domain.boolValue("Absent"));
    EXPECT_EQ(domain.integerValue("Absent"), 0);

    domain.setValue("Other", 1);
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
        domain.setValue("Int", qint64{-1234567890123});
        domain.setValue("Text", QStringLiteral("当前 = 文本; [x]"));
        domain.setValue("Empty", QStringLiteral(""));
        domain.setValue("Null", QVariant());
    }
    SettingsDomain domain(QStringLiteral("d"), path());
    domain.registerDefaults({{"Null", 7}, {"False", true}});
    EXPECT_TRUE(domain.boolValue("Bool"));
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
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"binary junk", QByteArray("\x00\x01\xff\xfe[General]\nLevel=99\n", 24)},
        {"invalid UTF-8", QByteArray("[General]\nLevel=99\nName=\xc3\x28\n")},
        {"unclosed section", QByteArray("[General]\nLevel=99\n[unclosed\nB=2\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        QFile::remove(path() + ".corrupt");
        writeFile(path(), c.bytes);

        SettingsDomain domain(QStringLiteral("d"), path());
        domain.registerDefaults({{"Level", 15}});
        EXPECT_EQ(domain.integerValue("Level"), 15);
        EXPECT_EQ(readFile(path() + ".corrupt"), c.bytes);

        domain.setValue("Level", 20);
        domain.setValue("Level", 21);
        EXPECT_EQ(domain.integerValue("Level"), 21);
        EXPECT_EQ(log.lines(), QStringList{"配置文件已损坏，使用默认设置: " + path()});
    }
}

TEST_F(SettingsDomainTest, ASecondCorruptionKeepsTheFirstCopy)
{
    const QByteArray first("\x00" "first[General]\n", 16);
    const QByteArray second("\x00" "second[General]\n", 17);
    writeFile(path(), first);
    { SettingsDomain domain(QStringLiteral("d"), path()); }
    writeFile(path(), second);
    { SettingsDomain domain(QStringLiteral("d"), path()); }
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
    EXPECT_EQ(log.lines(), QStringList{"无法读取配置文件，使用默认设置: " + path()});
}

TEST_F(SettingsDomainTest, AnUnwritableFolderIsLoggedOnceAndValuesStayInMemory)
{
    const QString blocker = dir.path() + QStringLiteral("/file");
    writeFile(blocker, "x");
    const QString unwritable = blocker + QStringLiteral("/domain.conf");
    SettingsDomain domain(QStringLiteral("d"), unwritable);
    domain.setValue("Level", 30);
    domain.setValue("Level", 31);
    EXPECT_EQ(domain.integerValue("Level"), 31);
    EXPECT_EQ(log.lines(), QStringList{"无法保存配置文件: " + unwritable});
}

} // namespace
