// SPDX-License-Identifier: GPL-3.0-or-later

// UpdateChart: rebuilding the trend chart from the record store and drawing it, offscreen, at
// 1,000 and 100,000 records. Every selection and every "B" click pays this.

#include "SampleLogGenerator.h"
#include "intake/KissLogReader.h"
#include "ui/MainWindow.h"
#include "ui/ParameterChart.h"
#include "ui/TrendChart.h"
#include "ui/UiLook.h"

#include <map>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using torven::ui::MainWindow;

// One window per record count, loaded once and kept for the run.
MainWindow &windowWith(int records)
{
    static QTemporaryDir programDir;
    static std::map<int, std::unique_ptr<MainWindow>> windows;
    auto &w = windows[records];
    if (!w) {
        w = std::make_unique<MainWindow>(
            torven::config::Locations::selfContained(programDir.path()));
        torven::samplegen::Options options;
        options.beacons = records;
        torven::KissLogReader(w->session()).readBytes(torven::samplegen::generate(options));
        w->show();
    }
    return *w;
}

void setBars(MainWindow &w, bool bars)
{
    w.findChild<QCheckBox *>(QStringLiteral("Check1"))->setChecked(bars);
}

// Rebuild and draw, as the user sees it after a click.
void BM_UpdateChart(benchmark::State &state)
{
    MainWindow &w = windowWith(static_cast<int>(state.range(0)));
    setBars(w, state.range(1) != 0);
    torven::ui::ParameterChart &chart = w.parameterChart();
    int index = 2;
    for (auto _ : state) {
        chart.updateChart(index);
        chart.chart()->replot(QCustomPlot::rpImmediateRefresh);
        index = index == 2 ? 8 : 2; // alternate, so no step can reuse the last result
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateChart)
    ->ArgsProduct({{1000, 100000}, {1, 0}})
    ->ArgNames({"records", "bars"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The data alone: the rows read from the store and handed to the chart, no drawing.
void BM_UpdateChartData(benchmark::State &state)
{
    MainWindow &w = windowWith(static_cast<int>(state.range(0)));
    setBars(w, true);
    torven::ui::ParameterChart &chart = w.parameterChart();
    for (auto _ : state)
        chart.updateChart(2);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateChartData)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Drawing alone, as a repaint after the chart was filled (another window moved over it).
void BM_RedrawChart(benchmark::State &state)
{
    MainWindow &w = windowWith(static_cast<int>(state.range(0)));
    setBars(w, true);
    w.parameterChart().updateChart(2);
    for (auto _ : state)
        w.parameterChart().chart()->replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(BM_RedrawChart)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hover test under the mouse, run for every tooltip.
void BM_RowUnderMouse(benchmark::State &state)
{
    MainWindow &w = windowWith(static_cast<int>(state.range(0)));
    setBars(w, true);
    w.parameterChart().updateChart(2);
    torven::ui::TrendChart *chart = w.parameterChart().chart();
    chart->replot(QCustomPlot::rpImmediateRefresh);
    const QRect plot = chart->axisRect()->rect();
    int x = plot.left();
    for (auto _ : state) {
        benchmark::DoNotOptimize(chart->rowAt(QPointF(x, plot.bottom() - 2)));
        x = x + 7 > plot.right() ? plot.left() : x + 7;
    }
}
BENCHMARK(BM_RowUnderMouse)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    torven::ui::applyApplicationLook(app);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
