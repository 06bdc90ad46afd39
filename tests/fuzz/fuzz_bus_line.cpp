// Any bytes as lines of the emulated receiver bus, fed through to the link:
// the process keeps running with consistent state.
#include "fuzzworld.h"
#include "receiver/emulatedhidbus.h"
#include "receiver/usbhid.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzWorld& world = FuzzWorld::get();
    auto owned = std::make_unique<EmulatedHidBus>(world.folder() + "/nobody.sock");
    EmulatedHidBus* bus = owned.get();
    UsbHid hid(std::move(owned), world.config(), world.clock());
    const QByteArrayView all(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qsizetype from = 0;
    while (from <= all.size()) {
        qsizetype end = all.indexOf('\n', from);
        if (end < 0)
            end = all.size();
        bus->handleLine(all.sliced(from, end - from));
        from = end + 1;
    }
    if (hid.isDeviceInsert() != !hid.getDeviceRef().isEmpty())
        __builtin_trap();
    return 0;
}
