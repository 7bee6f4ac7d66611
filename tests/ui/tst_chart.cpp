// SPDX-License-Identifier: GPL-3.0-or-later

// Parameter selection and the trend chart.

#include "UiTestSupport.h"

#include "decode/BeaconFormat.h"
#include "decode/RecordStore.h"
#include "ui/ChartColumns.h"
#include "ui/ChartRows.h"
#include "ui/Navigator.h"
#include "ui/ParameterChart.h"
#include "ui/TrendChart.h"

#include <climits>
#include <cmath>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

using namespace torven;
using namespace torven::testing;

// Registers std::optional<int> with Qt's meta-type system so the type can be held in a QVariant.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// The Base colour of the value box for parameter i; the highlight tests read the selection from
// it.
QColor boxColour(const WindowFixture &f, int i)
{
    return f.named<QLineEdit>(QStringLiteral("Text1(%1)").arg(i))->palette().color(QPalette::Base);
}

// Clicks six pixels in from the radio button's left edge at mid-height, near its indicator, rather
// than at the widget's centre as QTest does by default.
void clickOption(const WindowFixture &f, int i)
{
    auto *option = f.named<QRadioButton>(QStringLiteral("Option1(%1)").arg(i));
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
}

// Clicks the check box the same way; in these tests each click flips the chart between bars and a
// line.
void clickBars(const WindowFixture &f)
{
    auto *box = f.named<QCheckBox>("Check1");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Beacons with the uptime i * 100 and the temperature bytes i (parameter 8 = i - 128).
QByteArray numberedLog(int n)
{
    // Each record is a stamp frame followed by a beacon. The stamp is what later gives the record
    // its axis label and its RX time.
    QByteArray log;
    for (int i = 1; i <= n; ++i) {
        samplegen::BeaconFields b;
        // Row i charts parameter 2 as i * 100, so row 45 reads 4500.
        b.uptime = static_cast<std::uint32_t>(i * 100);
        b.temperatures[0] = static_cast<std::uint8_t>(i);
        // Minutes are i / 60 % 60 and seconds are i % 60, both zero-padded. For example, i = 75
        // gives "2019-02-13 12:01:15" and i = 1 gives "12:00:01".
        log += stampFrame(QStringLiteral("2019-02-13 12:%1:%2")
                              .arg(i / 60 % 60, 2, 10, QChar('0'))
                              .arg(i % 60, 2, 10, QChar('0'))
                              .toLatin1());
        log += beaconKiss(b);
    }
    return log;
}

// A series held in a list, its ranges found by scanning: the yardstick for the store's summary.
class VectorSource : public ui::ChartSource
{
public:
    // Rows are numbered from 1, as in the store. Row r reads values[r - 1].
    explicit VectorSource(QList<double> values = {}, QStringList labels = {})
        : values(std::move(values)), labels(std::move(labels))
    {}
    int count() const override { return int(values.size()); }
    double value(int row) const override { return values.at(row - 1); }
    QString label(int row) const override
    {
        // Rows past the end of the labels list get an empty label, so a source built without
        // labels has an empty label on every row.
        return row <= labels.size() ? labels.at(row - 1) : QString();
    }
    Range range(int first, int last) const override
    {
        // Covers rows first..last inclusive: the iterators run from begin + first - 1 to begin +
        // last. It expects 1 <= first <= last <= count(). For rows 2..4 it scans values[1],
        // values[2] and values[3].
        const auto [lo, hi] =
            std::minmax_element(values.cbegin() + first - 1, values.cbegin() + last);
        return {*lo, *hi};
    }
    // A linear scan that returns the first row in first..last whose value lies in the closed range
    // low..high, or 0 when no row does.
    int find(int first, int last, double low, double high) const override
    {
        for (int r = first; r <= last; ++r)
            if (values.at(r - 1) >= low && values.at(r - 1) <= high)
                return r;
        return 0;
    }

    // Both fields are public so a test can append values and then call redraw, as in the
    // live-reception test.
    QList<double> values;
    QStringList labels;
};

// The bars as the chart drew them before it read the store directly: QCPBars where bars are three
// pixels wide or more; narrower, each pixel column once, from the base to the farthest value in
// it, in the pen's colour. The yardstick for "bars look as they did".
class EarlierBars : public QCPBars
{
public:
    using QCPBars::QCPBars;

protected:
    // Where one key unit spans three pixels or more, QCPBars draws as usual. Narrower than that,
    // every pixel column gets one rectangle from the base to the farthest value of the rows in it.
    void draw(QCPPainter *painter) override
    {
        // Draws nothing without both axes or without data.
        if (!mKeyAxis || !mValueAxis || mDataContainer->isEmpty())
            return;
        // Measures the pixels per key unit. For example, 400 rows over about 600 pixels gives
        // under three, so the column path below is taken.
        if (std::abs(mKeyAxis->coordToPixel(1) - mKeyAxis->coordToPixel(0)) >= 3) {
            QCPBars::draw(painter);
            return;
        }
        QCPBarsDataContainer::const_iterator begin;
        QCPBarsDataContainer::const_iterator end;
        // Only the data in the visible key range is walked.
        getVisibleDataBounds(begin, end);
        const double base = mValueAxis->coordToPixel(mBaseValue);
        // INT_MIN marks "no column yet", so the first flush paints nothing.
        int column = INT_MIN;
        // Top and bottom start at the base pixel so that every column reaches down (or up) to the
        // base, and negative values hang below it.
        double top = base;
        double bottom = base;
        // Paints the current column from floor(top) to ceil(bottom), at least one pixel tall. For
        // example, top 40.3 and bottom 100 give rows 40..100, 61 pixels.
        auto flush = [&] {
            if (column == INT_MIN)
                return;
            const int y0 = int(std::floor(top));
            const int y1 = int(std::ceil(bottom));
            painter->fillRect(QRect(column, y0, 1, std::max(1, y1 - y0 + 1)), mPen.color());
        };
        // The data are in key order, so the rows of one pixel column arrive together and each
        // column is flushed exactly once.
        for (auto it = begin; it != end; ++it) {
            const int x = int(std::floor(mKeyAxis->coordToPixel(it->key)));
            const double y = mValueAxis->coordToPixel(it->value);
            // A new pixel column paints the previous one and starts over from the base.
            if (x != column) {
                flush();
                column = x;
                top = bottom = base;
            }
            // Screen y grows downwards, so the smallest y is the highest point.
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        // The last column is still pending when the loop ends.
        flush();
    }
};

// Counts the pixels that differ between two images. Images of different sizes give -1, which can
// never equal an expected count of 0.
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// A payload whose OBC uptime (parameter 2, 32 bits) is `uptime`.
std::array<std::uint8_t, kBeaconPayloadLength> uptimePayload(std::uint32_t uptime)
{
    // Every other byte of the payload stays zero.
    std::array<std::uint8_t, kBeaconPayloadLength> p{};
    // Writes the uptime little-endian into bytes 26..29. For example, 0x01020304 puts 0x04 in byte
    // 26 and 0x01 in byte 29.
    for (int i = 0; i < 4; ++i)
        p[std::size_t(26 + i)] = std::uint8_t(uptime >> (8 * i));
    return p;
}

// A vertical wheel event of 120 angle-delta units per notch, the size of one standard wheel step.
// In these tests positive notches zoom in and negative ones zoom out.
QWheelEvent wheel(const QPointF &at, int notches)
{
    return QWheelEvent(at, at, QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

// The chart drawn as bars and as a line, for a test's data table.
void barsOrLine()
{
    // Two data rows, so each test that uses this runs once with bars and once with a line.
    QTest::addColumn<bool>("bars");
    QTest::newRow("bars") << true;
    QTest::newRow("line") << false;
}

// A chart of the window's size on its own.
struct LoneChart
{
    // The chart is sized as in the window, 657 by 249. Bars get pen width 1 and a line gets 30,
    // the same widths the window uses (see barsAndLine).
    explicit LoneChart(QList<double> values, bool bars = true) : source(std::move(values))
    {
        chart.resize(657, 249);
        chart.setSource(&source);
        chart.setKind(bars ? ui::TrendChart::Kind::Bars : ui::TrendChart::Kind::Line);
        chart.setPenWidth(bars ? 1 : 30);
        // Nothing is read from the source until this redraw.
        chart.redraw();
    }
    // Renders at the chart's own size, so two images of one LoneChart can be compared pixel for
    // pixel.
    QImage image() { return chart.plot()->toPixmap(657, 249).toImage(); }

    // Declared before the chart, so the source is built first and destroyed after the chart, which
    // holds a pointer to it.
    VectorSource source;
    ui::TrendChart chart;
};

} // namespace

// QTest runs the private slots in declaration order. Each slot named with _data fills the table
// for the slot of the same name.
class TestChart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void frameCaption_data();
    void frameCaption();
    void highlightColours();
    void barsBeforeAnySelection();
    void barsAndLine();
    void chartDataEqualsStore();
    void labelSpacingTable_data();
    void labelSpacingTable();
    void labelsOnTheAxis_data();
    void labelsOnTheAxis();
    void rowLabels_data();
    void rowLabels();
    void beaconsWithoutReceptionTime();
    void selectionAfterEmptyBatchShowsNothing();
    void hoverAndClickABar_data();
    void hoverAndClickABar();
    void denseSeriesDrawEveryColumn_data();
    void denseSeriesDrawEveryColumn();
    void columnsMatchARowByRowCount_data();
    void columnsMatchARowByRowCount();
    void barsOfOneRowPerColumnAsBefore_data();
    void barsOfOneRowPerColumnAsBefore();
    void denseBarsShowTheSpread();
    void wheelZoomsAroundThePointer();
    void zoomKeepsTheMarkedRecord();
    void dragPansWithoutMovingTheNavigator();
    void keysZoomAndPanWithTheFocus_data();
    void keysZoomAndPanWithTheFocus();
    void hoverAndClickAtEveryZoom_data();
    void hoverAndClickAtEveryZoom();
    void appendedRecordsKeepTheZoom();
    void zoomedValueLabelsReadApart();

private:
    // 200 beacons read and shown, OBC uptime (record i holds i * 100) charted.
    bool showUptimeOf200(WindowFixture &f)
    {
        // Parameter 2, OBC uptime, is chosen only after the window is exposed. A false return lets
        // the caller fail with QVERIFY.
        f.open({log("two-hundred.kss", numberedLog(200))});
        f.window->show();
        if (!QTest::qWaitForWindowExposed(f.window.get()))
            return false;
        clickOption(f, 2);
        return true;
    }
    QString log(const QString &name, const QByteArray &bytes)
    {
        // Logs are written into a temporary directory, which QTemporaryDir removes along with the
        // test object.
        const QString path = m_logs.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    QTemporaryDir m_logs;
};

void TestChart::initTestCase()
{
    applyLook();
    // A fixed US English locale keeps formatted numbers, such as the "900" in the value box, as
    // the expectations spell them.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestChart::frameCaption_data()
{
    // The caption is the parameter's name, followed by its unit in parentheses when it has one.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::newRow("0 no unit") << 0 << "OBC Mode";
    QTest::newRow("2 seconds") << 2 << "OBC Uptime (s)";
    QTest::newRow("3 no unit") << 3 << "Gyro Norm";
    QTest::newRow("8 degrees") << 8 << "OBC Temperature (C)";
    QTest::newRow("16 volts") << 16 << "Camera Voltage (V)";
    QTest::newRow("21 milliamperes") << 21 << "EPS Total Sys Curr (mA)";
}

void TestChart::frameCaption()
{
    QFETCH(int, index);
    QFETCH(QString, caption);
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    clickOption(f, index);
    QCOMPARE(f.named<QGroupBox>("Frame1")->title(), caption);
    // Clicking an option also makes that index the chart's selected parameter.
    QCOMPARE(f.window->parameterChart().selectedParameter(), index);
}

void TestChart::highlightColours()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // Before any choice every value box is grey 240. Afterwards the chosen box is pale yellow and
    // all the others are white.
    for (int i = 0; i < kParameterCount; ++i)
        QCOMPARE(boxColour(f, i), QColor(240, 240, 240));
    clickOption(f, 2);
    for (int i = 0; i < kParameterCount; ++i)
        QCOMPARE(boxColour(f, i), i == 2 ? QColor(255, 255, 192) : QColor(255, 255, 255));
    // Choosing another parameter moves the highlight and unchecks the earlier radio button.
    clickOption(f, 17);
    QCOMPARE(boxColour(f, 2), QColor(255, 255, 255));
    QCOMPARE(boxColour(f, 17), QColor(255, 255, 192));
    QVERIFY(!f.named<QRadioButton>("Option1(2)")->isChecked());
}

void TestChart::barsBeforeAnySelection()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // Toggling the chart kind with nothing chosen switches it to a line, but sets no caption or
    // highlight. Parameter 0 stays selected, with no rows because no log is open.
    clickBars(f);
    ui::TrendChart *chart = f.window->parameterChart().chart();
    QCOMPARE(chart->kind(), ui::TrendChart::Kind::Line);
    QCOMPARE(chart->rowCount(), 0); // parameter 0 over no records
    QVERIFY(!chart->labelSpacing().has_value());
    QVERIFY(f.named<QGroupBox>("Frame1")->title().isEmpty());
    for (int i = 0; i < kParameterCount; ++i)
        QCOMPARE(boxColour(f, i), QColor(240, 240, 240));
    QCOMPARE(f.window->parameterChart().selectedParameter(), 0);
}

void TestChart::barsAndLine()
{
    WindowFixture f;
    f.open({log("six.kss", numberedLog(6))});
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    ui::TrendChart *chart = f.window->parameterChart().chart();
    // With a log open, the chart starts as bars of pen width 1, with the line graph hidden.
    QCOMPARE(chart->kind(), ui::TrendChart::Kind::Bars);
    QCOMPARE(chart->penWidth(), 1);
    QVERIFY(chart->bars()->visible() && !chart->line()->visible());
    QCOMPARE(chart->bars()->pen().width(), 1);

    clickBars(f);
    QCOMPARE(chart->kind(), ui::TrendChart::Kind::Line);
    QCOMPARE(chart->penWidth(), 30);
    QVERIFY(!chart->bars()->visible() && chart->line()->visible());
    // Thirty of the chart's units: a clear line, not a thirty-pixel band.
    QCOMPARE(chart->line()->pen().width(), 3);
    // The line shows all six records.
    QCOMPARE(chart->rowCount(), 6);

    clickBars(f);
    QCOMPARE(chart->kind(), ui::TrendChart::Kind::Bars);
    QCOMPARE(chart->bars()->pen().width(), 1);
    // "B" changes the chart only: caption and highlight stay.
    QCOMPARE(f.named<QGroupBox>("Frame1")->title(), QStringLiteral("Gyro Norm"));
    // Both pen widths used by the window map to pixels through penPixels: 1 stays 1 and 30 becomes
    // 3.
    QCOMPARE(ui::TrendChart::penPixels(1), 1);
    QCOMPARE(ui::TrendChart::penPixels(30), 3);
}

void TestChart::chartDataEqualsStore()
{
    WindowFixture f;
    f.open({log("data.kss", numberedLog(45))});
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const RecordStore &store = f.window->session().records;
    ui::TrendChart *chart = f.window->parameterChart().chart();
    // Each parameter is checked twice: through chart->value, and through the bar data container,
    // whose entry r - 1 has key r.
    for (int index : {2, 8, 16, 3}) {
        clickOption(f, index);
        QCOMPARE(chart->rowCount(), store.recordCount());
        auto bars = chart->bars()->data();
        QCOMPARE(bars->size(), store.recordCount());
        for (int r = 1; r <= store.recordCount(); ++r) {
            QCOMPARE(chart->value(r), store.value(r, index));
            QCOMPARE((bars->constBegin() + (r - 1))->key, double(r));
            QCOMPARE((bars->constBegin() + (r - 1))->value, store.value(r, index));
        }
    }
    // And the numbers are the beacons': uptime i * 100, temperature i - 128.
    clickOption(f, 2);
    // Row 45 holds uptime 45 * 100 and temperature byte 45, which is charted as 45 - 128 = -83.
    QCOMPARE(chart->value(45), 4500.0);
    clickOption(f, 8);
    QCOMPARE(chart->value(45), 45.0 - 128);
}

void TestChart::labelSpacingTable_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("every"); // 0: automatic
    // Rows against spacing. Up to 40 rows leave the spacing automatic; 41 labels every row, 60
    // every second row, 1019 every 25th and 1020 every 26th. The order of the rows does not
    // matter.
    const int table[][2] = {{0, 0},     {1, 0},     {40, 0},    {41, 1},       {59, 1},  {60, 2},
                            {100, 2},   {101, 3},   {139, 3},   {140, 4},      {180, 4}, {181, 5},
                            {219, 5},   {220, 6},   {260, 6},   {261, 7},      {299, 7}, {300, 8},
                            {1000, 25}, {1020, 26}, {1019, 25}, {100000, 2500}};
    for (const auto &row : table)
        QTest::addRow("%d rows", row[0]) << row[0] << row[1];
}

void TestChart::labelSpacingTable()
{
    QFETCH(int, rows);
    QFETCH(int, every);
    // value_or(0) turns "automatic" (no value) into the table's 0.
    QCOMPARE(ui::labelSpacing(rows).value_or(0), every);
}

void TestChart::labelsOnTheAxis_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("every"); // 0: automatic
    QTest::addColumn<QList<int>>("firstLabelled");
    QTest::newRow("40: automatic") << 40 << 0 << QList<int>{1, 2, 3};
    QTest::newRow("41: every category") << 41 << 1 << QList<int>{1, 2, 3};
    QTest::newRow("60: every 2nd") << 60 << 2 << QList<int>{1, 3, 5};
    QTest::newRow("101: every 3rd") << 101 << 3 << QList<int>{1, 4, 7};
}

