// SPDX-License-Identifier: GPL-3.0-or-later

// Reading and decoding a large log, against a memchr scan for C0 over the same bytes: the fastest
// a reader could possibly touch every byte once. The ratio printed at the end is what matters;
// absolute figures move with the machine.

#include "BenchLog.h"
#include "RatioReporter.h"

#include "export/CsvFormat.h"
#include "intake/KissLogReader.h"
#include "intake/LogSession.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include <unistd.h>

#include <QIODevice>

using namespace torven;

namespace {

constexpr qint64 kLogBytes = 64LL * 1024 * 1024;

// Resident memory of this process, from /proc.
double residentBytes()
{
    long pages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        long size = 0;
        if (std::fscanf(f, "%ld %ld", &size, &pages) != 2)
            pages = 0;
        std::fclose(f);
    }
    return static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void BM_MemchrScanC0(benchmark::State &state)
{
    const QByteArray &bytes = bench::benchLog(kLogBytes).bytes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::countFends(bytes));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_ReadAndDecodeFile(benchmark::State &state)
{
    const bench::BenchLog &log = bench::benchLog(kLogBytes);
    double resident = 0;
    qint64 beacons = 0;
    std::uint64_t frameListBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = residentBytes();
        state.ResumeTiming();
        auto session = std::make_unique<LogSession>();
        const ReadResult result = KissLogReader(*session).readFile(log.path);
        state.PauseTiming();
        if (!result.ok())
            state.SkipWithError("read failed");
        beacons = result.beacons;
        resident = residentBytes() - before;
        frameListBytes = session->rawFrames.memoryUsed();
        session.reset(); // freeing is not part of reading
        state.ResumeTiming();
    }
    const double logBytes = static_cast<double>(log.bytes.size());
    state.SetBytesProcessed(state.iterations() * log.bytes.size());
    state.counters["beacons"] = static_cast<double>(beacons);
    // Memory the read log holds, per byte of log: all of it, and the raw frame list alone.
    state.counters["resident_per_log_byte"] = resident / logBytes;
    state.counters["frame_list_per_log_byte"] = static_cast<double>(frameListBytes) / logBytes;
    state.counters["record_bytes"] = static_cast<double>(RecordStore::kSlotBytes);
}

void BM_ListFramesAsHex(benchmark::State &state)
{
    const bench::BenchLog &log = bench::benchLog(kLogBytes);
    LogSession session;
    KissLogReader(session).readFile(log.path);
    for (auto _ : state) {
        bench::NullDevice out;
        session.rawFrames.writeLines(out, "\n");
        benchmark::DoNotOptimize(out.written);
    }
    state.SetBytesProcessed(state.iterations() * log.bytes.size());
}

void BM_WriteCsv(benchmark::State &state)
{
    const bench::BenchLog &log = bench::benchLog(kLogBytes);
    LogSession session;
    KissLogReader(session).readFile(log.path);
    const QStringList captions = csv::defaultCaptions();
    for (auto _ : state) {
        bench::NullDevice out;
        csv::write(out, session.records, captions, QStringLiteral("."));
        benchmark::DoNotOptimize(out.written);
    }
    state.SetBytesProcessed(state.iterations() * log.bytes.size());
}

BENCHMARK(BM_MemchrScanC0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndDecodeFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListFramesAsHex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithRatios(argc, argv, "BM_MemchrScanC0", "the memchr scan for C0");
}
