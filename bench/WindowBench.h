// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the window's benchmarks share: the memchr scan of the 1 GB log they are measured against,
// and a main() that runs them offscreen and prints every figure as a ratio to that scan.

#include "BenchLog.h"
#include "RatioReporter.h"

#include "ui/UiLook.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace torven::bench {

inline const QString &largeLog()
{
    static const QString path = largeLogPath();
    return path;
}

inline void BM_MemchrScan(benchmark::State &state)
{
    if (largeLog().isEmpty()) {
        state.SkipWithError("no 1 GB log");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = memchrScanFile(largeLog());
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

inline int runWindowBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyApplicationLook(app);
    return runWithRatios(argc, argv, "BM_MemchrScan", "the memchr scan of the 1 GB log");
}

} // namespace torven::bench
