// SPDX-License-Identifier: GPL-3.0-or-later

// The Trends window: the time axis, passes, linked plots, the cursor shared with the main
// window, limits, exports, Follow and the settings it keeps.

#include "UiTestSupport.h"

#include "decode/BeaconFormat.h"
#include "decode/RecordStore.h"
#include "export/CsvFormat.h"
#include "trends/LimitsFile.h"
#include "trends/RangeStats.h"
#include "ui/Navigator.h"
#include "ui/PassListModel.h"
#include "ui/PlotStack.h"
#include "ui/TrendsWindow.h"

#include <cmath>

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>

using namespace torven;
using namespace torven::testing;

namespace {

constexpr int kMode = 0;
constexpr int kBattery = 18;     // EPS Battery Volt, tenths of a volt at position 52
constexpr int kTrxvuVolts = 17;  // TRXVU Voltage, the same unit
constexpr int kBatteryTemp = 10; // Battery Temperature, C

struct Beacon
{
    const char *time; // nullptr: no time stamp before it
    int tenths;       // battery voltage
    int mode;
};

QByteArray logOf(const QList<Beacon> &beacons)
{
    QByteArray log;
    for (const Beacon &b : beacons) {
        if (b.time)
            log += stampFrame(b.time);
        samplegen::BeaconFields fields;
        fields.voltages[3] = static_cast<std::uint8_t>(b.tenths);
        fields.mode = static_cast<std::uint8_t>(b.mode);
        log += beaconKiss(fields);
    }
    return log;
}

// Slot 1 has no reception time; slot 7 arrives late, from another station, and belongs between
// slots 3 and 4. Two passes: 12:00:00-12:01:00 (slots 2, 3, 7, 4) and 14:00:00-14:00:30 (5, 6).
const QList<Beacon> kTwoPasses{
    {nullptr, 79, 1},
    {"2019-02-13 12:00:00", 74, 1},
    {"2019-02-13 12:00:30", 80, 1},
    {"2019-02-13 12:01:00", 84, 2},
    {"2019-02-13 14:00:00", 70, 0},
    {"2019-02-13 14:00:30", 76, 7},
    {"2019-02-13 12:00:45", 78, 1},
};
const double k1200 = 1550059200; // 2019-02-13 12:00:00 UTC

std::array<std::uint8_t, kBeaconPayloadLength> payloadWith(int tenths)
{
    std::array<std::uint8_t, kBeaconPayloadLength> p{};
    p[51] = static_cast<std::uint8_t>(tenths);
    return p;
}

QWheelEvent wheel(const QPointF &at, int notches)
{
    return QWheelEvent(at, at, QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

// The main window with a log read and Trends open on it.
struct TrendsFixture
{
    explicit TrendsFixture(const QList<Beacon> &beacons = kTwoPasses)
    {
        logPath = f.programDir.filePath(QStringLiteral("passes.kss"));
        writeFile(logPath, logOf(beacons));
        f.open({logPath});
        openTrends();
    }

    // Trends opened as the user would; with `plots`, those plots shown instead of the restored.
    void openTrends(bool plots = true)
    {
        f.named<QAction>("MnuTrends")->trigger();
        trends = f.window->trendsWindow();
        QVERIFY(trends);
        trends->resize(1200, 700);
        trends->show();
        QVERIFY(QTest::qWaitForWindowExposed(trends));
        if (plots)
            trends->plots()->setPlots({{kBattery}, {kMode}});
        trends->plots()->showAll();
        trends->plots()->replot();
    }

    ui::PlotStack *plots() const { return trends->plots(); }

    // The centre of a time in a plot, in the plot widget's pixels.
    QPoint pointAt(double t, int plot = 0) const
    {
        QCPAxisRect *rect = plots()->plotRect(plot);
        return QPoint(int(std::lround(rect->axis(QCPAxis::atBottom)->coordToPixel(t))),
                      rect->rect().center().y());
    }

    WindowFixture f;
    QString logPath;
    ui::TrendsWindow *trends = nullptr;
};

} // namespace

class TestTrends : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void placesBeaconsByTimeAndCountsTheRest();
    void passesListZoomAndStep();
    void linesBreakAtGaps();
    void columnsHoldEveryValueOfTheirBeacons_data();
    void columnsHoldEveryValueOfTheirBeacons();
    void zoomAndPanMoveEveryPlot();
    void movesDrawFastAndTheRestingLookStays();
    void valueAxisFitsTheView();
    void addedPlotsLineUpWithTheTimeAxis();
    void statisticsFollowTheView();
    void firstStatisticsFillInAfterThePaint();
    void violationCountsFillInAfterThePaint();
    void clickSelectsTheNearestBeaconInTheMainWindow_data();
    void clickSelectsTheNearestBeaconInTheMainWindow();
    void steppingInTheMainWindowMovesTheCursor();
    void plotsJoinOnlyByUnit_data();
    void plotsJoinOnlyByUnit();
    void limitsColourCountAndJump();
    void malformedLimitsFileChangesNothing();
    void limitsDialogSavesWhatItShows();
    void exportsTheView_data();
    void exportsTheView();
    void exportNeverReplacesALogOrAHalfFile();
    void followKeepsTheNewestInView();
    void aClosedWindowCatchesUpWhenShown();
    void settingsRoundTrip();
    void settingsAreCheckedWhenRead_data();
    void settingsAreCheckedWhenRead();
    void everyCommandHasAKeyAndEveryControlAName();
    void mainWindowKeepsItsLook();
    void followsTheDesktopPalette();

private:
    QTemporaryDir m_config;
};

void TestTrends::initTestCase()
{
    // The limits file lives in the user's config folder: a folder of the test's own.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
}

void TestTrends::init()
{
    QFile::remove(defaultLimitsPath());
    QDir().mkpath(QFileInfo(defaultLimitsPath()).absolutePath());
}

void TestTrends::placesBeaconsByTimeAndCountsTheRest()
{
    TrendsFixture t;
    const TimeIndex &index = t.trends->timeIndex();
    QCOMPARE(index.size(), 6);
    QList<int> inOrder;
    for (int pos = 0; pos < index.size(); ++pos)
        inOrder << index.slotAt(pos);
    QCOMPARE(inOrder, (QList<int>{2, 3, 7, 4, 5, 6}));
    QCOMPARE(index.timeAt(0), k1200);
    QCOMPARE(t.trends->missingLabel()->text(),
             QStringLiteral("1 beacon without reception time not shown"));
    // The records themselves stay in their order: the main window still counts them as read.
    QCOMPARE(t.f.window->session().records.value(7, kBattery), 7.8);

    // Beacon numbers: every beacon, nothing missing, no passes.
    t.trends->setTimeAxis(TimeAxis::BeaconNumber);
    QCOMPARE(t.trends->timeIndex().size(), 7);
    QVERIFY(t.trends->missingLabel()->text().isEmpty());
    QVERIFY(t.trends->passes().empty());
    QCOMPARE(t.plots()->timeAxis()->label(), QStringLiteral("Beacon"));
}

void TestTrends::passesListZoomAndStep()
{
    TrendsFixture t;
    QAbstractItemModel *model = t.trends->passView()->model();
    QCOMPARE(model->rowCount(), 2);
    auto cell = [&](int row, int column) { return model->index(row, column).data().toString(); };
    QCOMPARE(cell(0, ui::PassListModel::Start), QStringLiteral("2019-02-13 12:00:00"));
    QCOMPARE(cell(0, ui::PassListModel::End), QStringLiteral("2019-02-13 12:01:00"));
    QCOMPARE(cell(0, ui::PassListModel::Duration), QStringLiteral("00:01:00"));
    QCOMPARE(cell(0, ui::PassListModel::Beacons), QStringLiteral("4"));
    QCOMPARE(cell(1, ui::PassListModel::Beacons), QStringLiteral("2"));

    // The keys step from pass to pass; each shows its beacons and no other.
    auto inView = [&] {
        const auto [first, last] = t.plots()->positionsInView();
        return std::pair{first, last};
    };
    QAction *next = t.trends->findChild<QAction *>(QStringLiteral("TrendsNextPass"));
    QAction *previous = t.trends->findChild<QAction *>(QStringLiteral("TrendsPreviousPass"));
    // From a view of everything: the first pass, then on, and back.
    next->trigger();
    QCOMPARE(inView(), (std::pair{0, 3}));
    next->trigger();
    QCOMPARE(inView(), (std::pair{4, 5}));
    next->trigger(); // none after the last: the view stays
    QCOMPARE(inView(), (std::pair{4, 5}));
    previous->trigger();
    QCOMPARE(inView(), (std::pair{0, 3}));
    QCOMPARE(t.trends->passView()->selectionModel()->selectedRows().value(0).row(), 0);
    // From a view of everything backwards: the last pass.
    t.plots()->showAll();
    previous->trigger();
    QCOMPARE(inView(), (std::pair{4, 5}));

    // A wider gap threshold joins them.
    t.trends->setGapSeconds(7200);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(cell(0, ui::PassListModel::Beacons), QStringLiteral("6"));
}

void TestTrends::linesBreakAtGaps()
{
    TrendsFixture t;
    const QList<ui::PlotColumn> columns = t.plots()->columns(kBattery);
    QVERIFY(!columns.isEmpty());
    // Only the first beacon after the two-hour gap starts a new line.
    QList<int> starts;
    for (const ui::PlotColumn &c : columns)
        if (c.gapBefore)
            starts << c.first;
    QCOMPARE(starts, QList<int>{4});
}

void TestTrends::columnsHoldEveryValueOfTheirBeacons_data()
{
    QTest::addColumn<int>("order");   // of the beacons in the store: see below
    QTest::addColumn<double>("zoom"); // share of the beacons in view
    QTest::newRow("in store order, all") << 0 << 1.0;
    QTest::newRow("in store order, zoomed") << 0 << 0.37;
    QTest::newRow("from several stations, all") << 1 << 1.0;
    QTest::newRow("from several stations, zoomed") << 1 << 0.37;
    // Runs of consecutive records, which the store's summary gives.
    QTest::newRow("two stations' logs, the later first, all") << 2 << 1.0;
    QTest::newRow("two stations' logs, the later first, zoomed") << 2 << 0.37;
    QTest::newRow("two stations' passes interleaved, all") << 3 << 1.0;
    QTest::newRow("two stations' passes interleaved, zoomed") << 3 << 0.37;
}

void TestTrends::columnsHoldEveryValueOfTheirBeacons()
{
    QFETCH(int, order);
    QFETCH(double, zoom);
    // 20000 beacons a second apart, far more than pixels: the plot draws columns, each from the
    // lowest and highest value of the beacons in it.
    constexpr int n = 20000;
    RecordStore store;
    QRandomGenerator random(7);
    QList<int> times;
    for (int i = 0; i < n; ++i)
        times << i;
    if (order == 1) // shuffled
        std::shuffle(times.begin(), times.end(), std::mt19937(3));
    if (order == 2) // the second half, then the first
        std::rotate(times.begin(), times.begin() + n / 2, times.end());
    if (order == 3) { // runs of 100 from each half in turn: 0-99, 10000-10099, 100-199, ...
        times.clear();
        for (int run = 0; run < n / 200; ++run)
            for (int half : {0, n / 2})
                for (int k = 0; k < 100; ++k)
                    times << half + run * 100 + k;
    }
    for (int i : times) {
        const QByteArray time = QDateTime::fromSecsSinceEpoch(qint64(k1200) + i, QTimeZone::utc())
                                    .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                    .toLatin1();
        store.append(payloadWith(int(random.bounded(256))).data(), time);
    }
    QTemporaryDir dir;
    config::UserSettings settings(dir.filePath(QStringLiteral("s.conf")));
    ui::TrendsWindow w(store, settings);
    w.resize(1000, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.recordsChanged();
    w.plots()->setPlots({{kBattery}});
    w.plots()->setView(k1200 + n * (1 - zoom) / 2, k1200 + n * (1 + zoom) / 2);

    const QList<ui::PlotColumn> columns = w.plots()->columns(kBattery);
    QVERIFY(columns.size() <= w.plots()->plotRect(0)->width() + 2);
    const TimeIndex &index = w.timeIndex();
    int expectedFirst = columns.first().first;
    for (const ui::PlotColumn &c : columns) {
        QCOMPARE(c.first, expectedFirst);
        double low = 1e9;
        double high = -1e9;
        for (int pos = c.first; pos <= c.last; ++pos) {
            low = std::min(low, store.value(index.slotAt(pos), kBattery));
            high = std::max(high, store.value(index.slotAt(pos), kBattery));
        }
        QCOMPARE(c.low, low);
        QCOMPARE(c.high, high);
        QCOMPARE(c.firstValue, store.value(index.slotAt(c.first), kBattery));
        QCOMPARE(c.lastValue, store.value(index.slotAt(c.last), kBattery));
        expectedFirst = c.last + 1;
    }
}

void TestTrends::zoomAndPanMoveEveryPlot()
{
    TrendsFixture t;
    auto ranges = [&] {
        QList<QCPRange> r;
        for (int i = 0; i < t.plots()->plotCount(); ++i)
            r << t.plots()->plotRect(i)->axis(QCPAxis::atBottom)->range();
        return r;
    };
    const QCPRange before = t.plots()->view();

    // The wheel over the lower plot zooms both, around the pointer.
    const QPoint at = t.pointAt(k1200 + 30, 1);
    QWheelEvent in = wheel(at, 3);
    QApplication::sendEvent(t.plots(), &in);
    QList<QCPRange> after = ranges();
    QVERIFY(after.at(0).size() < before.size() * 0.7);
    QCOMPARE(after.at(0), after.at(1));
    QVERIFY(after.at(0).contains(k1200 + 30));

    // Dragging the upper plot pans both.
    const QCPRange zoomed = t.plots()->view();
    const QPoint from = t.pointAt(k1200 + 30, 0);
    QTest::mousePress(t.plots(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(-80, 0)),
                     QPointF(t.plots()->mapToGlobal(from + QPoint(-80, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t.plots(), &move);
    QTest::mouseRelease(t.plots(), Qt::LeftButton, {}, from + QPoint(-80, 0));
    after = ranges();
    QVERIFY(after.at(0).lower > zoomed.lower);
    QCOMPARE(after.at(0).size(), zoomed.size());
    QCOMPARE(after.at(0), after.at(1));
    QCOMPARE(t.plots()->view(), after.at(0));
}

void TestTrends::movesDrawFastAndTheRestingLookStays()
{
    TrendsFixture t;
    QTRY_VERIFY(!t.plots()->isMoving());
    const QCPRange view = t.plots()->view();
    const QImage resting = t.plots()->toPixmap().toImage();

    // Zoom steps, then back where it was: drawn the fast way while they come, another look.
    t.plots()->setView(view.lower + view.size() / 4, view.upper - view.size() / 4);
    t.plots()->setView(view.lower, view.upper);
    QVERIFY(t.plots()->isMoving());
    QVERIFY(t.plots()->toPixmap().toImage() != resting);
    // At rest again: exactly the look before.
    QTRY_VERIFY(!t.plots()->isMoving());
    QCOMPARE(t.plots()->toPixmap().toImage(), resting);

    // A plot added is drawn the fast way first too; removed again, the look is back.
    t.plots()->addPlot(kBatteryTemp);
    QVERIFY(t.plots()->isMoving());
    t.plots()->removePlot(2);
    QTRY_VERIFY(!t.plots()->isMoving());
    QCOMPARE(t.plots()->toPixmap().toImage(), resting);

    // An image exported right after a step is smooth.
    t.plots()->setView(view.lower + 1, view.upper + 1);
    t.plots()->setView(view.lower, view.upper);
    QVERIFY(t.plots()->isMoving());
    t.plots()->settle();
    QVERIFY(!t.plots()->isMoving());
    QCOMPARE(t.plots()->toPixmap().toImage(), resting);
}

void TestTrends::valueAxisFitsTheView()
{
    TrendsFixture t;
    // 7.0 .. 8.4 V over all: the axis neither starts at zero nor cuts a value off.
    QCPRange y = t.plots()->plotRect(0)->axis(QCPAxis::atLeft)->range();
    QVERIFY2(y.lower > 6.5 && y.lower < 7.0, qPrintable(QString::number(y.lower)));
    QVERIFY(y.upper > 8.4 && y.upper < 8.9);
    // The first pass alone: 7.4 .. 8.4 V.
    t.trends->zoomToPass(1);
    y = t.plots()->plotRect(0)->axis(QCPAxis::atLeft)->range();
    QVERIFY(y.lower > 6.9 && y.lower < 7.0);
    QVERIFY(y.upper > 7.6 && y.upper < 7.8);
}

void TestTrends::addedPlotsLineUpWithTheTimeAxis()
{
    // New plots come with new axis rects, whose margins are set when laid out: every plot's
    // columns, as first drawn, stand where the time axis then puts their beacons.
    TrendsFixture t;
    for (int parameter : {kBatteryTemp, kTrxvuVolts}) {
        t.trends->parameterList()->setCurrentRow(parameter);
        t.trends->findChild<QAction *>(QStringLiteral("TrendsAddPlot"))->trigger();
        t.plots()->replot(QCustomPlot::rpImmediateRefresh);
        QCPAxis *time = t.plots()->timeAxis();
        for (const QList<int> &plot : t.plots()->plots()) {
            for (int p : plot) {
                const QList<ui::PlotColumn> columns = t.plots()->columns(p);
                QVERIFY(!columns.isEmpty());
                for (const ui::PlotColumn &c : columns)
                    QCOMPARE(c.x, int(std::floor(
                                      time->coordToPixel(t.trends->timeIndex().timeAt(c.first)))));
            }
        }
    }
}

void TestTrends::statisticsFollowTheView()
{
    TrendsFixture t;
    QTableWidget *stats = t.trends->statsTable();
    auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < ui::TrendsWindow::StatsColumnCount; ++c)
            cells << stats->item(r, c)->text();
        return cells;
    };
    QCOMPARE(stats->rowCount(), 2);
    QCOMPARE(row(0), (QStringList{"EPS Battery Volt (V)", "6", "7", "8.4", "7.7", "0.443471", "7.4",
                                  "7.6"}));
    t.trends->zoomToPass(0);
    // 7.4, 8, 7.8, 8.4 in time order.
    QCOMPARE(row(0), (QStringList{"EPS Battery Volt (V)", "4", "7.4", "8.4", "7.9", "0.360555",
                                  "7.4", "8.4"}));
    QCOMPARE(row(1).mid(0, 4), (QStringList{"OBC Mode", "4", "1", "2"}));
}

void TestTrends::firstStatisticsFillInAfterThePaint()
{
    // Enough beacons for whole summaries, which are made in slices after the plots are drawn.
    const int n = 3 * TimeIndex::kBucketSize + 300;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(qint64(k1200), Qt::UTC);
    QList<QByteArray> stamps;
    for (int i = 0; i < n; ++i)
        stamps << start.addSecs(i).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
    QList<Beacon> beacons;
    QList<double> volts;
    for (int i = 0; i < n; ++i) {
        const int tenths = 60 + (i * 37) % 41;
        beacons << Beacon{stamps.at(i).constData(), tenths, i % 3};
        volts << tenths / 10.0;
    }
    TrendsFixture t(beacons);
    QTableWidget *stats = t.trends->statsTable();
    auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < ui::TrendsWindow::StatsColumnCount; ++c)
            cells << stats->item(r, c)->text();
        return cells;
    };

    // A new axis drops the summaries: the row waits while the plots are drawn.
    t.trends->setTimeAxis(TimeAxis::BeaconNumber);
    QVERIFY(t.trends->statisticsPending());
    t.plots()->repaint();
    const QString wait = QStringLiteral("\u2026");
    QCOMPARE(row(0), (QStringList{"EPS Battery Volt (V)", QString::number(n), wait, wait, wait,
                                  wait, wait, wait}));

    QTRY_VERIFY(!t.trends->statisticsPending());
    double sum = 0;
    for (double v : volts)
        sum += v;
    const double mean = sum / n;
    double squares = 0;
    for (double v : volts)
        squares += (v - mean) * (v - mean);
    const auto six = [](double v) { return QString::number(v, 'g', 6); };
    QCOMPARE(row(0),
             (QStringList{"EPS Battery Volt (V)", QString::number(n),
                          six(*std::min_element(volts.begin(), volts.end())),
                          six(*std::max_element(volts.begin(), volts.end())), six(mean),
                          six(std::sqrt(squares / n)), six(volts.first()), six(volts.last())}));
}

void TestTrends::violationCountsFillInAfterThePaint()
{
    // Counting the values out of limits needs the summaries too: the count waits for them, and
    // Next/Previous out of limits find the right beacon while it waits.
    writeFile(defaultLimitsPath(), QByteArray("[") + limitsSection(kBattery) +
                                       "]\nyellow_low = 6.3\nyellow_high = 9.5\nred_high = 9.9\n");
    const int n = 3 * TimeIndex::kBucketSize + 300;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(qint64(k1200), Qt::UTC);
    QList<QByteArray> stamps;
    for (int i = 0; i < n; ++i)
        stamps << start.addSecs(i).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
    QList<Beacon> beacons;
    QList<bool> outside;
    for (int i = 0; i < n; ++i) {
        const int tenths = 60 + (i * 37) % 41;
        beacons << Beacon{stamps.at(i).constData(), tenths, i % 3};
        outside << (tenths < 63 || tenths > 95);
    }
    TrendsFixture t(beacons);
    QVERIFY(t.trends->limits().has(kBattery));
    const qint64 naive = outside.count(true);
    QVERIFY(naive > 0);

    for (TimeAxis axis : {TimeAxis::BeaconNumber, TimeAxis::ReceptionTime}) {
        // A new axis drops the summaries: the count waits while the plots are drawn.
        t.trends->setTimeAxis(axis);
        t.plots()->repaint();
        QVERIFY(t.trends->statisticsPending());
        QCOMPARE(t.plots()->violationCounts().value(kBattery), ui::PlotStack::kCountPending);
        if (axis == TimeAxis::ReceptionTime) {
            // Asked for before the count: from beacon 2000 on, then back.
            t.trends->showSlot(2000);
            const int from = 1999;
            int next = from + 1;
            while (!outside.at(next))
                ++next;
            int previous = next - 1;
            while (!outside.at(previous))
                --previous;
            QVERIFY(t.trends->stepViolation(1));
            QCOMPARE(t.f.window->navigator().position(), next + 1);
            QVERIFY(t.trends->stepViolation(-1));
            QCOMPARE(t.f.window->navigator().position(), previous + 1);
            t.plots()->showAll();
        }
        QTRY_VERIFY(!t.trends->statisticsPending());
        QCOMPARE(t.plots()->violationCounts().value(kBattery), naive);
    }
}

void TestTrends::clickSelectsTheNearestBeaconInTheMainWindow_data()
{
    QTest::addColumn<double>("at");
    QTest::addColumn<int>("slot");
    QTest::newRow("on a beacon") << k1200 + 30 << 3;
    QTest::newRow("nearer the late one") << k1200 + 40 << 7;
    QTest::newRow("between, nearer the later") << k1200 + 53 << 4;
    QTest::newRow("in the gap, nearer the pass before") << k1200 + 3000 << 4;
    QTest::newRow("in the gap, nearer the pass after") << k1200 + 4500 << 5;
}

void TestTrends::clickSelectsTheNearestBeaconInTheMainWindow()
{
    QFETCH(double, at);
    QFETCH(int, slot);
    TrendsFixture t;
    if (at < k1200 + 100)
        t.trends->zoomToPass(0);
    QTest::mouseClick(t.plots(), Qt::LeftButton, {}, t.pointAt(at, 1));
    QCOMPARE(t.f.window->navigator().position(), slot);
    // The main window shows it, and the cursor stands on its time.
    QCOMPARE(t.f.window->session().records.rxTime(slot).toString(),
             QString::fromLatin1(kTwoPasses.at(slot - 1).time));
    QCOMPARE(t.plots()->cursorTime(), t.trends->timeIndex().timeOfSlot(slot));
    QVERIFY(t.trends->cursorLabel()->text().contains(QStringLiteral("beacon %1").arg(slot)));
}

void TestTrends::steppingInTheMainWindowMovesTheCursor()
{
    TrendsFixture t;
    t.trends->zoomToPass(0);
    t.f.window->navigator().moveTo(7);
    QCOMPARE(t.plots()->cursorTime(), std::optional<double>(k1200 + 45));
    QVERIFY(t.trends->cursorLabel()->text().contains(QStringLiteral("EPS Battery Volt 7.8 V")));
    QVERIFY(t.trends->cursorLabel()->text().contains(QStringLiteral("OBC Mode NORM")));
    // A plot added while the cursor stands still shows its value on the cursor's line at once.
    QVERIFY(!t.trends->cursorLabel()->text().contains(QStringLiteral("Battery Temperature")));
    t.trends->parameterList()->setCurrentRow(kBatteryTemp);
    t.trends->findChild<QAction *>(QStringLiteral("TrendsAddPlot"))->trigger();
    QVERIFY(t.trends->cursorLabel()->text().contains(QStringLiteral("Battery Temperature")));
    // The pointer over the plots moves the cursor; leaving them brings it back to the beacon.
    QTest::mouseMove(t.plots(), t.pointAt(k1200 + 10));
    QCOMPARE(t.plots()->nearestPosition(*t.plots()->cursorTime()), 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(t.plots(), &leave);
    QCOMPARE(t.plots()->cursorTime(), std::optional<double>(k1200 + 45));
    // A beacon of the other pass: the view goes along, keeping its width.
    const double width = t.plots()->view().size();
    t.f.window->navigator().moveTo(6);
    QCOMPARE(t.plots()->cursorTime(), std::optional<double>(k1200 + 7230));
    QVERIFY(t.plots()->view().contains(k1200 + 7230));
    QCOMPARE(t.plots()->view().size(), width);
    QVERIFY(t.trends->cursorLabel()->text().contains(QStringLiteral("OBC Mode 7")));
    // A beacon without a time: no cursor.
    t.f.window->navigator().moveTo(1);
    QCOMPARE(t.plots()->cursorTime(), std::nullopt);
}

void TestTrends::plotsJoinOnlyByUnit_data()
{
    QTest::addColumn<int>("joining");
    QTest::addColumn<bool>("joins");
    QTest::newRow("same unit") << kTrxvuVolts << true;
    QTest::newRow("other unit") << kBatteryTemp << false;
    QTest::newRow("plotted already") << kBattery << false;
    QTest::newRow("OBC Mode stands alone") << kMode << false;
}

void TestTrends::plotsJoinOnlyByUnit()
{
    QFETCH(int, joining);
    QFETCH(bool, joins);
    TrendsFixture t;
    t.plots()->setPlots({{kBattery}});
    QCOMPARE(t.plots()->addToPlot(0, joining), joins);
    const QList<QList<int>> expected =
        joins ? QList<QList<int>>{{kBattery, joining}} : QList<QList<int>>{{kBattery}};
    QCOMPARE(t.plots()->plots(), expected);
}

void TestTrends::limitsColourCountAndJump()
{
    writeFile(defaultLimitsPath(), QByteArray("[") + limitsSection(kBattery) +
                                       "]\nred_low = 7.2\nyellow_low = 7.4\nyellow_high = 8.2\n");
    TrendsFixture t;
    // 7.0 red, 8.4 yellow; 7.4 lies on its limit and is inside.
    QVERIFY(t.trends->limits().has(kBattery));
    QAction *next = t.trends->findChild<QAction *>(QStringLiteral("TrendsNextViolation"));
    QAction *previous = t.trends->findChild<QAction *>(QStringLiteral("TrendsPreviousViolation"));
    next->trigger();
    QCOMPARE(t.f.window->navigator().position(), 4);
    next->trigger();
    QCOMPARE(t.f.window->navigator().position(), 5);
    QVERIFY(!t.trends->stepViolation(1));
    QCOMPARE(t.f.window->navigator().position(), 5);
    previous->trigger();
    QCOMPARE(t.f.window->navigator().position(), 4);

    // The counts are those of the view.
    QCOMPARE(countViolations(t.f.window->session().records, t.trends->timeIndex(),
                             t.trends->limits(), kBattery, 0, 5),
             2);
    // 8.4 V is drawn as a yellow point; without limits it is a point of the series.
    t.trends->zoomToPass(0);
    t.plots()->setCursorTime(std::nullopt); // its dot would cover the point
    auto colourAt = [&](double time, double value) {
        QCPAxisRect *rect = t.plots()->plotRect(0);
        const QImage shot = t.plots()->toPixmap().toImage();
        return shot.pixelColor(int(std::floor(rect->axis(QCPAxis::atBottom)->coordToPixel(time))),
                               int(rect->axis(QCPAxis::atLeft)->coordToPixel(value)));
    };
    QCOMPARE(colourAt(k1200 + 60, 8.4), ui::PlotStack::limitColor(LimitLevel::Yellow));
    t.trends->setLimits(LimitSet());
    QCOMPARE(colourAt(k1200 + 60, 8.4), ui::PlotStack::seriesColors().first());
}

void TestTrends::malformedLimitsFileChangesNothing()
{
    writeFile(defaultLimitsPath(),
              QByteArray("[") + limitsSection(kBattery) + "]\nred_low = 7.2\nyellow_low = seven\n");
    TrendsFixture t;
    QVERIFY(t.trends->limits().isEmpty());
    const QString message = t.trends->statusBar()->currentMessage();
    QVERIFY2(message.contains(QStringLiteral("limits.ini:3")), qPrintable(message));
    QVERIFY(!t.trends->stepViolation(1));
    QCOMPARE(t.f.window->navigator().position(), 1);
}

void TestTrends::limitsDialogSavesWhatItShows()
{
    TrendsFixture t;
    LimitSet limits;
    limits.set(kBattery, ParameterLimits{7.0, 7.3, std::nullopt, 8.6});
    t.trends->setLimits(limits);
    // Accepting the dialog as it stands writes the file, which reads back as the same limits.
    QTimer::singleShot(0, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->accept();
    });
    t.trends->editLimits();
    const LimitsReadResult read = readLimitsFile(defaultLimitsPath());
    QVERIFY(read.ok());
    QCOMPARE(read.limits, limits);
}

void TestTrends::exportsTheView_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("PNG") << "plots.png" << QByteArray("\x89PNG");
    QTest::newRow("PDF") << "plots.pdf" << QByteArray("%PDF");
    QTest::newRow("CSV") << "view.csv" << QByteArray("time;");
}

