// SPDX-License-Identifier: GPL-3.0-or-later

// The Trends window, offscreen, over the 1 GB log (about 12 million beacons) read once into a
// session as the main window holds it: opening Trends with one plot (index, passes, statistics,
// the first drawing), one zoom or pan step with its redraw, the smooth redraw once the view
// rests, adding a plot, and moving the cursor.
// Opening and adding a plot are measured twice: to the first drawing, and until the statistics,
// made after it, are shown.
// Against a memchr scan of the same file in the same run: the ratios printed at the end are what
// matters.
//
// Run: build/release/bin/bench_trends_window [--benchmark_repetitions=3]

#include "WindowBench.h"

#include "config/UserSettings.h"
#include "intake/KissLogReader.h"
#include "intake/LogSession.h"
#include "trends/LimitsFile.h"
#include "ui/PlotStack.h"
#include "ui/TrendsWindow.h"

#include <iterator>
#include <memory>

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace torven;

namespace {

constexpr int kBattery = 18;
constexpr int kBatteryTemp = 10;
constexpr int kUptime = 2;

const LogSession *session()
{
    static std::unique_ptr<LogSession> s = [] {
        auto loaded = std::make_unique<LogSession>();
        if (bench::largeLog().isEmpty() || !KissLogReader(*loaded).readFile(bench::largeLog()).ok())
            loaded.reset();
        return loaded;
    }();
    return s.get();
}

// The same beacons as two stations' logs in one batch, the later one read first: the log's
// second half, then its first half, split where a time-stamp frame begins. Its reception times
// are out of record order, so the time index sorts and the plots summarise in time order.
const LogSession *swappedSession()
{
    static std::unique_ptr<LogSession> s = [] {
        auto loaded = std::make_unique<LogSession>();
        QFile file(bench::largeLog());
        if (bench::largeLog().isEmpty() || !file.open(QIODevice::ReadOnly))
            return std::unique_ptr<LogSession>();
        // A time-stamp frame: FEND, 0, "yyyy-mm-dd hh:mm:ss", FEND.
        qint64 split = -1;
        const qint64 size = file.size();
        file.seek(size / 2);
        const QByteArray probe = file.read(1 << 16);
        for (qsizetype i = 1; i + 22 < probe.size() && split < 0; ++i) {
            if (probe[i - 1] == '\xC0' && probe[i] == '\xC0' && probe[i + 1] == '\0' &&
                probe[i + 2] == '2' && probe[i + 21] == '\xC0')
                split = size / 2 + i;
        }
        if (split < 0)
            return std::unique_ptr<LogSession>();
        KissLogReader reader(*loaded);
        for (const auto &[from, length] : {std::pair(split, size - split), std::pair(0LL, split)}) {
            file.seek(from);
            if (!reader.readBytes(file.read(length)).ok())
                return std::unique_ptr<LogSession>();
        }
        return loaded;
    }();
    return s.get();
}

// A limits file for the values plotted and added below: yellow limits a tenth of the way in
// from each end of the value's range over the log, red ones at a twentieth, as a team sets them
// to be told of the extremes.
QString limitsFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("limits.ini"));
        LimitSet limits;
        const RecordStore &records = session()->records;
        for (int p : {kBattery, kBatteryTemp, kUptime, 8, 9}) {
            const RecordStore::ValueRange r = records.valueRange(p, 1, records.recordCount());
            const double span = r.high - r.low;
            limits.set(p, ParameterLimits{r.low + span / 20, r.low + span / 10, r.high - span / 10,
                                          r.high - span / 20});
        }
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(limitsFileText(limits)) < 0)
            return QString();
        return file;
    }();
    return path;
}

config::UserSettings &settings()
{
    static QTemporaryDir dir;
    static config::UserSettings s(dir.filePath(QStringLiteral("settings.conf")));
    return s;
}

std::unique_ptr<ui::TrendsWindow> openTrends(const QList<QList<int>> &plots,
                                             const LogSession *from = session(),
                                             const QString &limits = QString())
{
    config::UserSettings::TrendsState state;
    state.plots = plots;
    settings().setTrends(state);
    auto w = std::make_unique<ui::TrendsWindow>(
        from->records, settings(),
        limits.isEmpty() ? QStringLiteral("/nonexistent/limits.ini") : limits);
    w->resize(1400, 800);
    w->show();
    w->plots()->replot(QCustomPlot::rpImmediateRefresh);
    return w;
}

