// SPDX-License-Identifier: GPL-3.0-or-later

// Opening a 1 GB log in the window, offscreen, as a user does: the log read and decoded, parameter
// 3 charted, the window painted once. Against a memchr scan of the same file in the same run: the
// ratio printed at the end is what matters. It also reports the peak resident memory of the
// process with the window showing the log, per byte of log, and the private (anonymous) memory the
// log costs, at its peak while opening and after: the pages of a mapped log belong to the page
// cache, not to the process. A second run opens it five times in one window and reports the peaks
// after the first open and after the fifth.
//
// It also measures the time from Open to the first beacon on screen, for the 1 GB log and for a
// 10 GB one (the 1 GB log ten times over, bench-10g.kss in the build folder, made by hand).
//
// The log is made once by torven1-samplegen --seed 3 --bytes 1000000000 in the build folder.
// Run: build/release/bin/bench_open [--benchmark_repetitions=3]

#include "WindowBench.h"

#include "config/Locations.h"
#include "intake/LogSession.h"
#include "session/Session.h"
#include "ui/MainWindow.h"
#include "ui/OpenCommand.h"
#include "ui/ParameterChart.h"
#include "ui/TrendChart.h"

#include <algorithm>
#include <memory>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace torven;

namespace {

// From the window's Open to its first paint with the chart of parameter 3.
void BM_OpenPath(benchmark::State &state)
{
    const QString &path = bench::largeLog();
    if (path.isEmpty()) {
        state.SkipWithError("no 1 GB log");
        return;
    }
    const double logBytes = static_cast<double>(QFileInfo(path).size());
    QTemporaryDir programDir;
    double peak = 0;
    double anonPeak = 0;
    double anonAfter = 0;
    double records = 0;
    double frameListBytes = 0;
    double recordBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::resetPeakResident();
        auto window =
            std::make_unique<ui::MainWindow>(config::Locations::selfContained(programDir.path()));
        window->show();
        QCoreApplication::processEvents();
        const double anonBefore = bench::anonResidentBytes();
        auto sampler = std::make_unique<bench::AnonPeakSampler>();
        state.ResumeTiming();

        window->openCommand().readPaths({path});
        // The queued replot and the window's paint.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window->grab());

        state.PauseTiming();
        peak = bench::peakResidentBytes();
        anonAfter = bench::anonResidentBytes() - anonBefore;
        anonPeak = std::max(sampler->peak(), bench::anonResidentBytes()) - anonBefore;
        sampler.reset();
        const LogSession &session = window->session();
        records = session.records.recordCount();
        frameListBytes = static_cast<double>(session.rawFrames.memoryUsed());
        recordBytes = static_cast<double>(session.records.memoryUsed());
        if (window->parameterChart().chart()->rowCount() != session.records.recordCount())
            state.SkipWithError("the chart does not show every record");
        window.reset(); // closing is not part of opening
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(logBytes));
    state.counters["records"] = records;
    state.counters["peak_resident_per_log_byte"] = peak / logBytes;
    state.counters["private_peak_per_log_byte"] = anonPeak / logBytes;
    state.counters["private_after_per_log_byte"] = anonAfter / logBytes;
    state.counters["frame_list_per_log_byte"] = frameListBytes / logBytes;
    state.counters["record_store_per_log_byte"] = recordBytes / logBytes;
}
BENCHMARK(BM_OpenPath)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The 1 GB log ten times over, made by hand in the build folder (see the README); skipped when
// it is not there.
QString tenGigabyteLog()
{
    const QString path = QStringLiteral(TORVEN_BENCH_BUILD_DIR "/bench-10g.kss");
    return QFileInfo(path).size() >= 10'000'000'000 ? path : QString();
}

// From the window's Open to the first beacon on screen: the counter, the record and the chart of
// the beacons read so far painted while the rest of the log waits to be read. Then the reading
// is stopped; the rest is not part of it.
void firstBeacon(benchmark::State &state, const QString &path)
{
    if (path.isEmpty()) {
        state.SkipWithError("no such log");
        return;
    }
    QTemporaryDir programDir;
    double records = 0;
    for (auto _ : state) {
        auto window =
            std::make_unique<ui::MainWindow>(config::Locations::selfContained(programDir.path()));
        window->show();
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        double seconds = 0;
        // After the window's own handling of the progress, which paints what was told.
        const QMetaObject::Connection shown =
            QObject::connect(&window->sessionObject(), &Session::batchProgress, window.get(), [&] {
                if (seconds > 0 || window->session().records.recordCount() == 0)
                    return;
                benchmark::DoNotOptimize(window->grab());
                seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
                records = window->session().records.recordCount();
                window->openCommand().stopReading();
            });
        clock.start();
        window->openCommand().readPaths({path});
        QObject::disconnect(shown);
        if (seconds == 0)
            state.SkipWithError("no beacon shown while the log was read");
        state.SetIterationTime(seconds);
        window.reset();
    }
    state.counters["records_shown"] = records;
}

void BM_FirstBeacon1GB(benchmark::State &state)
{
    firstBeacon(state, bench::largeLog());
}
BENCHMARK(BM_FirstBeacon1GB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_FirstBeacon10GB(benchmark::State &state)
{
    firstBeacon(state, tenGigabyteLog());
}
BENCHMARK(BM_FirstBeacon10GB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same log opened five times in one window, as Recent batches does: each open gives back the
// memory of the one before, so the peaks after the fifth are those after the first.
void BM_OpenFiveTimes(benchmark::State &state)
{
    const QString &path = bench::largeLog();
    if (path.isEmpty()) {
        state.SkipWithError("no 1 GB log");
        return;
    }
    const double logBytes = static_cast<double>(QFileInfo(path).size());
    QTemporaryDir programDir;
    double peakFirst = 0;
    double peakFifth = 0;
    double anonPeakFirst = 0;
    double anonPeakFifth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::resetPeakResident();
        auto window =
            std::make_unique<ui::MainWindow>(config::Locations::selfContained(programDir.path()));
        window->show();
        QCoreApplication::processEvents();
        const double anonBefore = bench::anonResidentBytes();
        auto sampler = std::make_unique<bench::AnonPeakSampler>();
        state.ResumeTiming();

        for (int open = 1; open <= 5; ++open) {
            window->openCommand().readPaths({path});
            QCoreApplication::processEvents();
            benchmark::DoNotOptimize(window->grab());
            const double anonPeak =
                std::max(sampler->peak(), bench::anonResidentBytes()) - anonBefore;
            if (open == 1) {
                peakFirst = bench::peakResidentBytes();
                anonPeakFirst = anonPeak;
            }
            peakFifth = bench::peakResidentBytes();
            anonPeakFifth = anonPeak;
        }

        state.PauseTiming();
        sampler.reset();
        if (window->parameterChart().chart()->rowCount() != window->session().records.recordCount())
            state.SkipWithError("the chart does not show every record");
        window.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * 5 * static_cast<int64_t>(logBytes));
    state.counters["peak_resident_first_per_log_byte"] = peakFirst / logBytes;
    state.counters["peak_resident_fifth_per_log_byte"] = peakFifth / logBytes;
    state.counters["private_peak_first_per_log_byte"] = anonPeakFirst / logBytes;
    state.counters["private_peak_fifth_per_log_byte"] = anonPeakFifth / logBytes;
}
BENCHMARK(BM_OpenFiveTimes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWindowBenchmarks(argc, argv);
}
