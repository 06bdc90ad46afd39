#pragma once

#include "scenes/sceneservices.h"

#include <QObject>
#include <QUrl>

class QAudioOutput;
class QMediaPlayer;

// The end-of-timer alarm, looping until stopped: the sound theme's alarm
// when it is installed, else the one that comes with the application.
class AlarmPlayer final : public QObject, public AlarmSound {
    Q_OBJECT

public:
    explicit AlarmPlayer(const QString& cacheFolder, QObject* parent = nullptr);
    ~AlarmPlayer() override;

    void start() override;
    void stop() override;
    bool isPlaying() const;

    // The sound to play: the theme's alarm, else the bundled one copied to
    // the cache folder (the media backends read files, not resources).
    QUrl soundUrl() const;
    static constexpr char kThemeAlarm[] = "/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga";

private:
    QString cacheFolder_;
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* output_ = nullptr;
};