void TestChart::labelsOnTheAxis()
{
    QFETCH(int, records);
    QFETCH(int, every);
    QFETCH(QList<int>, firstLabelled);
    WindowFixture f;
    f.open({log("n.kss", numberedLog(records))});
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    ui::TrendChart *chart = f.window->parameterChart().chart();
    QCOMPARE(chart->rowCount(), records);
    QCOMPARE(chart->labelSpacing().value_or(0), every);
    const QList<int> labelled = chart->labelledRows();
    QCOMPARE(labelled.mid(0, 3), firstLabelled);
    // With an explicit spacing, the labelled rows are 1, 1 + N, ..., which is ceil(records / N)
    // labels. For example, 101 records every 3rd gives rows 1..100, 34 labels.
    if (every > 0)
        QCOMPARE(labelled.size(), (records + every - 1) / every);
    // Two beacons at the same time of day on different days may share a label.
    QCOMPARE(chart->rowLabel(1), QStringLiteral("12:00:01"));
}

void TestChart::rowLabels_data()
{
    QTest::addColumn<QByteArray>("rxTime");
    QTest::addColumn<QString>("label");
    // The label is the reception time from index 11 on, so "received at 8h" keeps " 8h" with its
    // leading space, and 11 characters or fewer leave an empty label.
    QTest::newRow("full") << QByteArray("2019-02-13 12:34:56") << "12:34:56";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("11 characters") << QByteArray("2019-02-13 ") << "";
    QTest::newRow("12 characters") << QByteArray("2019-02-13 1") << "1";
    QTest::newRow("16 characters") << QByteArray("2019-02-13 12:34") << "12:34";
    QTest::newRow("other text") << QByteArray("received at 8h") << " 8h";
}