void TestTrends::exportsTheView()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, magic);
    TrendsFixture t;
    t.trends->zoomToPass(0);
    const QString path = t.f.programDir.filePath(name);
    const ExportResult result = name.endsWith(QStringLiteral(".csv")) ? t.trends->exportCsv(path)
                                                                      : t.trends->exportImage(path);
    QVERIFY2(result.written(), qPrintable(result.message));
    const QByteArray bytes = readAll(path);
    QVERIFY(bytes.startsWith(magic));
    if (!name.endsWith(QStringLiteral(".csv")))
        return;
    // The beacons of the first pass, in time order, as the CSV export writes them.
    QByteArray expected = csv::headerLine(csv::defaultCaptions());
    const RecordStore &records = t.f.window->session().records;
    const BeaconNumberTexts numbers(csv::separatorByte(localeDecimalSeparator()));
    for (int slot : {2, 3, 7, 4}) {
        char line[csv::kMaxLineLength];
        const ReceptionTime rx = records.rxTime(slot);
        const char *end = csv::writeLine(line, rx.view(), records.payload(slot), numbers);
        expected += QByteArray(line, end - line);
    }
    QCOMPARE(bytes, expected);
}

void TestTrends::exportNeverReplacesALogOrAHalfFile()
{
    TrendsFixture t;
    const QByteArray log = readAll(t.logPath);
    const ExportResult onLog = t.trends->exportCsv(t.logPath);
    QCOMPARE(onLog.status, ExportResult::Status::TargetIsInput);
    QCOMPARE(readAll(t.logPath), log);

    // A folder that does not exist: refused with the system's reason, nothing made.
    const QString path = t.f.programDir.filePath(QStringLiteral("gone/view.csv"));
    const ExportResult refused = t.trends->exportCsv(path);
    QCOMPARE(refused.status, ExportResult::Status::Failed);
    QVERIFY2(refused.message.contains(QStringLiteral("could not be written")),
             qPrintable(refused.message));
    QCOMPARE(t.trends->exportImage(path + QStringLiteral(".png")).status,
             ExportResult::Status::Failed);
    QVERIFY(!QFileInfo::exists(t.f.programDir.filePath(QStringLiteral("gone"))));
}

