// One motion report while a scene is open: unscrambled, checked, handled,
// restrained to two screens and told to one listener. Target: at most 200 ns.
#include "base/clock.h"
#include "config/localconfig.h"
#include "diag/logsink.h"
#include "receiver/usbhid.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>

namespace {

// Discards every log line, so logging adds nothing to the figure.
class NullSink final : public LogSink {
public:
    void logWrite(const QString&) override {}
};

// Accepts every call and sends nothing; the fixture emits its attached signal by hand.
class NullBus final : public platform::HidBus {
public:
    bool start() override { return true; }
    bool open(const QString&, QString*) override { return true; }
    void close(const QString&) override {}
    bool sendOutputReport(const QString&, const QByteArray&) override { return true; }
};

// Builds a 20-byte report from 9 plain bytes: byte 3 becomes the key and byte 8 the 8-bit sum of
// bytes 0–7, which wraps modulo 256. Bytes 0–8 are then XORed with the key, and byte 3 is replaced
// by the complement of the key with its nibbles swapped. For key 0x11 that is ~0x11 = 0xEE. Bytes
// 9–19 stay zero.
std::array<std::uint8_t, 20> wire(std::array<std::uint8_t, 9> plain, std::uint8_t key)
{
    plain[3] = key;
    std::uint8_t sum = 0;
    for (int i = 0; i < 8; ++i)
        sum = static_cast<std::uint8_t>(sum + plain[i]);
    plain[8] = sum;
    std::array<std::uint8_t, 20> out{};
    for (int i = 0; i < 9; ++i)
        out[i] = static_cast<std::uint8_t>(plain[i] ^ key);
    out[3] = static_cast<std::uint8_t>(~static_cast<std::uint8_t>((key << 4) | (key >> 4)));
    return out;
}

// Members are destroyed in reverse order of declaration, so hid goes before config, and config
// before the temporary folder its files are in.
struct Fixture {
    Fixture()
    {
        // Installed first, so anything logged while the fixture is built goes nowhere.
        LogSink::install(&sink);
        config = std::make_unique<LocalConfig>(LocalConfig::Environment{dir.path() + "/s", dir.path() + "/c", &Clock::system()});
        auto owned = std::make_unique<NullBus>();
        // A raw pointer is kept because the bus is moved into UsbHid, which owns it from then on.
        bus = owned.get();
        hid = std::make_unique<UsbHid>(std::move(owned), *config, Clock::system());
        // One listener, as in the application.
        QObject::connect(hid.get(), &UsbHid::spotMoved, [this] { ++moves; });
        emit bus->attached({QStringLiteral("r"), 0x0C45, 0x8206, 0xFF00, 1, 20, 8, {}});
        // Two screens side by side, their bottoms level; the pointer near the
        // gap above the first.
        hid->spotReset({0, -180, 3360, 1080}, {{0, 0, 1440, 900}, {1440, -180, 1920, 1080}}, {1000, 20}, 1.0, 900);
        // Goes through reportInput like any other report, so the scene is open before anything is
        // timed.
        const auto open = wire({0xA1, 1, 0, 0, 0, 0, 0, 0, 0}, 0x11);
        hid->reportInput(open.data(), open.size());
    }
    QTemporaryDir dir;
    NullSink sink;
    std::uint64_t moves = 0;
    std::unique_ptr<LocalConfig> config;
    NullBus* bus = nullptr;
    std::unique_ptr<UsbHid> hid;
};

// Up into the gap and back: every other report is restrained.
void BM_MotionReport(benchmark::State& state)
{
    Fixture f;
    // Each pair of reports carries opposite values in bytes 4 and 5, so one undoes the other and
    // the spot does not drift over the run. Different keys make each report scramble differently.
    const auto up = wire({0xA1, 1, 0, 0, 3, static_cast<std::uint8_t>(-40), 0, 0, 0}, 0x5C);
    const auto down = wire({0xA1, 1, 0, 0, static_cast<std::uint8_t>(-3), 40, 0, 0, 0}, 0xA7);
    bool flip = false;
    for (auto _ : state) {
        const auto& report = flip ? down : up;
        f.hid->reportInput(report.data(), report.size());
        flip = !flip;
    }
    // Counts spotMoved emissions during this run only, because each run builds its own fixture; it
    // shows that reports reached the listener.
    state.counters["moves"] = static_cast<double>(f.moves);
    state.SetLabel("target <= 200 ns");
}
BENCHMARK(BM_MotionReport);

// The same through the bus's delivery path (QByteArray in, buffer copy).
void BM_MotionReportFromBus(benchmark::State& state)
{
    Fixture f;
    const auto up = wire({0xA1, 1, 0, 0, 3, static_cast<std::uint8_t>(-40), 0, 0, 0}, 0x5C);
    const auto down = wire({0xA1, 1, 0, 0, static_cast<std::uint8_t>(-3), 40, 0, 0, 0}, 0xA7);
    // The bytes are copied into QByteArrays once, before the loop, so only hidInputReport's own
    // copy is timed.
    const QByteArray upBytes(reinterpret_cast<const char*>(up.data()), up.size());
    const QByteArray downBytes(reinterpret_cast<const char*>(down.data()), down.size());
    // The same id as the first field of the attached signal.
    const QString id = QStringLiteral("r");
    bool flip = false;
    for (auto _ : state) {
        f.hid->hidInputReport(id, flip ? downBytes : upBytes);
        flip = !flip;
    }
    state.SetLabel("target <= 200 ns");
}
BENCHMARK(BM_MotionReportFromBus);

} // namespace

int main(int argc, char** argv)
{
    // The application object exists before any fixture builds Qt objects.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
