// SPDX-License-Identifier: GPL-3.0-or-later

// The chart's record axis without a widget: zoom around a point, the ends and the narrowest view,
// panning, following the marked row, and where the labels go.

#include "ui/ChartViewport.h"

#include <cmath>
#include <limits>

#include <QTest>

using namespace torven::ui;

namespace {

// `rows` rows, showing lower..upper (upper 0: every row).
ChartViewport viewport(int rows, double lower = 0, double upper = 0)
{
    // Starts from a freshly constructed view before any rows are set; the steps below give it its
    // rows and then its range.
    ChartViewport view;
    view.setRows(rows);
    // setRows alone leaves the view as it was (rowsChanging checks this), so this clamp is what
    // makes the new view cover every row, 0.5..rows+0.5.
    view.clamp();
    // A view is set only when upper is positive, so upper 0 keeps the view of every row from the
    // clamp above.
    if (upper > 0)
        view.setView(lower, upper);
    return view;
}

} // namespace

class TestChartViewport : public QObject
{
    Q_OBJECT

private slots:
    void zoomAroundAKey_data();
    void zoomAroundAKey();
    void pan_data();
    void pan();
    void followTheMarkedRow_data();
    void followTheMarkedRow();
    void rowsInView();
    void rowsChanging();
    void labels_data();
    void labels();
};

void TestChartViewport::zoomAroundAKey_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("lower"); // the view before; upper 0: every row
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("key");
    QTest::addColumn<double>("factor");
    QTest::addColumn<bool>("done");
    QTest::addColumn<double>("newLower");
    QTest::addColumn<double>("newUpper");
    QTest::addColumn<bool>("zoomed");

    // Gives the NaN factor row below a value that compares unequal to everything, including
    // itself.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Every row of 200 is 0.5..200.5, so key 100.5 has 100 on each side; halved, that is 50 on
    // each side: 50.5..150.5.
    QTest::newRow("in around the middle")
        << 200 << 0.0 << 0.0 << 100.5 << 0.5 << true << 50.5 << 150.5 << true;
    // Key 10.5 has 10 rows to its left and 190 to its right; halved to 5 and 95, this gives
    // 5.5..105.5, so the key keeps its place in the view.
    QTest::newRow("in around a key near the start")
        << 200 << 0.0 << 0.0 << 10.5 << 0.5 << true << 5.5 << 105.5 << true;
    // Key 300 is first taken as 120.5, the upper edge; the 20 rows to its left halve to 10, giving
    // 110.5..120.5.
    QTest::newRow("a key right of the view is taken at its edge")
        << 200 << 100.5 << 120.5 << 300.0 << 0.5 << true << 110.5 << 120.5 << true;
    // Doubling around 10.5 gives -9.5..30.5; the 40-row width is kept and the view shifts right to
    // start at 0.5.
    QTest::newRow("out, stopped by the first row")
        << 200 << 0.5 << 20.5 << 10.5 << 2.0 << true << 0.5 << 40.5 << true;
    // Doubling around 190.5 gives 170.5..210.5, which shifts left by 10 so that it ends at 200.5.
    QTest::newRow("out, stopped by the last row")
        << 200 << 180.5 << 200.5 << 190.5 << 2.0 << true << 160.5 << 200.5 << true;
    // 20 times a 20-row width is 400 rows, more than the 200 there are, so the view becomes every
    // row and isZoomed is false, though the call still reports done.
    QTest::newRow("out past every row: all, not zoomed")
        << 200 << 100.5 << 120.5 << 110.5 << 20.0 << true << 0.5 << 200.5 << false;
    // Scaling by 0.01 around 110.5 would give 110.4..110.6, only 0.2 wide; the lower edge is kept
    // and the view is widened to the three-row minimum, 110.4..113.4.
    QTest::newRow("in as far as three rows")
        << 200 << 100.5 << 120.5 << 110.5 << 0.01 << true << 110.4 << 113.4 << true;
    // Three rows are the narrowest view, but only two exist, so the view stays at every row,
    // 0.5..2.5, and is not zoomed.
    QTest::newRow("two rows: always both")
        << 2 << 0.0 << 0.0 << 1.0 << 0.1 << true << 0.5 << 2.5 << false;
    // With no rows nothing is done and the view reads 0.5..1.5.
    QTest::newRow("no rows") << 0 << 0.0 << 0.0 << 1.0 << 0.5 << false << 0.5 << 1.5 << false;
    // A factor of 0 is refused and the view is left at every row.
    QTest::newRow("factor 0") << 200 << 0.0 << 0.0 << 100.5 << 0.0 << false << 0.5 << 200.5
                              << false;
    QTest::newRow("factor NaN") << 200 << 0.0 << 0.0 << 100.5 << nan << false << 0.5 << 200.5
                                << false;
    // Forty wheel steps of 0.8 around key 2500000.5; 2500000 rows lie left of the key and 7500000
    // right, and both shrink by the same factor.
    QTest::newRow("ten million rows, in by the wheel")
        << 10000000 << 0.0 << 0.0 << 2500000.5 << std::pow(0.8, 40) << true
        << 2500000.5 - 2500000 * std::pow(0.8, 40) << 2500000.5 + 7500000 * std::pow(0.8, 40)
        << true;
}