void TestTrends::followKeepsTheNewestInView()
{
    RecordStore store;
    QTemporaryDir dir;
    config::UserSettings settings(dir.filePath(QStringLiteral("s.conf")));
    ui::TrendsWindow w(store, settings);
    w.resize(900, 500);
    w.show();
    w.recordsChanged();
    auto append = [&](int seconds) {
        const QByteArray time =
            QDateTime::fromSecsSinceEpoch(qint64(k1200) + seconds, QTimeZone::utc())
                .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                .toLatin1();
        store.append(payloadWith(80).data(), time);
    };
    for (int s = 0; s < 3600; s += 10)
        append(s);
    w.recordsAppended();
    w.setFollowMinutes(5);
    w.followBox()->setChecked(true);
    QCOMPARE(w.plots()->view().upper >= k1200 + 3590, true);
    QCOMPARE(std::lround(w.plots()->positionsInView().second - w.plots()->positionsInView().first),
             30);

    // New beacons: the view moves on with them.
    for (int s = 3600; s < 4200; s += 10)
        append(s);
    w.recordsAppended();
    QCOMPARE(w.timeIndex().size(), 420);
    QVERIFY(w.plots()->view().contains(k1200 + 4190));
    QVERIFY(!w.plots()->view().contains(k1200 + 3600));

    // A view the user chooses ends Follow; new beacons leave it where it is.
    w.plots()->setView(k1200, k1200 + 600);
    QVERIFY(!w.followBox()->isChecked());
    append(4200);
    w.recordsAppended();
    QCOMPARE(w.plots()->view(), QCPRange(k1200, k1200 + 600));
}

