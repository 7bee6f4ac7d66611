// SPDX-License-Identifier: GPL-3.0-or-later

// Parameter selection and the trend chart.

#include "UiTestSupport.h"

#include "decode/BeaconFormat.h"
#include "ui/ChartRows.h"
#include "ui/Navigator.h"
#include "ui/ParameterChart.h"
#include "ui/TrendChart.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

using namespace torven;
using namespace torven::testing;

Q_DECLARE_METATYPE(std::optional<int>)

namespace {

QColor boxColour(const WindowFixture &f, int i)
{
    return f.named<QLineEdit>(QStringLiteral("Text1(%1)").arg(i))->palette().color(QPalette::Base);
}

void clickOption(const WindowFixture &f, int i)
{
    auto *option = f.named<QRadioButton>(QStringLiteral("Option1(%1)").arg(i));
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
}

void clickBars(const WindowFixture &f)
{
    auto *box = f.named<QCheckBox>("Check1");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Beacons with the uptime i * 100 and the temperature bytes i (parameter 8 = i - 128).
QByteArray numberedLog(int n)
{
    QByteArray log;
    for (int i = 1; i <= n; ++i) {
        samplegen::BeaconFields b;
        b.uptime = static_cast<std::uint32_t>(i * 100);
        b.temperatures[0] = static_cast<std::uint8_t>(i);
        log += stampFrame(QStringLiteral("2019-02-13 12:%1:%2")
                              .arg(i / 60 % 60, 2, 10, QChar('0'))
                              .arg(i % 60, 2, 10, QChar('0'))
                              .toLatin1());
        log += beaconKiss(b);
    }
    return log;
}

} // namespace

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
    void selectionBeyondRecordCountShowsSlot();
    void hoverAndClickABar_data();
    void hoverAndClickABar();
    void denseSeriesDrawEveryColumn_data();
    void denseSeriesDrawEveryColumn();

private:
    QString log(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_logs.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    QTemporaryDir m_logs;
};

void TestChart::initTestCase()
{
    applyLook();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestChart::frameCaption_data()
{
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
    QCOMPARE(f.window->parameterChart().selectedParameter(), index);
}

void TestChart::highlightColours()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    for (int i = 0; i < kParameterCount; ++i)
        QCOMPARE(boxColour(f, i), QColor(240, 240, 240));
    clickOption(f, 2);
    for (int i = 0; i < kParameterCount; ++i)
        QCOMPARE(boxColour(f, i), i == 2 ? QColor(255, 255, 192) : QColor(255, 255, 255));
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
    QCOMPARE(chart->rowCount(), 6);

    clickBars(f);
    QCOMPARE(chart->kind(), ui::TrendChart::Kind::Bars);
    QCOMPARE(chart->bars()->pen().width(), 1);
    // "B" changes the chart only: caption and highlight stay.
    QCOMPARE(f.named<QGroupBox>("Frame1")->title(), QStringLiteral("Gyro Norm"));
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
    QCOMPARE(chart->value(45), 4500.0);
    clickOption(f, 8);
    QCOMPARE(chart->value(45), 45.0 - 128);
}

void TestChart::labelSpacingTable_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("every"); // 0: automatic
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
    if (every > 0)
        QCOMPARE(labelled.size(), (records + every - 1) / every);
    // Two beacons at the same time of day on different days may share a label.
    QCOMPARE(chart->rowLabel(1), QStringLiteral("12:00:01"));
}

void TestChart::rowLabels_data()
{
    QTest::addColumn<QByteArray>("rxTime");
    QTest::addColumn<QString>("label");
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
    b.gyroNorm = 9;
    WindowFixture f;
    f.open({log("nostamp.kss", beaconKiss(b) + beaconKiss(b))});
    ui::TrendChart *chart = f.window->parameterChart().chart();
    QCOMPARE(chart->rowCount(), 2);
    QCOMPARE(chart->rowLabel(1), QString());
    QCOMPARE(chart->value(2), 9.0);
}

