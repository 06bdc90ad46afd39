#include "scenes/alarmplayer.h"

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>

AlarmPlayer::AlarmPlayer(const QString& cacheFolder, QObject* parent) : AlarmPlayer(cacheFolder, alarmSound(), parent) {}

AlarmPlayer::AlarmPlayer(const QString& cacheFolder, Sound sound, QObject* parent)
    : QObject(parent), cacheFolder_(cacheFolder), sound_(std::move(sound))
{
}

AlarmPlayer::~AlarmPlayer() { stop(); }

QUrl AlarmPlayer::soundUrl() const
{
    if (QFileInfo(sound_.themeFile).isReadable())
        return QUrl::fromLocalFile(sound_.themeFile);
    const QString path = cacheFolder_ + u'/' + sound_.bundled;
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(cacheFolder_);
        QFile::copy(QStringLiteral(":/sounds/") + sound_.bundled, path);
    }
    return QUrl::fromLocalFile(path);
}

void AlarmPlayer::start()
{
    if (!player_) {
        // Qt's GStreamer backend crashes when GStreamer's base plugins are
        // missing; the FFmpeg backend plays the same files without them.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        player_ = new QMediaPlayer(this);
        output_ = new QAudioOutput(this);
        player_->setAudioOutput(output_);
        player_->setLoops(sound_.loop ? QMediaPlayer::Infinite : 1);
        player_->setSource(soundUrl());
    }
    player_->setPosition(0);
    player_->play();
}

void AlarmPlayer::stop()
{
    if (player_)
        player_->stop();
}

bool AlarmPlayer::isPlaying() const { return player_ && player_->playbackState() == QMediaPlayer::PlayingState; }