void TestTrends::aClosedWindowCatchesUpWhenShown()
{
    TrendsFixture t;
    t.trends->close();
    // Another batch while Trends is closed: nothing is indexed for it until it is shown.
    const QString other = t.f.programDir.filePath(QStringLiteral("other.kss"));
    writeFile(other, beaconLog(40));
    t.f.open({other});
    QCOMPARE(t.f.window->session().records.recordCount(), 40);
    QCOMPARE(t.trends->timeIndex().size(), 6);
    t.f.named<QAction>("MnuTrends")->trigger();
    QCOMPARE(t.trends->timeIndex().size(), 40);
    QCOMPARE(t.trends->passes().size(), std::size_t(1));
}

void TestTrends::settingsRoundTrip()
{
    config::UserSettings::TrendsState saved;
    {
        TrendsFixture t;
        // A fresh install shows OBC Mode and the battery voltage.
        QTemporaryDir fresh;
        config::UserSettings freshSettings(fresh.filePath(QStringLiteral("s.conf")));
        QCOMPARE(freshSettings.trends().plots, (QList<QList<int>>{{kMode}, {kBattery}}));

        t.plots()->setPlots({{kBattery, kTrxvuVolts}, {kMode}, {kBatteryTemp}});
        t.trends->setTimeAxis(TimeAxis::OnboardTime);
        t.trends->setGapSeconds(120);
        t.trends->setFollowMinutes(15);
        saved = t.trends->state();
        t.trends->close();
        t.f.restart();
        t.openTrends(false);
        QCOMPARE(t.plots()->plots(), saved.plots);
        const config::UserSettings::TrendsState read = t.f.window->userSettings().trends();
        QCOMPARE(read.plots, saved.plots);
        QCOMPARE(read.axis, int(TimeAxis::OnboardTime));
        QCOMPARE(read.gapSeconds, 120);
        QCOMPARE(read.followMinutes, 15);
        QCOMPARE(read.geometry, saved.geometry);
        QCOMPARE(t.trends->timeAxis(), TimeAxis::OnboardTime);
        QCOMPARE(t.trends->gapSeconds(), 120);
    }
}