void TestChart::rowLabels()
{
    QFETCH(QByteArray, rxTime);
    QFETCH(QString, label);
    QCOMPARE(ui::rowLabel(rxTime), label);
}

void TestChart::beaconsWithoutReceptionTime()
{
    // No time stamp before these beacons since the program started: empty labels, kept data.
    samplegen::BeaconFields b;
    // Gyro norm 9 is the value the chart shows for record 2 here, which proves the records were
    // kept.
    b.gyroNorm = 9;
    WindowFixture f;
    // No stamp frame precedes these beacons, so neither record has a reception time.
    f.open({log("nostamp.kss", beaconKiss(b) + beaconKiss(b))});
    ui::TrendChart *chart = f.window->parameterChart().chart();
    QCOMPARE(chart->rowCount(), 2);
    QCOMPARE(chart->rowLabel(1), QString());
    QCOMPARE(chart->value(2), 9.0);
}

void TestChart::selectionAfterEmptyBatchShowsNothing()
{
    WindowFixture f;
    f.open({log("ten.kss", numberedLog(10))});
    // Marks record 7 of the first batch before the second, empty batch is opened.
    f.named<QScrollBar>("HScroll1")->setValue(7);
    // A log holding only a stamp frame yields no records.
    f.open({log("none.kss", stampFrame("2024-01-01 00:00:00"))});
    QCOMPARE(f.window->session().records.recordCount(), 0);
    QVERIFY(f.named<QLineEdit>("Text2")->text().isEmpty());
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // The slots still hold the earlier batch; choosing a parameter shows none of it.
    clickOption(f, 2);
    QVERIFY(f.named<QLineEdit>("Text1(2)")->text().isEmpty());
    QCOMPARE(f.window->parameterChart().chart()->rowCount(), 0);
}