void TestChartViewport::zoomAroundAKey()
{
    QFETCH(int, rows);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, key);
    QFETCH(double, factor);
    QFETCH(bool, done);
    QFETCH(double, newLower);
    QFETCH(double, newUpper);
    QFETCH(bool, zoomed);
    ChartViewport view = viewport(rows, lower, upper);
    QCOMPARE(view.zoomAround(key, factor), done);
    // Compared with an absolute tolerance because the edges come from floating-point scaling; the
    // message prints the actual value when a row fails.
    QVERIFY2(std::abs(view.lower() - newLower) < 1e-6, qPrintable(QString::number(view.lower())));
    QVERIFY2(std::abs(view.upper() - newUpper) < 1e-6, qPrintable(QString::number(view.upper())));
    QCOMPARE(view.isZoomed(), zoomed);
}

void TestChartViewport::pan_data()
{
    QTest::addColumn<double>("share"); // of the view's width
    // Zoomed starts from 100.5..120.5 of 200 rows; otherwise the view shows every row.
    QTest::addColumn<bool>("zoomed");  // from 100.5..120.5 of 200 rows, or every row
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    // The view is 20 rows wide, so a share of 0.1 moves it by 2 rows: 102.5..122.5.
    QTest::newRow("a tenth later") << 0.1 << true << 102.5 << 122.5;
    // A quarter of the 20-row width is 5 rows to the left: 95.5..115.5.
    QTest::newRow("a quarter earlier") << -0.25 << true << 95.5 << 115.5;
    // A share of 100 would move the view 2000 rows; it stops with its upper edge at 200.5, keeping
    // its width of 20.
    QTest::newRow("not past the last row") << 100.0 << true << 180.5 << 200.5;
    QTest::newRow("not before the first row") << -100.0 << true << 0.5 << 20.5;
    // With every row in view panBy returns false and leaves the view unchanged.
    QTest::newRow("every row in view: nothing to pan") << 0.5 << false << 0.5 << 200.5;
}

void TestChartViewport::pan()
{
    QFETCH(double, share);
    QFETCH(bool, zoomed);
    QFETCH(double, lower);
    QFETCH(double, upper);
    ChartViewport view = zoomed ? viewport(200, 100.5, 120.5) : viewport(200);
    // panBy's result tells whether the view could move, which here is exactly when it was zoomed.
    QCOMPARE(view.panBy(share), zoomed);
    QCOMPARE(view.lower(), lower);
    QCOMPARE(view.upper(), upper);
    QCOMPARE(view.isZoomed(), zoomed);
}

void TestChartViewport::followTheMarkedRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("zoomed"); // from 100.5..120.5 of 200 rows, or every row
    QTest::addColumn<bool>("moved");
    QTest::addColumn<double>("lower");
    // The view 100.5..120.5 holds rows 101 to 120, each row centred on its number.
    QTest::newRow("in view: stays") << 110 << true << false << 100.5;
    // Row 120 spans 119.5..120.5, which is still inside the view, so nothing moves.
    QTest::newRow("at the right edge: stays") << 120 << true << false << 100.5;
    // The view moves only until row 125's right edge, 125.5, is its upper edge, so the lower edge
    // becomes 105.5.
    QTest::newRow("past the right edge: just far enough") << 125 << true << true << 105.5;
    // Moving left, row 40's left edge 39.5 becomes the new lower edge.
    QTest::newRow("before the left edge: just far enough") << 40 << true << true << 39.5;
    QTest::newRow("the last row") << 200 << true << true << 180.5;
    // Row 0 means no row is marked, and row 201 lies past the 200 rows, so follow leaves the view
    // where it is in both cases.
    QTest::newRow("no row marked") << 0 << true << false << 100.5;
    QTest::newRow("past the rows") << 201 << true << false << 100.5;
    QTest::newRow("every row in view") << 150 << false << false << 0.5;
}