void TestTrends::settingsAreCheckedWhenRead_data()
{
    QTest::addColumn<QStringList>("plot1");
    QTest::addColumn<QStringList>("plot2");
    QTest::addColumn<QString>("axis");
    QTest::addColumn<QString>("gap");
    QTest::addColumn<QList<QList<int>>>("plots");
    QTest::addColumn<int>("wantAxis");
    QTest::addColumn<int>("wantGap");
    QTest::newRow("as written") << QStringList{"18", "17"} << QStringList{"0"} << "1"
                                << "90" << QList<QList<int>>{{18, 17}, {0}} << 1 << 90;
    QTest::newRow("unknown and repeated parameters left out")
        << QStringList{"18", "22", "-1", "x", "18"} << QStringList{"18"} << "2"
        << "600" << QList<QList<int>>{{18}} << 2 << 600;
    QTest::newRow("axis and gap out of range") << QStringList{"3"} << QStringList{} << "3"
                                               << "0" << QList<QList<int>>{{3}} << 0 << 600;
    QTest::newRow("not numbers") << QStringList{"3"} << QStringList{"4"} << "time"
                                 << "10 min" << QList<QList<int>>{{3}, {4}} << 0 << 600;
}

void TestTrends::settingsAreCheckedWhenRead()
{
    QFETCH(QStringList, plot1);
    QFETCH(QStringList, plot2);
    QFETCH(QString, axis);
    QFETCH(QString, gap);
    QFETCH(QList<QList<int>>, plots);
    QFETCH(int, wantAxis);
    QFETCH(int, wantGap);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.conf"));
    {
        QSettings raw(file, QSettings::IniFormat);
        raw.beginWriteArray(QStringLiteral("trends/plots"));
        raw.setArrayIndex(0);
        raw.setValue(QStringLiteral("parameters"), plot1);
        raw.setArrayIndex(1);
        raw.setValue(QStringLiteral("parameters"), plot2);
        raw.endArray();
        raw.setValue(QStringLiteral("trends/axis"), axis);
        raw.setValue(QStringLiteral("trends/gapSeconds"), gap);
    }
    const config::UserSettings settings(file);
    const config::UserSettings::TrendsState state = settings.trends();
    QCOMPARE(state.plots, plots);
    QCOMPARE(state.axis, wantAxis);
    QCOMPARE(state.gapSeconds, wantGap);
}

