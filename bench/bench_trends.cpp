// SPDX-License-Identifier: GPL-3.0-or-later

// Trends without its window over the 1 GB log (about 12 million beacons), read once into a
// session as the window reads it: what opening Trends with one plot costs (the time index over
// reception time, the passes, the statistics of the whole range), switching the axis to on-board
// time, and one zoom step (the positions of the new range, its passes and the statistics of
// three plotted values). Against a memchr scan of the same file in the same run: the ratios
// printed at the end are what matters. It also reports what the index and its summaries cost a
// beacon. The same opening over a log copied many times over (examples/sample.kss 100,000 times,
// about 1 GB and 12 million beacons whose times go back at every copy: 100,000 runs of ascending
// times), written once into the build folder and read mapped, as the window reads it. Run with
// little memory (a memory cgroup of 800 MB, its file cache too small for the log, the log's pages
// dropped from the cache first: dd if=bench-sample-copies.kss iflag=nocache count=0), the
// summaries read that log from disk, as the window does with a log larger than memory.
//
// Run: build/release/bin/bench_trends [--benchmark_repetitions=3]

#include "BenchLog.h"
#include "RatioReporter.h"

#include "intake/KissLogReader.h"
#include "intake/LogSession.h"
#include "trends/Passes.h"
#include "trends/RangeStats.h"
#include "trends/TimeIndex.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <QFile>

using namespace torven;

