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
// (spotlight circling, zoom, magnifier, laser, black screen, timer).
class DemoHidBus final : public platform::HidBus {
    Q_OBJECT

public:
    static constexpr char kDeviceId[] = "demo";

    explicit DemoHidBus(QObject* parent = nullptr);

    bool start() override;
    bool open(const QString& id, QString* reason) override;
    void close(const QString& id) override;
    bool sendOutputReport(const QString& id, const QByteArray& data) override;

    // The report as a receiver puts it on the wire: bytes 0..7 of plain
    // scrambled with key, the checksum in byte 8, padded to 20 bytes.
    static QByteArray scramble(std::array<std::uint8_t, 8> plain, std::uint8_t key);

private:
    struct Step {
        int afterMs;                 // wait before this step
        std::function<void()> action;
    };

    void report(std::array<std::uint8_t, 8> plain);
    void heartbeat();
    void nextStep();
    void buildScript();
    void circle(int frames, double radius);

    bool open_ = false;
    std::uint8_t key_ = 0x3C;
    QTimer heartbeat_;
    QTimer script_;
    QList<Step> steps_;
    qsizetype next_ = 0;
    int frame_ = 0;
};
