// An output report sent while the reader thread waits in a read: the fake
// hidapi's read blocks for its whole time-out, as a receiver's does between
// reports. Targets: median under 1 ms, worst under 5 ms.
#include "platform/linux/hidapibus.h"

#include <QCoreApplication>

#include <hidapi/hidapi.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The fake open hands back a new one of these as the device pointer, and the fake close deletes
// it; its field carries nothing.
struct FakeDevice {
    int unused = 0;
};

// Answers the same single device whatever ids are asked for; its path is the id the benchmark
// opens.
hid_device_info* listOne(unsigned short, unsigned short)
{
    auto* info = new hid_device_info{};
    info->path = strdup("/dev/hidraw-bench");
    info->vendor_id = 0x0C45;
    info->product_id = 0x8206;
    info->usage_page = 0xFF00;
    info->usage = 1;
    return info;
}

// The path came from strdup and the node from new, so each is released the matching way before
// following next.
void freeList(hid_device_info* list)
{
    while (list) {
        hid_device_info* next = list->next;
        free(list->path);
        delete list;
        list = next;
    }
}

const platform::HidapiLibrary& fakeLibrary()
{
    // Static, so the library outlives the bus that holds it. The entries follow HidapiLibrary's
    // member order: init, exit, enumerate, free list, open, close, a read that sleeps for its
    // whole time-out and returns 0 bytes, a write that claims the whole length was sent, and an
    // error text.
    static const platform::HidapiLibrary library{
        [] { return 0; },
        [] { return 0; },
        listOne,
        freeList,
        [](const char*) { return reinterpret_cast<hid_device*>(new FakeDevice); },
        [](hid_device* device) { delete reinterpret_cast<FakeDevice*>(device); },
        [](hid_device*, unsigned char*, size_t, int milliseconds) -> int {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); // no report comes
            return 0;
        },
        [](hid_device*, const unsigned char*, size_t length) -> int { return int(length); },
        [](hid_device*) -> const wchar_t* { return L"fake"; },
    };
    return library;
}

// samples is taken by value, so sorting leaves the caller's vector alone. The index is share ×
// size, clamped to the last element: with 300 samples, 0.5 picks index 150 and 1.0 picks 300,
// clamped to 299, the largest.
double percentile(std::vector<double> samples, double share)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, std::size_t(share * double(samples.size())))];
}

void BM_WriteWhileTheReaderWaits(benchmark::State& state)
{
    platform::HidapiBus bus(fakeLibrary(), false);
    bus.start();
    const QString id = QStringLiteral("/dev/hidraw-bench");
    if (!bus.open(id, nullptr)) {
        state.SkipWithError("the fake device did not open");
        return;
    }
    const QByteArray report(8, '\x5A');
    std::vector<double> samples;
    int step = 0;
    // step % 73 times 700 µs gives waits from 0 to 50.4 ms, so successive sends land at different
    // moments of the reader's sleep.
    for (auto _ : state) {
        // The heartbeat's answer comes at any point of the reader's wait.
        std::this_thread::sleep_for(std::chrono::microseconds(700 * (step++ % 73)));
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(bus.sendOutputReport(id, report));
        const std::chrono::duration<double> took = Clock::now() - start;
        // With UseManualTime only the send counts toward the reported time; the sleep before it
        // does not.
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e6);
    }
    bus.close(id);
    state.counters["median_us"] = percentile(samples, 0.5);
    state.counters["worst_us"] = percentile(samples, 1.0);
    state.SetLabel("target: median_us < 1000, worst_us < 5000");
}
// 300 iterations, so percentile sees exactly 300 samples.
BENCHMARK(BM_WriteWhileTheReaderWaits)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The application object exists before any benchmark creates the bus.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
