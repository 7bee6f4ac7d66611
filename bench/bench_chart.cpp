// SPDX-License-Identifier: GPL-3.0-or-later

// The trend chart, offscreen, at 1,000 and 15 million records: selecting a parameter and drawing
// it, a zoom step, a repaint, the hover test under the mouse. Against a memchr scan of the 1 GB
// log in the same run (the log is made once in the build folder, as bench_open makes it).
// Run: build/release/bin/bench_chart [--benchmark_repetitions=3]

#include "WindowBench.h"

#include "SampleLogGenerator.h"
#include "config/Locations.h"
#include "ui/MainWindow.h"
#include "ui/Navigator.h"
#include "ui/ParameterChart.h"
#include "ui/TrendChart.h"

#include <map>
#include <memory>

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace torven;
using torven::ui::MainWindow;

namespace {

constexpr int kManyRecords = 15'000'000;

// One window per record count, loaded once and kept for the run.
MainWindow &windowWith(int records)
{
    static QTemporaryDir programDir;
    static std::map<int, std::unique_ptr<MainWindow>> windows;
    auto &w = windows[records];
    if (!w) {
        w = std::make_unique<MainWindow>(config::Locations::selfContained(programDir.path()));
        samplegen::Options options;
        options.beacons = records;
        // Read as a batch, as the window reads any log: the session fills, the views follow.
        const QString log = programDir.filePath(QStringLiteral("chart-%1.kss").arg(records));
        QFile file(log);
        if (!file.open(QIODevice::WriteOnly) || file.write(samplegen::generate(options)) < 0)
            qFatal("cannot write %s", qPrintable(log));
        file.close();
        w->sessionObject().readBatch({log});
        QFile::remove(log);
        w->show();
        QCoreApplication::processEvents();
    }
    return *w;
}

void setBars(MainWindow &w, bool bars)
{
    w.findChild<QCheckBox *>(QStringLiteral("Check1"))->setChecked(bars);
}

// A click on a parameter (caption, highlight, record view, chart) and the chart drawn, as the
// user sees it.
void BM_SelectAndDraw(benchmark::State &state)
{
    MainWindow &w = windowWith(static_cast<int>(state.range(0)));
    setBars(w, state.range(1) != 0);
    ui::ParameterChart &chart = w.parameterChart();
    int index = 2;
    for (auto _ : state) {
        chart.selectParameter(index);
        chart.chart()->plot()->replot(QCustomPlot::rpImmediateRefresh);
        index = index == 2 ? 8 : 2; // alternate, so no step can reuse the last result
    }
}
BENCHMARK(BM_SelectAndDraw)
    ->ArgsProduct({{1000, kManyRecords}, {1, 0}})
    ->ArgNames({"records", "bars"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One notch of the wheel in or out around the middle of the plot: the new view's value axis,
// labels and rows, the drawing queued. And the same with the drawing done.
void zoomSteps(benchmark::State &state, bool draw)
{
    MainWindow &w = windowWith(static_cast<int>(state.range(0)));
    setBars(w, true);
    w.parameterChart().selectParameter(2);
    ui::TrendChart *chart = w.parameterChart().chart();
    chart->showAll();
    chart->plot()->replot(QCustomPlot::rpImmediateRefresh);
    const QRect plot = chart->plot()->axisRect()->rect();
    const double x = plot.left() + plot.width() * 0.37;
    // Down to a few hundred rows in view, then out again, and so on.
    int step = 0;
    bool in = true;
    for (auto _ : state) {
        chart->zoomAt(x, in ? 0.8 : 1.25);
        if (draw)
            chart->plot()->replot(QCustomPlot::rpImmediateRefresh);
        if (++step == 50) {
            step = 0;
            in = !in;
        }
    }
    state.counters["rows_in_view_at_end"] = chart->lastRowInView() - chart->firstRowInView() + 1;
}
void BM_ZoomStep(benchmark::State &state)
{
    zoomSteps(state, false);
}
void BM_ZoomStepAndDraw(benchmark::State &state)
{
    zoomSteps(state, true);
}
BENCHMARK(BM_ZoomStep)->Arg(1000)->Arg(kManyRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoomStepAndDraw)->Arg(1000)->Arg(kManyRecords)->Unit(benchmark::kMicrosecond);

// Drawing alone, as a repaint after the chart was filled (another window moved over it).
void BM_Redraw(benchmark::State &state)
{
    MainWindow &w = windowWith(static_cast<int>(state.range(0)));
    setBars(w, true);
    w.parameterChart().selectParameter(2);
    w.parameterChart().chart()->showAll();
    for (auto _ : state)
        w.parameterChart().chart()->plot()->replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(BM_Redraw)->Arg(1000)->Arg(kManyRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hover test under the mouse and the tooltip's text, run for every tooltip, at every row in
// view and at a few hundred.
void BM_Hover(benchmark::State &state)
{
    MainWindow &w = windowWith(static_cast<int>(state.range(0)));
    setBars(w, state.range(1) != 0);
    ui::ParameterChart &parameters = w.parameterChart();
    parameters.selectParameter(2);
    ui::TrendChart *chart = parameters.chart();
    chart->showAll();
    chart->plot()->replot(QCustomPlot::rpImmediateRefresh);
    const QRect plot = chart->plot()->axisRect()->rect();
    int x = plot.left();
    int found = 0;
    for (auto _ : state) {
        const QPointF at(x, plot.bottom() - 2 - (x * 37) % (plot.height() - 4));
        if (const int row = chart->rowAt(at)) {
            benchmark::DoNotOptimize(parameters.rowToolTip(row));
            ++found;
        }
        x = x + 7 > plot.right() ? plot.left() : x + 7;
    }
    state.counters["found"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Hover)
    ->ArgsProduct({{1000, kManyRecords}, {1, 0}})
    ->ArgNames({"records", "bars"})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWindowBenchmarks(argc, argv);
}