void TestChart::hoverAndClickABar_data()
{
    barsOrLine();
}

void TestChart::hoverAndClickABar()
{
    QFETCH(bool, bars);
    WindowFixture f;
    f.open({log("twelve.kss", numberedLog(12))});
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    clickOption(f, 2);
    if (!bars)
        clickBars(f);
    ui::TrendChart *chart = f.window->parameterChart().chart();
    chart->plot()->replot();

    // Row 9 is one of twelve. Bars are aimed at half the value, inside the bar; a line is aimed at
    // the value point itself.
    const int row = 9;
    const double y = bars ? chart->plot()->yAxis->coordToPixel(chart->value(row) / 2)
                          : chart->plot()->yAxis->coordToPixel(chart->value(row));
    const QPoint at(qRound(chart->plot()->xAxis->coordToPixel(row)), qRound(y));
    QCOMPARE(chart->rowAt(at), row);
    // A point above 1.05 times the largest value, row 12's 1200, lies over no row and gives 0.
    QCOMPARE(
        chart->rowAt(QPoint(at.x(), chart->plot()->yAxis->coordToPixel(chart->value(12) * 1.05))),
        0);
    QCOMPARE(f.window->parameterChart().rowToolTip(row),
             QStringLiteral("Record 9\nRX Time: 2019-02-13 12:00:09\nOBC Uptime: 900 s"));

    // Hovering shows the record's tooltip; anywhere else, the chart's own.
    QHelpEvent help(QEvent::ToolTip, at, chart->mapToGlobal(at));
    QCoreApplication::sendEvent(chart, &help);
    // QTRY_VERIFY polls until the tooltip appears or the timeout passes.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), f.window->parameterChart().rowToolTip(row));
    // The record's text goes to QToolTip only; the widget's own tooltip property keeps its text.
    QCOMPARE(chart->toolTip(), QStringLiteral("graphical value"));
    QToolTip::hideText();

    // A click moves the navigator there, as a navigator move.
    QTest::mouseClick(chart, Qt::LeftButton, {}, at);
    // The navigator, the record counter and the value box all follow the click to row 9.
    QCOMPARE(f.named<QScrollBar>("HScroll1")->value(), row);
    QCOMPARE(f.named<QLineEdit>("Text2")->text(), QStringLiteral("#9 / 12"));
    QCOMPARE(f.named<QLineEdit>("Text1(2)")->text(), QStringLiteral("900"));
    // The chart itself is untouched.
    QCOMPARE(f.window->parameterChart().selectedParameter(), 2);
    QCOMPARE(f.named<QGroupBox>("Frame1")->title(), QStringLiteral("OBC Uptime (s)"));
}