void TestChartViewport::followTheMarkedRow()
{
    QFETCH(int, row);
    QFETCH(bool, zoomed);
    QFETCH(bool, moved);
    QFETCH(double, lower);
    ChartViewport view = zoomed ? viewport(200, 100.5, 120.5) : viewport(200);
    // The width is captured first so the last check can show that follow only shifts the view and
    // never rescales it.
    const double span = view.upper() - view.lower();
    QCOMPARE(view.follow(row), moved);
    QCOMPARE(view.lower(), lower);
    QCOMPARE(view.upper() - view.lower(), span);
}

void TestChartViewport::rowsInView()
{
    // Row centres 101 to 120 lie inside 100.3..120.7; rows 100 and 121 are only partly covered.
    ChartViewport view = viewport(200, 100.3, 120.7);
    QCOMPARE(view.firstRowInView(), 101);
    QCOMPARE(view.lastRowInView(), 120);
    // One row beyond each edge is drawn, so that what the edge cuts runs on to it.
    QCOMPARE(view.drawnRows(), std::pair(100, 121));
    // With every row in view there is nothing beyond the edges, so the drawn rows are 1..200 and
    // no more.
    view.showAll();
    QCOMPARE(view.firstRowInView(), 1);
    QCOMPARE(view.lastRowInView(), 200);
    QCOMPARE(view.drawnRows(), std::pair(1, 200));
    // A view that is no view is refused.
    QVERIFY(!view.setView(50, 50));
    QVERIFY(!view.setView(60, 50));
    QVERIFY(!view.setView(std::numeric_limits<double>::quiet_NaN(), 50));
    QVERIFY(!view.isZoomed());
    // With no rows there is no last row in view, reported as 0.
    QCOMPARE(viewport(0).lastRowInView(), 0);
}

void TestChartViewport::rowsChanging()
{
    // Rows arriving: a zoomed view stays where it was put, a view of every row grows.
    ChartViewport zoomed = viewport(500, 100.5, 150.5);
    ChartViewport all = viewport(500);
    for (ChartViewport *view : {&zoomed, &all}) {
        view->setRows(800);
        view->clamp();
    }
    // The zoomed view keeps its range after the clamp although 300 rows were added.
    QCOMPARE(std::pair(zoomed.lower(), zoomed.upper()), std::pair(100.5, 150.5));
    QCOMPARE(std::pair(all.lower(), all.upper()), std::pair(0.5, 800.5));
    // Fewer rows (another batch): the view slides back inside them.
    ChartViewport late = viewport(800, 700.5, 750.5);
    late.setRows(500);
    QCOMPARE(late.upper(), 750.5); // nothing changes before the next clamp
    late.clamp();
    // The 50-row view 700.5..750.5 keeps its width and slides back so that it ends at 500.5, the
    // last row's edge.
    QCOMPARE(std::pair(late.lower(), late.upper()), std::pair(450.5, 500.5));
    QVERIFY(late.isZoomed());
    // Forgotten zoom: every row at the next clamp, the view as it was until then.
    late.forgetZoom();
    QCOMPARE(late.lower(), 450.5);
    late.clamp();
    QCOMPARE(std::pair(late.lower(), late.upper()), std::pair(0.5, 500.5));
}

