// Any bytes as input reports of an attached receiver: the link must stay
// consistent and never read or write outside a buffer.
//
// The first two bytes choose the receiver's declared report sizes; the rest
// is cut into reports, each prefixed by its length byte.
#include "fuzzworld.h"
#include "receiver/usbhid.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

class NullBus final : public platform::HidBus {
public:
    bool start() override { return true; }
    bool open(const QString&, QString*) override { return true; }
    void close(const QString&) override {}
    bool sendOutputReport(const QString&, const QByteArray& data) override
    {
        // The link promises at least 8 bytes in every report it sends.
        if (data.size() < 8)
            __builtin_trap();
        return true;
    }
};

// One heap block of exactly each report length, made once: a report is
// copied into the block of its length, so that reading past its end is a
// heap overflow to ASan, without an allocation for every report.
const QByteArray& exactCopy(const std::uint8_t* data, std::size_t length)
{
    static std::array<std::unique_ptr<char[]>, 256> blocks;
    static std::array<QByteArray, 256> views;
    if (!blocks[length]) {
        blocks[length] = std::make_unique<char[]>(length);
        views[length] = QByteArray::fromRawData(blocks[length].get(), static_cast<qsizetype>(length));
    }
    std::memcpy(blocks[length].get(), data, length);
    return views[length];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzWorld& world = FuzzWorld::get();
    if (size < 2)
        return 0;
    auto owned = std::make_unique<NullBus>();
    NullBus* bus = owned.get();
    UsbHid hid(std::move(owned), world.config(), world.clock());
    emit bus->attached({QStringLiteral("r"), 0x0C45, 0x8206, 0xFF00, 1, data[0], data[1], {}});

    std::size_t at = 2;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        ++at;
        emit bus->inputReport(QStringLiteral("r"), exactCopy(data + at, length));
        at += length;
        if (length % 7 == 0) {
            world.advance(1);
            hid.onTimer();
        }
    }
    int status = 0;
    bool low = false;
    const int bars = hid.getBatteryStatus(&status, &low);
    if (bars < 1 || bars > 5 || hid.state().batteryLevel < 1 || hid.state().batteryLevel > 10)
        __builtin_trap();
    if (hid.state().scene < 1 || hid.state().scene > 7)
        __builtin_trap();
    emit bus->removed(QStringLiteral("r"));
    if (hid.isDeviceInsert() || hid.isDeviceOpen())
        __builtin_trap();
    return 0;
}