void TestChart::denseSeriesDrawEveryColumn_data()
{
    barsOrLine();
}

void TestChart::denseSeriesDrawEveryColumn()
{
    // Far more records than pixels: one spike among zeros must still show.
    QFETCH(bool, bars);
    // Only row 15000 is 100; every other row of the 30000 is 0.
    QList<double> values(30000, 0.0);
    values[15000 - 1] = 100;
    LoneChart lone(values, bars);
    ui::TrendChart &chart = lone.chart;
    const QImage image = lone.image();
    // yHigh at 90 lies inside the spike. yOther at 50 would lie inside the spike's bar, but off a
    // line that rises to 100.
    const int x = qRound(chart.plot()->xAxis->coordToPixel(15000));
    const int yHigh = qRound(chart.plot()->yAxis->coordToPixel(90));
    const int yOther = qRound(chart.plot()->yAxis->coordToPixel(50));
    // A spike among zeros is a column whose rows do not all reach it: bars draw it in the
    // lighter tint of the spread, a line in its own colour.
    const QColor series = bars ? ui::TrendChart::spreadColor() : chart.line()->pen().color();
    auto isSeries = [&](int px, int py) { return QColor(image.pixel(px, py)) == series; };
    // One pixel either side is allowed for rounding the key to a column.
    QVERIFY(isSeries(x, yHigh) || isSeries(x - 1, yHigh) || isSeries(x + 1, yHigh));
    // Forty pixels away only zeros fall in the column, so nothing should be drawn at 50.
    QVERIFY(!isSeries(x - 40, yOther));
    QVERIFY(!isSeries(x + 40, yOther));
    if (bars)
        QCOMPARE(chart.rowAt(QPointF(x, yOther)), 15000);
}

void TestChart::columnsMatchARowByRowCount_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("from"); // the view, as shares of the rows
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("pattern"); // 0 random, 1 rising, 2 constant, 3 spikes
    // 7 row counts by 5 widths by 4 patterns gives 140 whole-view rows. The 80 counts of 600 rows
    // or more add a 1 % view from 30 %, giving 220 rows in all. For example, 600 rows give a view
    // of rows 180.5..186.5.
    const int rowCounts[] = {1, 5, 599, 600, 601, 5000, 70000};
    const int widths[] = {1, 7, 100, 601, 657};
    for (int rows : rowCounts)
        for (int width : widths)
            for (int pattern = 0; pattern < 4; ++pattern) {
                QTest::addRow("%d rows, %d px, all, pattern %d", rows, width, pattern)
                    << rows << width << 0.0 << 1.0 << pattern;
                if (rows >= 600)
                    QTest::addRow("%d rows, %d px, 1 %% from 30 %%, pattern %d", rows, width,
                                  pattern)
                        << rows << width << 0.3 << 0.31 << pattern;
            }
}

void TestChart::columnsMatchARowByRowCount()
{
    QFETCH(int, rows);
    QFETCH(int, width);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, pattern);
    RecordStore store;
    // The seed depends only on rows and width, so every data row repeats the same values from run
    // to run.
    QRandomGenerator random(quint32(rows * 31 + width));
    for (int r = 1; r <= rows; ++r) {
        // Pattern 0 is random 32-bit values, 1 is 3r, 2 is a constant 77, and 3 is 100000 on rows
        // where r % 997 == 5 and 10 elsewhere.
        const std::uint32_t v = pattern == 0   ? random.generate()
                                : pattern == 1 ? std::uint32_t(r * 3)
                                : pattern == 2 ? 77u
                                               : (r % 997 == 5 ? 100000u : 10u);
        store.append(uptimePayload(v).data(), {});
    }
    // The series reads parameter 2 straight from the store.
    const ui::RecordSeries series(store, 2);
    // Row r is centred on key r, so the whole view is 0.5..rows + 0.5.
    const double lower = 0.5 + rows * from;
    const double upper = 0.5 + rows * to;
    const ui::KeyMapping map{lower, upper, 40, double(width)};
    // The rows the view touches, clamped to 1..rows. For example, lower 180.5 and upper 186.5 give
    // rows 180..187.
    const int first = std::max(1, int(std::floor(lower)));
    const int last = std::min(rows, int(std::ceil(upper)));

    // Row by row: each row into the column its pixel falls in.
    QList<ui::ChartColumn> expected;
    // The reference: consecutive rows whose key floors to the same pixel merge into one column. A
    // column records its first and last rows, its low and high values, and the value of its last
    // row.
    for (int r = first; r <= last; ++r) {
        const int x = int(std::floor(map.pixel(r)));
        const double v = store.value(r, 2);
        if (expected.isEmpty() || expected.back().x != x) {
            // A new column starts with row r as both its first and its last, and v in every value
            // field.
            expected.append(ui::ChartColumn{x, r, r, v, v, v, v});
            continue;
        }
        ui::ChartColumn &c = expected.back();
        c.last = r;
        c.low = std::min(c.low, v);
        c.high = std::max(c.high, v);
        c.lastValue = v;
    }
    // chartColumns must give exactly this list, compared field by field with ==.
    const QList<ui::ChartColumn> columns = ui::chartColumns(series, first, last, map);
    QCOMPARE(columns.size(), expected.size());
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // On a mismatch the message shows the expected x, then the rows and range from
        // chartColumns, then the rows and range built row by row.
        if (!(columns[i] == expected[i]))
            QFAIL(qPrintable(
                QStringLiteral("column %1 (x %2): rows %3..%4 %5..%6, row by row %7..%8 %9..%10")
                    .arg(i)
                    .arg(expected[i].x)
                    .arg(columns[i].first)
                    .arg(columns[i].last)
                    .arg(columns[i].low)
                    .arg(columns[i].high)
                    .arg(expected[i].first)
                    .arg(expected[i].last)
                    .arg(expected[i].low)
                    .arg(expected[i].high)));
    }
}