void TestChartViewport::labels_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("lower"); // upper 0: every row
    QTest::addColumn<double>("upper");
    // Pixels per row, which decides whether a 48-pixel-wide label fits flat or has to stand
    // upright.
    QTest::addColumn<double>("perCategory"); // pixels per row
    // An unset spacing is read as 0 below, which the rows call automatic.
    QTest::addColumn<int>("spacing");        // 0: automatic
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("upright");
    QTest::addColumn<QList<int>>("firstRows");
    QTest::addColumn<int>("count");

    // Labels 48 pixels wide and 15 high.
    QTest::newRow("10 rows, room side by side")
        << 10 << 0.0 << 0.0 << 60.0 << 0 << 1 << false << QList<int>{1, 2, 3} << 10;
    // At 30 pixels per row a 48-pixel label no longer fits flat but fits upright, since it is 15
    // high, so every row is still labelled.
    QTest::newRow("10 rows, upright")
        << 10 << 0.0 << 0.0 << 30.0 << 0 << 1 << true << QList<int>{1, 2, 3} << 10;
    // At 5 pixels per row upright labels are thinned to every 4th row: rows 1, 5 and 9, three
    // labels.
    QTest::newRow("10 rows, upright and thinned out")
        << 10 << 0.0 << 0.0 << 5.0 << 0 << 4 << true << QList<int>{1, 5, 9} << 3;
    // 25 rows at 0.6 pixels each give 15 pixels, the label's height, so labels stand upright on
    // every 25th row: 1000/25 = 40 labels, counted from row 1.
    QTest::newRow("1,000 rows: every 25th")
        << 1000 << 0.0 << 0.0 << 0.6 << 25 << 25 << true << QList<int>{1, 26, 51} << 40;
    // 25 rows at 3 pixels each give 75 pixels, enough for a 48-pixel label lying flat.
    QTest::newRow("1,000 rows with room: side by side")
        << 1000 << 0.0 << 0.0 << 3.0 << 25 << 25 << false << QList<int>{1, 26, 51} << 40;
    // 250000 rows times 0.00006 pixels give 15 pixels again, and again 40 labels counted from row
    // 1.
    QTest::newRow("10^7 rows: every 250,000th")
        << 10000000 << 0.0 << 0.0 << 0.00006 << 250000 << 250000 << true
        << QList<int>{1, 250001, 500001} << 40;
    // 100 rows in view: 2.5 rounds to 2; labels stay on rows 1, 3, 5 ... as the view pans.
    QTest::newRow("10^7 rows, 100 in view") << 10000000 << 5000000.7 << 5000100.7 << 6.0 << 2 << 2
                                            << true << QList<int>{5000001, 5000003, 5000005} << 50;
    // Panning by one row moves the labels to rows 5000003, 5000005 and so on, so they stay on odd
    // rows instead of following the view's edge.
    QTest::newRow("10^7 rows, 100 in view, one row on")
        << 10000000 << 5000001.7 << 5000101.7 << 6.0 << 2 << 2 << true
        << QList<int>{5000003, 5000005, 5000007} << 50;
    // No rows yield no labels and no automatic spacing.
    QTest::newRow("no rows") << 0 << 0.0 << 0.0 << 600.0 << 0 << 1 << false << QList<int>{} << 0;
}

void TestChartViewport::labels()
{
    QFETCH(int, rows);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, perCategory);
    QFETCH(int, spacing);
    QFETCH(int, step);
    QFETCH(bool, upright);
    QFETCH(QList<int>, firstRows);
    QFETCH(int, count);
    const ChartViewport view = viewport(rows, lower, upper);
    int asked = 0;
    // The third argument measures each label's width and counts every call, so the test can bound
    // how many labels are measured.
    const ChartViewport::Labels labels = view.labels(perCategory, 15, [&](int row) {
        ++asked;
        // Rows outside 1..rows measure 0, so asking for one outside the data would not give it a
        // width.
        return row > 0 && row <= rows ? 48 : 0;
    });
    // The spacing is optional; an unset one compares as 0.
    QCOMPARE(labels.spacing.value_or(0), spacing);
    QCOMPARE(labels.step, step);
    QCOMPARE(labels.upright, upright);
    QCOMPARE(labels.rows.mid(0, 3), firstRows);
    QCOMPARE(labels.rows.size(), count);
    // Each label has to fall within the rows in view, which also holds for the view
    // 5000000.7..5000100.7.
    for (int row : labels.rows)
        QVERIFY(row >= view.firstRowInView() && row <= view.lastRowInView());
    // Only labels that may be drawn are measured, however many rows there are.
    QVERIFY2(asked <= 2 * std::max(count, 10), qPrintable(QString::number(asked)));
}

QTEST_GUILESS_MAIN(TestChartViewport)
#include "tst_chartviewport.moc"
