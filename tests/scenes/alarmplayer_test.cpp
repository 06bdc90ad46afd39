// The warning sounds on a machine without any sound: no server to connect
// to, so no audio device at all.
#include "scenes/alarmplayer.h"

#include "support/recordingsink.h"
#include "support/wait.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Before the media layer first looks for devices, which it does once per process.
const bool kNoSoundServer = qputenv("PULSE_SERVER", "unix:/nonexistent/presenter-test-no-sound");

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct SoundCase {
    const char* name;
    AlarmPlayer::Sound sound;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class Alarm : public ::testing::TestWithParam<SoundCase> {
protected:
    QTemporaryDir dir;
    RecordingSink log;
};

TEST_P(Alarm, WithoutAnAudioDeviceItIsSilentAndSaysSoOnce)
{
    ASSERT_TRUE(kNoSoundServer);
    AlarmPlayer player(dir.path(), GetParam().sound);
    for (int round = 1; round <= 2; ++round) {
        player.start();
        // The media backends crashed in their render thread here, just after
        // the sound had loaded.
        EXPECT_TRUE(waitUntil([&] { return !player.isPlaying(); }));
        EXPECT_EQ(log.lines().size(), round) << log.lines().join(u'\n').toStdString();
        player.stop();
    }
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("没有音频输出设备")));
}

TEST_P(Alarm, PlaysTheApplicationsOwnSoundFromAGoodCopy)
{
    const QString name = GetParam().sound.bundled;
    const QByteArray bundled = contents(QStringLiteral(":/sounds/") + name);
    ASSERT_TRUE(bundled.startsWith("RIFF"));
    AlarmPlayer player(dir.path() + QStringLiteral("/sounds"), GetParam().sound);
    const QUrl first = player.soundUrl();
    ASSERT_TRUE(first.isLocalFile());
    EXPECT_TRUE(first.toLocalFile().startsWith(dir.path())) << "never the desktop theme's sound";
    EXPECT_EQ(contents(first.toLocalFile()), bundled);

    // A copy cut short is made again.
    QFile copy(first.toLocalFile());
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
    copy.write("RIFF");
    copy.close();
    EXPECT_EQ(contents(player.soundUrl().toLocalFile()), bundled);
}

INSTANTIATE_TEST_SUITE_P(Sounds, Alarm,
                         ::testing::Values(SoundCase{"TimerAlarm", AlarmPlayer::alarmSound()},
                                           SoundCase{"AntiLoss", AlarmPlayer::antiLossSound()}),
                         [](const ::testing::TestParamInfo<SoundCase>& c) { return std::string(c.param.name); });

} // namespace