void TestTrends::everyCommandHasAKeyAndEveryControlAName()
{
    TrendsFixture t;
    QSet<QKeySequence> keys;
    for (QAction *a : t.trends->findChildren<QAction *>()) {
        if (a->menu() || a->isSeparator() || a->text().isEmpty() || a->objectName().isEmpty())
            continue;
        QVERIFY2(!a->shortcut().isEmpty(), qPrintable(a->text()));
        QVERIFY2(!keys.contains(a->shortcut()), qPrintable(a->text()));
        keys.insert(a->shortcut());
    }
    QVERIFY(keys.size() >= 20);
    for (QWidget *w : t.trends->findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(w) ||
                             qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w) ||
                             qobject_cast<QAbstractItemView *>(w) ||
                             qobject_cast<ui::PlotStack *>(w);
        if (control && w->isVisibleTo(t.trends) && !w->inherits("QHeaderView") &&
            w->parent()->inherits("QAbstractScrollArea") == false)
            QVERIFY2(!w->accessibleName().isEmpty() || !w->property("text").toString().isEmpty(),
                     w->metaObject()->className());
    }
}

void TestTrends::mainWindowKeepsItsLook()
{
    // The new menu item is the only change: the main window's size stays.
    WindowFixture f;
    QCOMPARE(f.window->client()->size(), ui::MainWindow::kClientSize);
    QAction *trends = f.named<QAction>("MnuTrends");
    QVERIFY(trends);
    QCOMPARE(trends->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QCOMPARE(f.window->trendsWindow(), nullptr);
    // The key opens it from the main window.
    f.window->show();
    QApplication::setActiveWindow(f.window.get());
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QTest::keyClick(f.window.get(), Qt::Key_T, Qt::ControlModifier);
    QVERIFY(f.window->trendsWindow());
    QVERIFY(f.window->trendsWindow()->isVisible());
    QCOMPARE(f.window->client()->size(), ui::MainWindow::kClientSize);
    // The same window again, not a second one.
    ui::TrendsWindow *first = f.window->trendsWindow();
    trends->trigger();
    QCOMPARE(f.window->trendsWindow(), first);
}

void TestTrends::followsTheDesktopPalette()
{
    TrendsFixture t;
    const QColor mainBase = t.f.window->client()->palette().color(QPalette::Window);
    // A dark desktop: the plots are drawn on its base colour, with its text colour.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 44));
    dark.setColor(QPalette::Base, QColor(25, 25, 28));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Mid, QColor(90, 90, 90));
    t.trends->setPalette(dark);
    const QImage shot = t.plots()->toPixmap().toImage();
    QCOMPARE(shot.pixelColor(2, 2), QColor(25, 25, 28));
    const QCPAxis *y = t.plots()->plotRect(0)->axis(QCPAxis::atLeft);
    QCOMPARE(y->tickLabelColor(), QColor(230, 230, 230));
    // The main window keeps its own.
    QCOMPARE(t.f.window->client()->palette().color(QPalette::Window), mainBase);
}

QTEST_MAIN(TestTrends)
#include "tst_trends.moc"
