#pragma once

#include "platform/hidbus.h"

#include <QList>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>

// A receiver built into the application for demonstrations: it plugs itself
// in, switches its remote on, answers the host's status reports as a
// receiver does, and plays a short scripted presentation in a loop
// (spotlight circling, zoom in and out, magnifier, laser, a five-minute
// timer on the black screen, the black screen with a QR code).
//
// What the presenter does at the computer rather than on the remote is
// given as a cue for the application to play: the screen countdown (a
// button of the settings window), ending the black screen (a click; when the
// presenter has already ended it, nothing happens), and coming back to the
// settings window between rounds.
class DemoHidBus final : public platform::HidBus {
    Q_OBJECT

public:
    static constexpr char kDeviceId[] = "demo";
    static constexpr std::int32_t kIdentity = 12345; // the receiver's identity report
    // The wait before the first round: the settings window, from when it
    // shows (see holdOpening).
    static constexpr int kOpeningMs = 3000;

    enum class Cue { ScreenTimer, EndBlackScreen, RoundDone };

    // speed > 1 plays the script's waits faster (tests, the screenshot tool).
    explicit DemoHidBus(double speed = 1.0, QObject* parent = nullptr);

    bool start() override;
    bool open(const QString& id, QString* reason) override;
    void close(const QString& id) override;
    bool sendOutputReport(const QString& id, const QByteArray& data) override;

    // The script waits until beginOpening(), however long the application
    // takes to show its first window: on a slow machine the audience would
    // otherwise see the effects before the window the opening is for.
    void holdOpening() { held_ = true; }
    void beginOpening();

    // The report as a receiver puts it on the wire: bytes 0..7 of plain
    // scrambled with key, the checksum in byte 8, padded to 20 bytes.
    static QByteArray scramble(std::array<std::uint8_t, 8> plain, std::uint8_t key);

signals:
    void cue(DemoHidBus::Cue what);

private:
    struct Step {
        int afterMs;                 // wait before this step
        std::function<void()> action;
    };

    void report(std::array<std::uint8_t, 8> plain);
    void heartbeat();
    void nextStep();
    void startStep();
    void buildScript();
    void circle(int frames, double radius);

    bool open_ = false;
    bool held_ = false; // the opening waits for beginOpening()
    double speed_ = 1.0;
    std::uint8_t key_ = 0x3C;
    QTimer heartbeat_;
    QTimer script_;
    QList<Step> steps_;
    qsizetype next_ = 0;
    int frame_ = 0;
};
