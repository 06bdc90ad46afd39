#pragma once

#include "config/localconfig.h"
#include "receiver/hidmessagerelay.h"
#include "receiver/usbhid.h"

#include "support/fakeclock.h"
#include "support/fakehidbus.h"
#include "support/recordingsink.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

struct Message {
    std::int64_t code;
    std::uint32_t first;
    std::uint32_t second;
    bool operator==(const Message&) const = default;
};

inline void PrintTo(const Message& m, std::ostream* os)
{
    *os << hidMessageName(m.code).toStdString() << '(' << m.first << ',' << m.second << ')';
}

class RecordingMessages final : public HidMessageSink {
public:
    void hidMessage(std::int64_t code, std::uint32_t first, std::uint32_t second) override
    {
        messages.push_back({code, first, second});
    }
    std::vector<Message> take() { return std::exchange(messages, {}); }
    std::vector<Message> messages;
};

using Plain = std::array<std::uint8_t, 9>;

// The report as a receiver puts it on the wire: key seed in byte 3 and the
// other bytes XORed with the key; the checksum is computed unless given.
inline QByteArray scramble(Plain plain, std::uint8_t key = 0x5C, bool fixChecksum = true, int size = 20)
{
    plain[3] = key;
    if (fixChecksum) {
        std::uint8_t sum = 0;
        for (int i = 0; i < 8; ++i)
            sum = static_cast<std::uint8_t>(sum + plain[i]);
        plain[8] = sum;
    }
    // key = rotate4(~seed)  <=>  seed = ~rotate4(key)
    const auto seed = static_cast<std::uint8_t>(~static_cast<std::uint8_t>((key << 4) | (key >> 4)));
    QByteArray wire(size, '\0');
    for (int i = 0; i < 9 && i < size; ++i)
        wire[i] = static_cast<char>(i == 3 ? seed : plain[i] ^ key);
    return wire;
}

// An output report with its scrambling undone; checks byte 6 and the checksum.
inline std::array<std::uint8_t, 8> unscrambleOutput(const QByteArray& data, bool* valid = nullptr)
{
    std::array<std::uint8_t, 8> b{};
    for (int i = 0; i < 8 && i < data.size(); ++i)
        b[i] = static_cast<std::uint8_t>(data[i]);
    const auto key = static_cast<std::uint8_t>(~b[6]);
    for (int i : {0, 1, 2, 3, 4, 5, 7})
        b[i] ^= key;
    std::uint8_t sum = 0;
    for (int i = 0; i < 6; ++i)
        sum = static_cast<std::uint8_t>(sum + b[i]);
    if (valid)
        *valid = data.size() >= 8 && sum == b[7];
    b[6] = key;
    return b;
}

inline platform::HidDeviceInfo receiverInfo(const QString& id = QStringLiteral("r1"), int maxOut = 8, int maxIn = 20)
{
    return {id, 0x0C45, 0x8206, 0xFF00, 1, maxIn, maxOut, {}};
}

class ReceiverTest : public ::testing::Test {
protected:
    void SetUp() override { build(); }

    void build()
    {
        auto owned = std::make_unique<FakeHidBus>();
        bus = owned.get();
        hid = std::make_unique<UsbHid>(std::move(owned), *config, clock);
        relay = std::make_unique<HidMessageRelay>(*hid, messages);
    }

    // Attaches a receiver and clears what that produced.
    void attach(const platform::HidDeviceInfo& info = receiverInfo())
    {
        emit bus->attached(info);
        messages.take();
        log.clear();
    }

    void send(const Plain& plain, const QString& id = QStringLiteral("r1")) { emit bus->inputReport(id, scramble(plain)); }

    // Identity, then a status report: the remote is on.
    void powerOn(std::uint8_t firmware = 0x30, std::uint8_t product = 5, std::uint32_t deviceId = 0x01020304)
    {
        send({0xA3, firmware, product, 0, std::uint8_t(deviceId), std::uint8_t(deviceId >> 8),
              std::uint8_t(deviceId >> 16), std::uint8_t(deviceId >> 24), 0});
        send({0xA5, 0, 10, 0, 0, 0, 0, 0, 0});
        messages.take();
        log.clear();
        bus->sent.clear();
    }

    std::array<std::uint8_t, 8> lastOutput(bool* valid = nullptr) const
    {
        return bus->sent.isEmpty() ? std::array<std::uint8_t, 8>{} : unscrambleOutput(bus->sent.last().second, valid);
    }

    QTemporaryDir dir;
    FakeClock clock{QDateTime::fromSecsSinceEpoch(1765000000)};
    RecordingSink log;
    std::unique_ptr<LocalConfig> config =
        std::make_unique<LocalConfig>(LocalConfig::Environment{dir.path() + "/s", dir.path() + "/c", &clock});
    RecordingMessages messages;
    FakeHidBus* bus = nullptr;
    std::unique_ptr<UsbHid> hid;
    std::unique_ptr<HidMessageRelay> relay; // the link's events, written as numbered messages
};

// The receiver link over a bus that the test drives, with its settings and
// clock: what the application core and the settings pages are tested over.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<FakeHidBus>();
        bus = owned.get();
        hid = std::make_unique<UsbHid>(std::move(owned), *config, clock);
        config->setFirstLaunch(true); // no help document in tests unless asked
    }

    void send(const Plain& plain) { emit bus->inputReport(QStringLiteral("r1"), scramble(plain)); }

    void attach() { emit bus->attached(receiverInfo()); }

    // Identity and a status report: the remote is on.
    void powerOn()
    {
        send({0xA3, 0x30, 5, 0, 1, 0, 0, 0, 0});
        send({0xA5, 0, 10, 0, 0, 0, 0, 0, 0});
    }

    QTemporaryDir dir;
    FakeClock clock{QDateTime::fromSecsSinceEpoch(1765000000)};
    RecordingSink log;
    std::unique_ptr<LocalConfig> config =
        std::make_unique<LocalConfig>(LocalConfig::Environment{dir.path() + "/s", dir.path() + "/c", &clock});
    FakeHidBus* bus = nullptr;
    std::unique_ptr<UsbHid> hid;
};