void TestChart::barsOfOneRowPerColumnAsBefore_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("40 rows, wide bars") << 40;
    QTest::newRow("150 rows, bars of 3 pixels or more") << 150;
    QTest::newRow("250 rows, columns of 2 pixels") << 250;
    QTest::newRow("400 rows, a column each") << 400;
}

void TestChart::barsOfOneRowPerColumnAsBefore()
{
    // Where every row has a pixel column of its own, the chart draws pixel for pixel what it drew
    // before it read the store directly: negative, zero and positive values alike.
    QFETCH(int, rows);
    QRandomGenerator random{quint32(rows)};
    QList<double> values;
    // random.bounded(200) - 60 gives whole values from -60 to 139, so bars reach both above and
    // below the base.
    for (int r = 0; r < rows; ++r)
        values << double(int(random.bounded(200)) - 60);
    // Row 4 is forced to 0 so that a zero-height bar is always among the rows.
    values[3] = 0;
    LoneChart lone(values);
    ui::TrendChart &chart = lone.chart;
    // Every row has at least one pixel column of its own, which is the case this test is about.
    QVERIFY(chart.pixelsPerCategory() >= 1);
    const QImage now = lone.image();

    // The same axes, the earlier bars in place of today's.
    for (QCPLayerable *l : chart.plot()->layer(QStringLiteral("main"))->children())
        if (!dynamic_cast<QCPLayoutElement *>(l)) // the plot's frame stays
            l->setVisible(false);
    auto *earlier = new EarlierBars(chart.plot()->xAxis, chart.plot()->yAxis);
    // An absolute pixel width with the chart's own pen and brush, base 0 and no antialiasing, so
    // any difference comes from the drawing alone.
    earlier->setWidthType(QCPBars::wtAbsolute);
    earlier->setWidth(chart.bars()->width());
    earlier->setBaseValue(0);
    earlier->setAntialiased(false);
    earlier->setPen(chart.bars()->pen());
    earlier->setBrush(chart.bars()->brush());
    QVector<double> keys;
    for (int r = 1; r <= rows; ++r)
        keys << r;
    // true declares the keys already sorted, which they are: 1..rows.
    earlier->setData(keys, QVector<double>(values.begin(), values.end()), true);
    const QImage before = lone.image();
    // Both images come from the same plot at the same size. Any pixel that differs, or a size
    // mismatch (-1), fails the test.
    QCOMPARE(differingPixels(now, before), 0);
}

void TestChart::denseBarsShowTheSpread()
{
    // Rows alternating 10 and 100, many to a column: every bar of a column covers 0..10, only
    // some reach on to 100. A constant stretch has no spread.
    QList<double> values;
    for (int r = 0; r < 20000; ++r)
        values << (r < 10000 ? (r % 2 ? 100.0 : 10.0) : 60.0);
    LoneChart lone(values);
    ui::TrendChart &chart = lone.chart;
    const QImage image = lone.image();
    // The pixel at the column that holds the row and the height of the value.
    auto colourAt = [&](int row, double value) {
        return QColor(image.pixel(int(std::floor(chart.plot()->xAxis->coordToPixel(row))),
                                  qRound(chart.plot()->yAxis->coordToPixel(value))));
    };
    const QColor series = chart.bars()->pen().color();
    // At row 5000, up to 10 is covered by every row and so takes the pen colour. Between 10 and
    // 100 only some rows reach, which shows the spread colour.
    QCOMPARE(colourAt(5000, 5), series);
    QCOMPARE(colourAt(5000, 50), ui::TrendChart::spreadColor());
    QCOMPARE(colourAt(5000, 95), ui::TrendChart::spreadColor());
    // At row 15000 the column is constant at 60, so up to 60 is pen colour and 80 shows no spread.
    QCOMPARE(colourAt(15000, 30), series);
    QCOMPARE(colourAt(15000, 55), series);
    QVERIFY(colourAt(15000, 80) != ui::TrendChart::spreadColor());
}