namespace {

constexpr int kBattery = 18;

const QString &largeLog()
{
    static const QString path = bench::largeLogPath();
    return path;
}

// The log read once, as the window holds it.
const LogSession *session()
{
    static std::unique_ptr<LogSession> s = [] {
        auto loaded = std::make_unique<LogSession>();
        if (largeLog().isEmpty() || !KissLogReader(*loaded).readFile(largeLog()).ok())
            loaded.reset();
        return loaded;
    }();
    return s.get();
}

// examples/sample.kss 100,000 times over: the log of a user who copied one log many times.
QString copiesLogPath()
{
    constexpr int kCopies = 100'000;
    const QString path = QStringLiteral(TORVEN_BUILD_DIR "/bench-sample-copies.kss");
    QFile sample(QStringLiteral(TORVEN_SOURCE_DIR "/examples/sample.kss"));
    if (!sample.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray once = sample.readAll();
    if (QFileInfo(path).size() == once.size() * kCopies)
        return path;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    const QByteArray block = once.repeated(100);
    for (int k = 0; k < kCopies / 100; ++k)
        if (out.write(block) != block.size())
            return QString();
    return out.flush() ? path : QString();
}

const LogSession *copiesSession()
{
    static std::unique_ptr<LogSession> s = [] {
        auto loaded = std::make_unique<LogSession>();
        const QString path = copiesLogPath();
        if (path.isEmpty() || !KissLogReader(*loaded).readFile(path).ok())
            loaded.reset();
        return loaded;
    }();
    return s.get();
}

void BM_MemchrScan(benchmark::State &state)
{
    if (largeLog().isEmpty()) {
        state.SkipWithError("no 1 GB log");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = bench::memchrScanFile(largeLog());
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Opening Trends with one plot: index, passes, and the statistics of everything in view.
void BM_OpenTrends(benchmark::State &state)
{
    const LogSession *s = session();
    if (!s) {
        state.SkipWithError("the 1 GB log could not be read");
        return;
    }
    const RecordStore &records = s->records;
    double perBeaconOnePlot = 0;
    double perBeaconAll = 0;
    std::size_t passes = 0;
    for (auto _ : state) {
        TimeIndex index;
        index.rebuild(records, TimeAxis::ReceptionTime);
        passes = splitPasses(index, kDefaultGapSeconds).size();
        benchmark::DoNotOptimize(rangeStats(records, index, kBattery, 0, index.size() - 1));
        state.PauseTiming();
        // With the reception seconds the store keeps for the index.
        const double seconds = sizeof(std::uint32_t);
        perBeaconOnePlot = double(index.memoryUsed()) / index.size() + seconds;
        for (int p = 0; p < kParameterCount; ++p)
            benchmark::DoNotOptimize(rangeStats(records, index, p, 0, index.size() - 1));
        perBeaconAll = double(index.memoryUsed()) / index.size() + seconds;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(largeLog()).size());
    state.counters["beacons"] = records.recordCount();
    state.counters["passes"] = double(passes);
    state.counters["index_bytes_per_beacon"] = perBeaconOnePlot;
    state.counters["index_bytes_per_beacon_all_22"] = perBeaconAll;
}
BENCHMARK(BM_OpenTrends)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Its parts: the index alone, the passes over it, the first statistics of one value (which make
// that value's summaries).
const TimeIndex &builtIndex()
{
    static TimeIndex index;
    if (index.size() == 0 && session())
        index.rebuild(session()->records, TimeAxis::ReceptionTime);
    return index;
}

void BM_TimeIndexOnly(benchmark::State &state)
{
    const LogSession *s = session();
    if (!s) {
        state.SkipWithError("the 1 GB log could not be read");
        return;
    }
    for (auto _ : state) {
        TimeIndex index;
        index.rebuild(s->records, TimeAxis::ReceptionTime);
        benchmark::DoNotOptimize(index.size());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(largeLog()).size());
}
BENCHMARK(BM_TimeIndexOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PassesOnly(benchmark::State &state)
{
    const TimeIndex &index = builtIndex();
    for (auto _ : state)
        benchmark::DoNotOptimize(splitPasses(index, kDefaultGapSeconds));
    state.SetBytesProcessed(state.iterations() * QFileInfo(largeLog()).size());
}
BENCHMARK(BM_PassesOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FirstStatsOnly(benchmark::State &state)
{
    const LogSession *s = session();
    if (!s) {
        state.SkipWithError("the 1 GB log could not be read");
        return;
    }
    int p = 0;
    for (auto _ : state) {
        // A parameter whose summaries are not made yet, each time.
        benchmark::DoNotOptimize(
            rangeStats(s->records, builtIndex(), p++, 0, builtIndex().size() - 1));
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(largeLog()).size());
}
BENCHMARK(BM_FirstStatsOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Switching the axis to on-board time.
void BM_OnboardTimeAxis(benchmark::State &state)
{
    const LogSession *s = session();
    if (!s) {
        state.SkipWithError("the 1 GB log could not be read");
        return;
    }
    for (auto _ : state) {
        TimeIndex index;
        index.rebuild(s->records, TimeAxis::OnboardTime);
        benchmark::DoNotOptimize(index.size());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(largeLog()).size());
}
BENCHMARK(BM_OnboardTimeAxis)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Opening Trends with one plot over the log copied many times: the index sorted (100,000 runs of
// ascending times, equal times in every copy), the passes, and the statistics of the whole range,
// whose summaries read the beacons once in record order.
void BM_OpenTrendsManyRuns(benchmark::State &state)
{
    const LogSession *s = copiesSession();
    if (!s) {
        state.SkipWithError("the log of copies could not be made or read");
        return;
    }
    const RecordStore &records = s->records;
    std::size_t passes = 0;
    double perBeacon = 0;
    for (auto _ : state) {
        TimeIndex index;
        index.rebuild(records, TimeAxis::ReceptionTime);
        passes = splitPasses(index, kDefaultGapSeconds).size();
        benchmark::DoNotOptimize(rangeStats(records, index, kBattery, 0, index.size() - 1));
        perBeacon = double(index.memoryUsed()) / index.size() + sizeof(std::uint32_t);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(copiesLogPath()).size());
    state.counters["beacons"] = records.recordCount();
    state.counters["passes"] = double(passes);
    state.counters["index_bytes_per_beacon"] = perBeacon;
}
BENCHMARK(BM_OpenTrendsManyRuns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Its index alone.
void BM_TimeIndexManyRuns(benchmark::State &state)
{
    const LogSession *s = copiesSession();
    if (!s) {
        state.SkipWithError("the log of copies could not be made or read");
        return;
    }
    for (auto _ : state) {
        TimeIndex index;
        index.rebuild(s->records, TimeAxis::ReceptionTime);
        benchmark::DoNotOptimize(index.size());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(copiesLogPath()).size());
}
BENCHMARK(BM_TimeIndexManyRuns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One zoom or pan step: the positions of a new time range anywhere in the log, the passes in it
// and the statistics of three plotted values over it.
void BM_ZoomStep(benchmark::State &state)
{
    const LogSession *s = session();
    if (!s) {
        state.SkipWithError("the 1 GB log could not be read");
        return;
    }
    const RecordStore &records = s->records;
    static TimeIndex index;
    static std::vector<Pass> passes;
    if (index.size() == 0) {
        index.rebuild(records, TimeAxis::ReceptionTime);
        passes = splitPasses(index, kDefaultGapSeconds);
        for (int p : {kBattery, 10, 2})
            benchmark::DoNotOptimize(rangeStats(records, index, p, 0, index.size() - 1));
    }
    QRandomGenerator rng(5);
    const double first = index.timeAt(0);
    const double span = index.timeAt(index.size() - 1) - first;
    for (auto _ : state) {
        const double width = span * std::pow(10.0, -rng.bounded(6.0));
        const double from = first + rng.bounded(span - width + 1);
        const int a = index.lowerBound(from);
        const int b = index.upperBound(from + width) - 1;
        benchmark::DoNotOptimize(passAt(passes, a));
        benchmark::DoNotOptimize(passAt(passes, b));
        for (int p : {kBattery, 10, 2})
            benchmark::DoNotOptimize(rangeStats(records, index, p, a, b));
    }
}
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runWithRatios(argc, argv, "BM_MemchrScan", "the memchr scan of the 1 GB log");
}