// Plots > Add plot with a parameter chosen in the list, as the user does it.
void addPlotOf(ui::TrendsWindow &w, int parameter)
{
    w.parameterList()->setCurrentRow(parameter);
    w.findChild<QAction *>(QStringLiteral("TrendsAddPlot"))->trigger();
}

// The statistics are made in slices by the event loop after the drawing.
void waitForStatistics(const ui::TrendsWindow &w)
{
    while (w.statisticsPending())
        QCoreApplication::processEvents();
}

// The view at rest: the smooth drawing that follows the last zoom or pan step done.
void settle(ui::PlotStack &plots)
{
    while (plots.isMoving())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A window kept for the steps below, with three plots and their statistics; with `limits`,
// limits for them and for the values added.
// The window outlives the benchmarks and is left to the end of the process: destroyed after
// the application object, as a static would be, it would crash the run at its end.
ui::TrendsWindow *keptWindow(bool limits = false)
{
    static ui::TrendsWindow *w[2] = {nullptr, nullptr};
    ui::TrendsWindow *&kept = w[limits ? 1 : 0];
    if (!kept) {
        delete w[limits ? 0 : 1]; // one window at a time, as a user has
        w[limits ? 0 : 1] = nullptr;
        kept = openTrends({{kBattery}, {kBatteryTemp}, {kUptime}}, session(),
                          limits ? limitsFile() : QString())
                   .release();
        waitForStatistics(*kept);
    }
    return kept;
}

// From nothing to the first drawing: the window made, the index over reception time, the passes,
// one plot drawn. With `statistics`, until the statistics of everything are shown too.
void BM_OpenTrendsOnePlot(benchmark::State &state, bool statistics)
{
    if (!session()) {
        state.SkipWithError("the 1 GB log could not be read");
        return;
    }
    for (auto _ : state) {
        auto w = openTrends({{kBattery}});
        if (statistics)
            waitForStatistics(*w);
        benchmark::DoNotOptimize(w.get());
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["beacons"] = session()->records.recordCount();
}
BENCHMARK_CAPTURE(BM_OpenTrendsOnePlot, FirstPaint, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_OpenTrendsOnePlot, StatisticsShown, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Opening Trends with one plot on the log read as two halves, the later first: the index sorted
// by time, to the first drawing.
void BM_OpenTrendsOutOfOrder(benchmark::State &state)
{
    if (!swappedSession()) {
        state.SkipWithError("the 1 GB log could not be read in two halves");
        return;
    }
    for (auto _ : state) {
        auto w = openTrends({{kBattery}}, swappedSession());
        benchmark::DoNotOptimize(w.get());
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["beacons"] = swappedSession()->records.recordCount();
}
BENCHMARK(BM_OpenTrendsOutOfOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One zoom step in or out around a point, the three plots and the statistics redrawn; every
// fiftieth step the direction turns, so the views run from all beacons to a few hundred.
void BM_ZoomStepAndDraw(benchmark::State &state)
{
    if (!session()) {
        state.SkipWithError("the 1 GB log could not be read");
        return;
    }
    ui::PlotStack *plots = keptWindow()->plots();
    plots->showAll();
    int step = 0;
    bool in = true;
    for (auto _ : state) {
        const QCPRange v = plots->view();
        const double at = v.lower + v.size() * 0.37;
        const double f = in ? 0.8 : 1.25;
        plots->setView(at - (at - v.lower) * f, at + (v.upper - at) * f);
        plots->replot(QCustomPlot::rpImmediateRefresh);
        if (++step == 50) {
            step = 0;
            in = !in;
        }
    }
}
BENCHMARK(BM_ZoomStepAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pan by a tenth of the view, with everything in view, redrawn.
void BM_PanStepAndDraw(benchmark::State &state)
{
    if (!session()) {
        state.SkipWithError("the 1 GB log could not be read");
        return;
    }
    ui::PlotStack *plots = keptWindow()->plots();
    plots->showAll();
    double share = 0.1;
    int step = 0;
    for (auto _ : state) {
        const QCPRange v = plots->view();
        plots->setView(v.lower + v.size() * share, v.upper + v.size() * share);
        plots->replot(QCustomPlot::rpImmediateRefresh);
        if (++step % 5 == 0)
            share = -share;
    }
}
BENCHMARK(BM_PanStepAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// The smooth drawing once the view rests after a step (PlotStack::kSettleMs after it): the
// zoom and pan steps above are drawn without antialiasing, this drawing follows the last.
void BM_SettledRedraw(benchmark::State &state)
{
    if (!session()) {
        state.SkipWithError("the 1 GB log could not be read");
        return;
    }
    ui::PlotStack *plots = keptWindow()->plots();
    plots->showAll();
    settle(*plots);
    for (auto _ : state) {
        plots->replot(QCustomPlot::rpImmediateRefresh);
    }
}
BENCHMARK(BM_SettledRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// Adding a plot to the three (and taking it away again, untimed), with everything in view, to
// its first drawing.
void BM_AddPlot(benchmark::State &state)
{
    if (!session()) {
        state.SkipWithError("the 1 GB log could not be read");
        return;
    }
    ui::TrendsWindow *w = keptWindow();
    w->plots()->showAll();
    settle(*w->plots());
    const QList<QList<int>> three = w->plots()->plots();
    int parameter = 8;
    for (auto _ : state) {
        addPlotOf(*w, parameter);
        w->plots()->replot(QCustomPlot::rpImmediateRefresh);
        state.PauseTiming();
        w->plots()->setPlots(three);
        parameter = parameter == 8 ? 9 : 8; // each time another value, so no summary is reused
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddPlot)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with limits for every value plotted and added: to the first drawing, the counts of
// values out of limits made after it.
void BM_AddPlotWithLimits(benchmark::State &state)
{
    if (!session() || limitsFile().isEmpty()) {
        state.SkipWithError("the 1 GB log could not be read");
        return;
    }
    ui::TrendsWindow *w = keptWindow(true);
    w->plots()->showAll();
    settle(*w->plots());
    waitForStatistics(*w);
    const QList<QList<int>> three = w->plots()->plots();
    int parameter = 8;
    for (auto _ : state) {
        addPlotOf(*w, parameter);
        w->plots()->replot(QCustomPlot::rpImmediateRefresh);
        state.PauseTiming();
        w->plots()->setPlots(three);
        parameter = parameter == 8 ? 9 : 8;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddPlotWithLimits)->Unit(benchmark::kMillisecond)->UseRealTime();

// Adding a plot of a value not shown before, until its statistics are shown: the first
// statistics of that value, made after the drawing.
void BM_AddPlotStatisticsShown(benchmark::State &state)
{
    if (!session()) {
        state.SkipWithError("the 1 GB log could not be read");
        return;
    }
    ui::TrendsWindow *w = keptWindow();
    w->plots()->showAll();
    settle(*w->plots());
    const QList<QList<int>> three = w->plots()->plots();
    // Values no other step asks for; each summarised once, so a few iterations only.
    static const int fresh[] = {0, 1, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15};
    static std::size_t next = 0;
    for (auto _ : state) {
        addPlotOf(*w, fresh[next++ % std::size(fresh)]);
        w->plots()->replot(QCustomPlot::rpImmediateRefresh);
        waitForStatistics(*w);
        state.PauseTiming();
        w->plots()->setPlots(three);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddPlotStatisticsShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The cursor moved across the plots: its line and dots redrawn, the values at it written.
void BM_CursorMove(benchmark::State &state)
{
    if (!session()) {
        state.SkipWithError("the 1 GB log could not be read");
        return;
    }
    ui::TrendsWindow *w = keptWindow();
    ui::PlotStack *plots = w->plots();
    plots->showAll();
    settle(*plots);
    plots->replot(QCustomPlot::rpImmediateRefresh);
    const QCPRange v = plots->view();
    int i = 0;
    for (auto _ : state) {
        const double t = v.lower + v.size() * ((i * 37) % 1000) / 1000.0;
        plots->setCursorTime(t);
        emit plots->cursorMoved(t);
        ++i;
    }
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench::runWindowBenchmarks(argc, argv);
}