void TestChart::wheelZoomsAroundThePointer()
{
    WindowFixture f;
    QVERIFY(showUptimeOf200(f));
    ui::TrendChart *chart = f.window->parameterChart().chart();
    chart->plot()->replot();
    QVERIFY(!chart->isZoomed());
    // 200 rows fall in 181..219 of the spacing table, which gives every 5th row.
    QCOMPARE(chart->labelSpacing().value_or(0), 5);

    // Key 60.2 at mid-height of the axis rect, so the point lies between row centres.
    const QPointF at(chart->plot()->xAxis->coordToPixel(60.2),
                     chart->plot()->axisRect()->rect().center().y());
    const double keyBefore = chart->plot()->xAxis->pixelToCoord(at.x());
    QWheelEvent in = wheel(at, 6);
    QCoreApplication::sendEvent(chart, &in);
    QVERIFY(chart->isZoomed());
    // The key under the pointer stays; 0.8^6 of the rows are in view.
    QVERIFY(std::abs(chart->plot()->xAxis->pixelToCoord(at.x()) - keyBefore) < 1e-6);
    // Six notches in leave 200 * 0.8^6, about 52.43 rows in view.
    QVERIFY(std::abs((chart->viewUpper() - chart->viewLower()) - 200 * std::pow(0.8, 6)) < 1e-6);
    // Labels by the rule, for the rows in view, on rows 1, 1 + N, ...; the value axis fits them.
    const int inView = chart->lastRowInView() - chart->firstRowInView() + 1;
    QCOMPARE(chart->labelSpacing(), ui::labelSpacing(inView));
    for (int row : chart->labelledRows()) {
        QVERIFY(row >= chart->firstRowInView() && row <= chart->lastRowInView());
        // value_or(1) keeps the modulus defined when the spacing is automatic.
        QCOMPARE((row - 1) % chart->labelSpacing().value_or(1), 0);
    }
    // The value axis fits the rows in view: row r holds r * 100, so its top reaches the last row's
    // value yet stays below 200 rows' 20000.
    QVERIFY(chart->plot()->yAxis->range().upper >= chart->lastRowInView() * 100);
    QVERIFY(chart->plot()->yAxis->range().upper < 200 * 100);

    // Closer still: never fewer than three rows in view. Out again past everything: all rows.
    QWheelEvent closer = wheel(at, 40);
    QCoreApplication::sendEvent(chart, &closer);
    QCOMPARE(chart->viewUpper() - chart->viewLower(), double(ui::TrendChart::kMinimumRowsInView));
    // Sixty notches out overshoot, and the view clamps back to every row, 0.5..200.5.
    QWheelEvent out = wheel(at, -60);
    QCoreApplication::sendEvent(chart, &out);
    QVERIFY(!chart->isZoomed());
    QCOMPARE(chart->firstRowInView(), 1);
    QCOMPARE(chart->lastRowInView(), 200);
    QCOMPARE(chart->labelSpacing().value_or(0), 5);
}

void TestChart::zoomKeepsTheMarkedRecord()
{
    WindowFixture f;
    QVERIFY(showUptimeOf200(f));
    ui::TrendChart *chart = f.window->parameterChart().chart();
    auto *navigator = f.named<QScrollBar>("HScroll1");
    // The mark starts on record 1, where the navigator starts.
    QCOMPARE(chart->markedRow(), 1);
    // A view of rows 101..120, a span of 20.
    chart->setView(100.5, 120.5);
    const double span = chart->viewUpper() - chart->viewLower();

    // Stepping through the rows in view leaves the view; stepping on past its edge takes the
    // view along, a row at a time, with the zoom kept.
    navigator->setValue(110);
    QCOMPARE(chart->markedRow(), 110);
    QCOMPARE(chart->viewLower(), 100.5);
    // Moving one row at a time past 120 shifts the view by one row per step, ending at
    // 105.5..125.5.
    for (int p = 111; p <= 125; ++p)
        navigator->setValue(p);
    QCOMPARE(chart->markedRow(), 125);
    QCOMPARE(chart->viewUpper(), 125.5);
    QCOMPARE(chart->viewUpper() - chart->viewLower(), span);
    QVERIFY(chart->isZoomed());
    // A jump back before the view: the row comes in at the left edge.
    navigator->setValue(40);
    QCOMPARE(chart->viewLower(), 39.5);
    QCOMPARE(chart->viewUpper() - chart->viewLower(), span);

    // The mark is drawn at the row, over its bar.
    chart->plot()->replot();
    const QImage image = chart->plot()->toPixmap().toImage();
    const int x = int(std::floor(chart->plot()->xAxis->coordToPixel(40)));
    // Half of row 40's value, 4000 / 2 = 2000, lies inside its bar.
    const int y = qRound(chart->plot()->yAxis->coordToPixel(40 * 100 / 2));
    QCOMPARE(QColor(image.pixel(x, y)), ui::TrendChart::markerColor());
    // Three pixels to the right is already off the mark.
    QVERIFY(QColor(image.pixel(x + 3, y)) != ui::TrendChart::markerColor());

    // A new parameter keeps the zoom; a double click shows every record again.
    clickOption(f, 8);
    QVERIFY(chart->isZoomed());
    QCOMPARE(chart->viewLower(), 39.5);
    // A double click inside the axis rect resets the zoom.
    QTest::mouseDClick(chart, Qt::LeftButton, {}, chart->plot()->axisRect()->rect().center());
    QVERIFY(!chart->isZoomed());
    QCOMPARE(chart->lastRowInView(), 200);
}

void TestChart::dragPansWithoutMovingTheNavigator()
{
    WindowFixture f;
    QVERIFY(showUptimeOf200(f));
    ui::TrendChart *chart = f.window->parameterChart().chart();
    chart->setView(100.5, 120.5);
    chart->plot()->replot();
    // Keys per pixel: 20 keys of view across the axis rect's width.
    const double perPixel = 20.0 / chart->plot()->axisRect()->width();
    const QPoint from = chart->plot()->axisRect()->rect().center();
    const QPoint to = from - QPoint(100, 0);
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    // Built by hand so that the move carries the held left button in its buttons state.
    QMouseEvent move(QEvent::MouseMove, to, chart->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(chart, &move);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
    // Dragged left by 100 pixels: later rows come into view.
    QVERIFY(std::abs(chart->viewLower() - (100.5 + 100 * perPixel)) < 1e-9);
    QCOMPARE(f.named<QScrollBar>("HScroll1")->value(), 1);
    // Not past the last row.
    chart->panBy(1e6);
    QCOMPARE(chart->viewUpper(), 200.5);
}

void TestChart::keysZoomAndPanWithTheFocus_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<double>("lower"); // of the view after the key, from 100.5..120.5
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("beacon"); // the navigator after the key, from 110

    // In and out around the beacon shown, which keeps its place; a tenth of the view per arrow.
    const int none = Qt::NoModifier;
    const int pad = Qt::KeypadModifier;
    // + scales the span by 0.8 around row 110: 110 - 9.5 * 0.8 = 102.4 and 110 + 10.5 * 0.8 =
    // 118.4. - divides by 0.8 instead, giving 98.125..123.125.
    QTest::newRow("+") << int(Qt::Key_Plus) << none << 102.4 << 118.4 << 110;
    QTest::newRow("= (+ without Shift)") << int(Qt::Key_Equal) << none << 102.4 << 118.4 << 110;
    QTest::newRow("keypad +") << int(Qt::Key_Plus) << pad << 102.4 << 118.4 << 110;
    QTest::newRow("-") << int(Qt::Key_Minus) << none << 98.125 << 123.125 << 110;
    QTest::newRow("keypad -") << int(Qt::Key_Minus) << pad << 98.125 << 123.125 << 110;
    QTest::newRow("0: every beacon") << int(Qt::Key_0) << none << 0.5 << 200.5 << 110;
    // A tenth of the 20-key span is 2 keys per arrow.
    QTest::newRow("Left") << int(Qt::Key_Left) << none << 98.5 << 118.5 << 110;
    QTest::newRow("Right") << int(Qt::Key_Right) << none << 102.5 << 122.5 << 110;
    // The window's other keys still step the beacons; the view follows the beacon shown.
    QTest::newRow("Home") << int(Qt::Key_Home) << none << 0.5 << 20.5 << 1;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << none << 100.5 << 120.5 << 120;
}

