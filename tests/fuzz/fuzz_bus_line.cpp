// Any bytes as lines of the emulated receiver bus, fed through to the link:
// the process keeps running with consistent state.
#include "base/clock.h"
#include "config/localconfig.h"
#include "diag/logsink.h"
#include "receiver/emulatedhidbus.h"
#include "receiver/usbhid.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>

namespace {

class NullSink final : public LogSink {
public:
    void logWrite(const QString&) override {}
};

struct World {
    World()
    {
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        LogSink::install(&sink);
        config = new LocalConfig({dir.path() + "/s", dir.path() + "/c", &Clock::system()});
    }
    QCoreApplication* app;
    QTemporaryDir dir;
    NullSink sink;
    LocalConfig* config;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World world;
    auto owned = std::make_unique<EmulatedHidBus>(world.dir.path() + "/nobody.sock");
    EmulatedHidBus* bus = owned.get();
    UsbHid hid(std::move(owned), *world.config, Clock::system());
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
