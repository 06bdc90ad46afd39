#pragma once

#include "scenes/sceneservices.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class QSoundEffect;

// A warning sound that comes with the application; the end-of-timer alarm
// loops until stopped. Played as a plain sound effect, not through a media
// player: the media backends crash in their render thread when no audio
// device exists. Without a device, or when the sound fails, one log line is
// written and nothing plays.
class AlarmPlayer final : public QObject, public AlarmSound {
    Q_OBJECT

public:
    struct Sound {
        QString bundled; // the application's own, in its resources
        bool loop = true;
    };
    static Sound alarmSound() { return {QStringLiteral("alarm.wav"), true}; }
    static Sound antiLossSound() { return {QStringLiteral("AntiLoss.wav"), false}; }

    explicit AlarmPlayer(const QString& cacheFolder, QObject* parent = nullptr);
    AlarmPlayer(const QString& cacheFolder, Sound sound, QObject* parent = nullptr);
    ~AlarmPlayer() override;

    void start() override;
    void stop() override;
    bool isPlaying() const;

    // The bundled sound copied to the cache folder.
    QUrl soundUrl() const;

private:
    void failed();

    QString cacheFolder_;
    Sound sound_;
    QPointer<QSoundEffect> effect_;
};