void TestChart::keysZoomAndPanWithTheFocus()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(int, beacon);
    WindowFixture f;
    QVERIFY(showUptimeOf200(f));
    // The window must be active for key clicks to reach the focused chart.
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    ui::TrendChart *chart = f.window->parameterChart().chart();
    auto *navigator = f.named<QScrollBar>("HScroll1");
    // Reached by Tab, not by a click: a click on a bar leaves the arrows to the beacons.
    QCOMPARE(chart->focusPolicy(), Qt::TabFocus);
    chart->setView(100.5, 120.5);
    navigator->setValue(110);
    chart->plot()->replot();
    // Focus is given the way Tab would give it, the only way the focus policy allows.
    chart->setFocus(Qt::TabFocusReason);
    QVERIFY(chart->hasFocus());

    QTest::keyClick(chart, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY2(std::abs(chart->viewLower() - lower) < 1e-6,
             qPrintable(QString::number(chart->viewLower())));
    QVERIFY2(std::abs(chart->viewUpper() - upper) < 1e-6,
             qPrintable(QString::number(chart->viewUpper())));
    QCOMPARE(navigator->value(), beacon);
    // The view counts as zoomed exactly when it shows fewer than all 200 rows.
    QCOMPARE(chart->isZoomed(), upper - lower < 200);
}

void TestChart::hoverAndClickAtEveryZoom_data()
{
    barsOrLine();
}

void TestChart::hoverAndClickAtEveryZoom()
{
    // 30,000 rows between 1 and 3, a spike of 100 at row 15,000: found under the pointer with
    // every row in view, and with a handful of them.
    QFETCH(bool, bars);
    QList<double> values;
    for (int r = 1; r <= 30000; ++r)
        values << double(1 + r % 3);
    values[15000 - 1] = 100;
    LoneChart lone(values, bars);
    ui::TrendChart &chart = lone.chart;
    QSignalSpy clicked(&chart, &ui::TrendChart::rowClicked);
    for (const auto &[lower, upper] :
         {std::pair{0.5, 30000.5}, std::pair{14990.5, 15010.5}, std::pair{14998.5, 15001.5}}) {
        chart.setView(lower, upper);
        chart.plot()->replot();
        const QPoint at(int(std::floor(chart.plot()->xAxis->coordToPixel(15000))),
                        qRound(chart.plot()->yAxis->coordToPixel(bars ? 90 : 100)));
        QCOMPARE(chart.rowAt(at), 15000);
        // At 50, bars still hit row 15000's bar, while a line has nothing there.
        QCOMPARE(chart.rowAt(QPoint(at.x(), qRound(chart.plot()->yAxis->coordToPixel(50)))),
                 bars ? 15000 : 0);
        // The spy is cleared for each view, so exactly one rowClicked, carrying row 15000, is
        // expected per click.
        clicked.clear();
        QTest::mouseClick(&chart, Qt::LeftButton, {}, at);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.at(0).at(0).toInt(), 15000);
    }
}

void TestChart::appendedRecordsKeepTheZoom()
{
    // Records arriving (live reception): a zoomed view stays where the user put it, a view of
    // every record grows with them.
    LoneChart lone(QList<double>(500, 5.0));
    ui::TrendChart &chart = lone.chart;
    // A zoomed view with a mark inside it.
    chart.setView(100.5, 150.5);
    chart.setMarkedRow(120);
    // 300 more rows arrive, and redraw picks them up from the source.
    lone.source.values.append(QList<double>(300, 7.0));
    chart.redraw();
    QCOMPARE(chart.rowCount(), 800);
    QCOMPARE(chart.viewLower(), 100.5);
    QCOMPARE(chart.viewUpper(), 150.5);
    QCOMPARE(chart.markedRow(), 120);
    // Back to every row, the view then grows to take in the next 200 rows.
    chart.showAll();
    lone.source.values.append(QList<double>(200, 9.0));
    chart.redraw();
    QCOMPARE(chart.lastRowInView(), 1000);
    QVERIFY(!chart.isZoomed());
}

void TestChart::zoomedValueLabelsReadApart()
{
    // UNIX times a minute apart, a few in view: the value axis's labels must not all read
    // "2.90866e+09".
    QList<double> values;
    // Values about 2.9e9, 60 apart. The ten rows in view differ by 540 at most.
    for (int r = 0; r < 1000; ++r)
        values << 2908662500.0 + 60 * r;
    LoneChart lone(values, false);
    lone.chart.setView(500.5, 510.5);
    lone.chart.plot()->replot();
    // The tick labels after the replot for the narrow view.
    const QVector<QString> labels = lone.chart.plot()->yAxis->tickVectorLabels();
    QVERIFY(labels.size() >= 3);
    // The set is as large as the list, so no two tick labels read the same.
    QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
}

// QTEST_MAIN creates the application object and runs every slot of TestChart.
QTEST_MAIN(TestChart)
#include "tst_chart.moc"