void TestChart::selectionBeyondRecordCountShowsSlot()
{
    WindowFixture f;
    f.open({log("ten.kss", numberedLog(10))});
    f.named<QScrollBar>("HScroll1")->setValue(7);
    f.open({log("none.kss", stampFrame("2024-01-01 00:00:00"))});
    QCOMPARE(f.window->session().records.recordCount(), 0);
    QCOMPARE(f.named<QLineEdit>("Text2")->text(), QStringLiteral("#7 / 10"));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // The navigator stands beyond the record count: the view shows that slot's old record.
    const int position = f.named<QScrollBar>("HScroll1")->value();
    clickOption(f, 2);
    QCOMPARE(f.named<QLineEdit>("Text1(2)")->text(), QString::number(position * 100));
    QCOMPARE(f.window->parameterChart().chart()->rowCount(), 0);
}

void TestChart::hoverAndClickABar_data()
{
    QTest::addColumn<bool>("bars");
    QTest::newRow("bars") << true;
    QTest::newRow("line") << false;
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
    chart->replot();

    const int row = 9;
    const double y = bars ? chart->yAxis->coordToPixel(chart->value(row) / 2)
                          : chart->yAxis->coordToPixel(chart->value(row));
    const QPoint at(qRound(chart->xAxis->coordToPixel(row)), qRound(y));
    QCOMPARE(chart->rowAt(at), row);
    QCOMPARE(chart->rowAt(QPoint(at.x(), chart->yAxis->coordToPixel(chart->value(12) * 1.05))), 0);
    QCOMPARE(f.window->parameterChart().rowToolTip(row),
             QStringLiteral("Record 9\nRX Time: 2019-02-13 12:00:09\nOBC Uptime: 900 s"));

    // Hovering shows the record's tooltip; anywhere else, the chart's own.
    QHelpEvent help(QEvent::ToolTip, at, chart->mapToGlobal(at));
    QCoreApplication::sendEvent(chart, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), f.window->parameterChart().rowToolTip(row));
    QCOMPARE(chart->toolTip(), QStringLiteral("graphical value"));
    QToolTip::hideText();

    // A click moves the navigator there, as a navigator move.
    QTest::mouseClick(chart, Qt::LeftButton, {}, at);
    QCOMPARE(f.named<QScrollBar>("HScroll1")->value(), row);
    QCOMPARE(f.named<QLineEdit>("Text2")->text(), QStringLiteral("#9 / 12"));
    QCOMPARE(f.named<QLineEdit>("Text1(2)")->text(), QStringLiteral("900"));
    // The chart itself is untouched.
    QCOMPARE(f.window->parameterChart().selectedParameter(), 2);
    QCOMPARE(f.named<QGroupBox>("Frame1")->title(), QStringLiteral("OBC Uptime (s)"));
}

void TestChart::denseSeriesDrawEveryColumn_data()
{
    QTest::addColumn<bool>("bars");
    QTest::newRow("bars") << true;
    QTest::newRow("line") << false;
}

void TestChart::denseSeriesDrawEveryColumn()
{
    // Far more records than pixels: one spike among zeros must still show.
    QFETCH(bool, bars);
    ui::TrendChart chart;
    chart.resize(657, 249);
    chart.setKind(bars ? ui::TrendChart::Kind::Bars : ui::TrendChart::Kind::Line);
    chart.setPenWidth(bars ? 1 : 30);
    QList<double> values(30000, 0.0);
    values[15000 - 1] = 100;
    chart.setRows(values, QStringList(30000));
    chart.setLabelSpacing(ui::labelSpacing(30000));
    chart.redraw();
    const QImage image = chart.toPixmap(657, 249).toImage();
    const int x = qRound(chart.xAxis->coordToPixel(15000));
    const int yHigh = qRound(chart.yAxis->coordToPixel(90));
    const int yOther = qRound(chart.yAxis->coordToPixel(50));
    const QColor series = bars ? chart.bars()->pen().color() : chart.line()->pen().color();
    auto isSeries = [&](int px, int py) { return QColor(image.pixel(px, py)) == series; };
    QVERIFY(isSeries(x, yHigh) || isSeries(x - 1, yHigh) || isSeries(x + 1, yHigh));
    QVERIFY(!isSeries(x - 40, yOther));
    QVERIFY(!isSeries(x + 40, yOther));
    if (bars)
        QCOMPARE(chart.rowAt(QPointF(x, yOther)), 15000);
}

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
