#include "scenes/alarmplayer.h"

#include "diag/logwrite.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>

AlarmPlayer::AlarmPlayer(const QString& cacheFolder, QObject* parent) : AlarmPlayer(cacheFolder, alarmSound(), parent) {}

AlarmPlayer::AlarmPlayer(const QString& cacheFolder, Sound sound, QObject* parent)
    : QObject(parent), cacheFolder_(cacheFolder), sound_(std::move(sound))
{
}

AlarmPlayer::~AlarmPlayer() { delete effect_; }

QUrl AlarmPlayer::soundUrl() const
{
    const QString resource = QStringLiteral(":/sounds/") + sound_.bundled;
    const QString path = cacheFolder_ + u'/' + sound_.bundled;
    // A copy that is not ours any more (cut short, replaced) is made again.
    if (QFileInfo(path).size() != QFileInfo(resource).size()) {
        QFile::remove(path);
        QDir().mkpath(cacheFolder_);
        if (!QFile::copy(resource, path))
            return QUrl(QStringLiteral("qrc") + resource);
    }
    return QUrl::fromLocalFile(path);
}

void AlarmPlayer::start()
{
    stop();
    // Asked each time: a headset may have come or gone since the last alarm.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        logWrite("没有音频输出设备，提示音不播放: %@", sound_.bundled);
        return;
    }
    effect_ = new QSoundEffect(device, this);
    connect(effect_, &QSoundEffect::statusChanged, this, [this] {
        if (effect_ && effect_->status() == QSoundEffect::Error)
            failed();
    });
    effect_->setLoopCount(sound_.loop ? QSoundEffect::Infinite : 1);
    effect_->setSource(soundUrl());
    effect_->play();
}

void AlarmPlayer::failed()
{
    logWrite("提示音播放失败: %@", sound_.bundled);
    stop();
}

void AlarmPlayer::stop()
{
    if (!effect_)
        return;
    effect_->stop();
    // Not deleted at once: stop() may run inside one of its own signals.
    effect_->deleteLater();
    effect_ = nullptr;
}

bool AlarmPlayer::isPlaying() const { return effect_ && effect_->isPlaying(); }
