// Cost of one log line: formatting alone, and formatting plus the append and
// the flush to disk that every line pays.
#include "base/clock.h"
#include "diag/logger.h"
#include "diag/logwrite.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Swallows each line and only reads its size through DoNotOptimize, so the formatting that built
// the line cannot be dropped as unused.
class NullSink final : public LogSink {
public:
    void logWrite(const QString& message) override { benchmark::DoNotOptimize(message.size()); }
};

void BM_FormatLine(benchmark::State& state)
{
    NullSink sink;
    // install answers the sink it replaces; putting it back after the loop leaves the next
    // benchmark with the sink it had before.
    LogSink* previous = LogSink::install(&sink);
    const QString name = QStringLiteral("Presenter");
    // The pattern mixes %@ for a QString and a C string with a two-digit hex, a decimal and a
    // literal %%, so every kind of placeholder is in the figure.
    for (auto _ : state)
        logWrite("启动应用程序: %@ 版本: %@ 命令 0x%02X 电量 %d%%", name, "1.0.1", 0xA1u, 87);
    LogSink::install(previous);
    state.SetLabel("no target; the share of a line that is formatting");
}
BENCHMARK(BM_FormatLine);

void BM_WriteLineToDisk(benchmark::State& state)
{
    QTemporaryDir dir;
    // dir is declared before logger, so the logger is destroyed first and the folder it writes
    // into outlives it.
    Logger logger(dir.path(), Clock::system());
    LogSink* previous = LogSink::install(&logger);
    for (auto _ : state)
        logWrite("打开场景%d", 1);
    // Restored while the logger still exists, so no later line can reach a destroyed sink.
    LogSink::install(previous);
    state.SetLabel("no target; every line is flushed to disk");
}
BENCHMARK(BM_WriteLineToDisk)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
