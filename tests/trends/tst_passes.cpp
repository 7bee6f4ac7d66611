// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrendsTestSupport.h"

#include "decode/TimeText.h"
#include "trends/Passes.h"
#include "trends/TimeIndex.h"

#include <QTest>

#include <algorithm>
#include <span>
#include <vector>

using namespace torven;
using namespace torven::trendstest;

namespace {

// Seconds after 2019-02-13 12:00:00 as a reception time; negative: none.
QByteArray rxAt(int seconds)
{
    return seconds < 0 ? QByteArray() : timetext::utcText(1550059200.0 + seconds).toLatin1();
}

} // namespace

class TestPasses : public QObject
{
    Q_OBJECT

private slots:
    void splitsAtGapsLongerThanTheThreshold_data();
    void splitsAtGapsLongerThanTheThreshold();
    void findsThePassOfAPosition();
    void millionsOfBeaconsSplitAlike_data();
    void millionsOfBeaconsSplitAlike();
};

void TestPasses::splitsAtGapsLongerThanTheThreshold_data()
{
    QTest::addColumn<QList<int>>("times"); // of records 1, 2, ...: seconds, -1 for no time
    QTest::addColumn<double>("gap");
    // Each pass as its first and last record and its beacon count.
    QTest::addColumn<QList<QList<int>>>("passes");
    QTest::newRow("no beacons") << QList<int>{} << 600.0 << QList<QList<int>>{};
    QTest::newRow("one beacon") << QList<int>{0} << 600.0 << QList<QList<int>>{{1, 1, 1}};
    QTest::newRow("equal times") << QList<int>{5, 5, 5} << 0.0 << QList<QList<int>>{{1, 3, 3}};
    QTest::newRow("gap equal to the threshold joins")
        << QList<int>{0, 600, 1200} << 600.0 << QList<QList<int>>{{1, 3, 3}};
    QTest::newRow("a second more splits")
        << QList<int>{0, 601, 1201} << 600.0 << QList<QList<int>>{{1, 1, 1}, {2, 3, 2}};
    QTest::newRow("two orbits") << QList<int>{0, 10, 20, 5700, 5710} << 600.0
                                << QList<QList<int>>{{1, 3, 3}, {4, 5, 2}};
    QTest::newRow("unordered times, two stations")
        << QList<int>{5710, 0, 5700, 20, 10} << 600.0 << QList<QList<int>>{{2, 4, 3}, {3, 1, 2}};
    QTest::newRow("missing times belong to no pass")
        << QList<int>{-1, 0, -1, 300, -1} << 600.0 << QList<QList<int>>{{2, 4, 2}};
    QTest::newRow("only missing times") << QList<int>{-1, -1} << 600.0 << QList<QList<int>>{};
    QTest::newRow("a missing time does not bridge a gap")
        << QList<int>{0, -1, 1000} << 600.0 << QList<QList<int>>{{1, 1, 1}, {3, 3, 1}};
}

void TestPasses::splitsAtGapsLongerThanTheThreshold()
{
    QFETCH(QList<int>, times);
    QFETCH(double, gap);
    QFETCH(QList<QList<int>>, passes);
    RecordStore store;
    for (int t : times)
        append(store, payload(), rxAt(t));
    TimeIndex index;
    index.rebuild(store, TimeAxis::ReceptionTime);
    const std::vector<Pass> found = splitPasses(index, gap);
    QCOMPARE(int(found.size()), passes.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Pass &p = found[i];
        const QList<int> &want = passes[qsizetype(i)];
        QCOMPARE(index.slotAt(p.firstPos), want[0]);
        QCOMPARE(index.slotAt(p.lastPos), want[1]);
        QCOMPARE(p.beacons(), want[2]);
        QCOMPARE(p.start, index.timeAt(p.firstPos));
        QCOMPARE(p.end, index.timeAt(p.lastPos));
        // Passes tile the placed beacons: each starts right after the one before.
        QCOMPARE(p.firstPos, i == 0 ? 0 : found[i - 1].lastPos + 1);
    }
    if (!found.empty())
        QCOMPARE(found.back().lastPos, index.size() - 1);

    // The same split over the sorted times alone (what the command line uses).
    std::vector<double> sorted;
    for (int pos = 0; pos < index.size(); ++pos)
        sorted.push_back(index.timeAt(pos));
    QCOMPARE(splitPasses(std::span<const double>(sorted), gap), found);
}

void TestPasses::findsThePassOfAPosition()
{
    const std::vector<Pass> passes{{0, 2, 0, 20}, {3, 3, 900, 900}, {4, 9, 2000, 2100}};
    const QList<int> want{0, 0, 0, 1, 2, 2, 2, 2, 2, 2};
    for (int pos = 0; pos < want.size(); ++pos)
        QCOMPARE(passAt(passes, pos), want[pos]);
    QCOMPARE(passAt(passes, 10), -1);
    QCOMPARE(passAt(passes, -1), -1);
    QCOMPARE(passAt({}, 0), -1);
}

QTEST_GUILESS_MAIN(TestPasses)
// Over a million beacons the index and the passes are made in two halves at once: a gap or a
// step back in time where the halves meet, or right beside it, comes out as in one go.
void TestPasses::millionsOfBeaconsSplitAlike_data()
{
    QTest::addColumn<int>("offset");  // from the middle slot, where the halves meet
    QTest::addColumn<int>("seconds"); // the step there: a gap, or back in time
    QTest::newRow("gap where the halves meet") << 0 << 700;
    QTest::newRow("no gap") << 0 << 1;
    QTest::newRow("back in time where the halves meet") << 0 << -50;
}

void TestPasses::millionsOfBeaconsSplitAlike()
{
    QFETCH(int, offset);
    QFETCH(int, seconds);
    constexpr int kCount = (1 << 20) + 1001;
    const int step = 1 + (kCount - 1) / 2 + offset; // the slot after the middle one, and so on
    RecordStore store;
    int t = 0;
    for (int slot = 1; slot <= kCount; ++slot) {
        t += slot == step ? seconds : (slot % 50 == 0 ? 601 : 1);
        append(store, payload(), rxAt(t));
    }
    TimeIndex index;
    index.rebuild(store, TimeAxis::ReceptionTime);
    QCOMPARE(index.size(), kCount);
    QCOMPARE(index.inRecordOrder(), seconds > 0);
    std::vector<double> sorted;
    for (int pos = 0; pos < index.size(); ++pos)
        sorted.push_back(index.timeAt(pos));
    QVERIFY(std::is_sorted(sorted.begin(), sorted.end()));
    const std::vector<Pass> found = splitPasses(index, 600);
    QCOMPARE(found, splitPasses(std::span<const double>(sorted), 600));
    QVERIFY(found.size() > kCount / 60); // the gaps every 50 beacons
}

#include "tst_passes.moc"
