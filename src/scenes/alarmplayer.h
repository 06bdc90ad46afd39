#pragma once

#include "scenes/sceneservices.h"

#include <QObject>
#include <QUrl>

class QAudioOutput;
class QMediaPlayer;

// A warning sound: the sound theme's when it is installed, else the one that
// comes with the application; the end-of-timer alarm loops until stopped.
class AlarmPlayer final : public QObject, public AlarmSound {
    Q_OBJECT

public:
    struct Sound {
        QString themeFile;  // a file of the desktop's sound theme
        QString bundled;    // the application's own, in its resources
        bool loop = true;
    };
    static Sound alarmSound() { return {QLatin1String(kThemeAlarm), QStringLiteral("alarm.wav"), true}; }
    static Sound antiLossSound() { return {QLatin1String(kThemeWarning), QStringLiteral("AntiLoss.wav"), false}; }

    explicit AlarmPlayer(const QString& cacheFolder, QObject* parent = nullptr);
    AlarmPlayer(const QString& cacheFolder, Sound sound, QObject* parent = nullptr);
    ~AlarmPlayer() override;

    void start() override;
    void stop() override;
    bool isPlaying() const;

    // The sound to play: the theme's alarm, else the bundled one copied to
    // the cache folder (the media backends read files, not resources).
    QUrl soundUrl() const;
    static constexpr char kThemeAlarm[] = "/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga";
    static constexpr char kThemeWarning[] = "/usr/share/sounds/freedesktop/stereo/dialog-warning.oga";

private:
    QString cacheFolder_;
    Sound sound_;
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* output_ = nullptr;
};
