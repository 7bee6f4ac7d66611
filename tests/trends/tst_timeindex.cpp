// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrendsTestSupport.h"

#include "decode/TimeText.h"
#include "trends/RangeStats.h"
#include "trends/TimeIndex.h"

#include <QRandomGenerator>

#include <QTest>
#include <algorithm>

using namespace torven;
using namespace torven::trendstest;

namespace {

// Slots are 1-based record numbers, listed in the index's time order.
QList<int> slotsOf(const TimeIndex &index)
{
    QList<int> order;
    for (int pos = 0; pos < index.size(); ++pos)
        order << index.slotAt(pos);
    return order;
}

} // namespace

class TestTimeIndex : public QObject
{
    Q_OBJECT

private slots:
    void secondsOfReceptionTimes_data();
    void secondsOfReceptionTimes();
    void readerAgreesWithTheGeneralRules();
    void utcTextOfSeconds_data();
    void utcTextOfSeconds();
    void ordersByReceptionTime_data();
    void ordersByReceptionTime();
    void ordersStationsLikeAStableSort_data();
    void ordersStationsLikeAStableSort();
    void onboardTimeAndBeaconNumberAxes();
    void extendingMatchesRebuilding();
    void extendAfterResetIndexesAnew();
    void extendFromRecordOrder_data();
    void extendFromRecordOrder();
    void keepsWithinSixteenBytesABeacon();
    void summariesAsInTimeOrder_data();
    void summariesAsInTimeOrder();
};

// Times are read as UTC seconds since 1970. For example, 2019-02-13 12:00:05 is 1550059205.
void TestTimeIndex::secondsOfReceptionTimes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("seconds");
    QTest::newRow("epoch") << QByteArray("1970-01-01 00:00:00") << true << 0.0;
    QTest::newRow("iso") << QByteArray("2019-02-13 12:00:05") << true << 1550059205.0;
    // Day-first dotted dates are accepted, and missing seconds count as 0.
    QTest::newRow("day first, no seconds")
        << QByteArray("13.02.2019 12:00") << true << 1550059200.0;
    // A date alone means midnight, 43200 seconds before noon of the same day.
    QTest::newRow("date alone") << QByteArray("2019/02/13") << true << 1550016000.0;
    QTest::newRow("leap day") << QByteArray("2020-02-29 23:59:59") << true << 1583020799.0;
    // Times before 1970 give negative seconds rather than no value.
    QTest::newRow("before 1970") << QByteArray("1969-12-31 23:59:59") << true << -1.0;
    // An impossible day is refused rather than rolled into March.
    QTest::newRow("no such day") << QByteArray("2019-02-30 12:00:00") << false << 0.0;
    QTest::newRow("no time") << QByteArray("hello") << false << 0.0;
    QTest::newRow("empty") << QByteArray() << false << 0.0;
}

void TestTimeIndex::secondsOfReceptionTimes()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(double, seconds);
    const std::optional<double> s = timetext::secondsOf(text);
    QCOMPARE(s.has_value(), valid);
    if (valid)
        QCOMPARE(*s, seconds);
}

// The reader's shortcuts (the text before again, the date before again) give what the general
// rules give, for texts one character away from a good one, in runs that share the date.
void TestTimeIndex::readerAgreesWithTheGeneralRules()
{
    // The fixed seed keeps the 20000 texts the same on every run.
    QRandomGenerator rng(11);
    const QByteArray good = "2019-02-13 12:00:05";
    const QByteArray chars = "0123456789-:. /aT\x00";
    // One reader is kept across all texts so that its remembered previous text and date are
    // exercised.
    timetext::Reader reader;
    for (int k = 0; k < 20000; ++k) {
        QByteArray t = good;
        switch (rng.bounded(4)) {
        case 0: // another good time, same day or next
            // bounded(2 * 86400) reaches at most two days ahead: the same day or the next.
            t = timetext::utcText(1550059200.0 + rng.bounded(2 * 86400)).toLatin1();
            break;
        case 1: // one character changed
            t[rng.bounded(t.size())] = chars[rng.bounded(chars.size())];
            break;
        case 2: // a date or time out of range
            // Offset 8 is the day and offset 11 the hour. For example, 13 may become any number
            // from 24 to 99, so hours are always invalid, and days are valid only up to 28 for
            // February 2019.
            t.replace(rng.bounded(2) ? 8 : 11, 2, QByteArray::number(24 + rng.bounded(76)));
            break;
        default: // cut or longer
            // The text is either cut to a shorter prefix, possibly empty, or given a trailing Z.
            t = rng.bounded(2) ? t.left(rng.bounded(t.size())) : t + "Z";
            break;
        }
        // Each result must match, including the texts both refuse.
        QCOMPARE(reader.secondsOf(t), timetext::secondsOf(t));
    }
}

void TestTimeIndex::utcTextOfSeconds_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << 0.0 << QStringLiteral("1970-01-01 00:00:00");
    // A fractional second is cut off, not rounded: .9 still shows as :05.
    QTest::newRow("fraction cut") << 1550059205.9 << QStringLiteral("2019-02-13 12:00:05");
    QTest::newRow("leap day") << 1583020799.0 << QStringLiteral("2020-02-29 23:59:59");
    QTest::newRow("before 1970") << -1.0 << QStringLiteral("1969-12-31 23:59:59");
    // 4294967295 is the largest 32-bit on-board time.
    QTest::newRow("largest on-board time") << 4294967295.0 << QStringLiteral("2106-02-07 06:28:15");
}

void TestTimeIndex::utcTextOfSeconds()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(timetext::utcText(seconds), text);
}

void TestTimeIndex::ordersByReceptionTime_data()
{
    QTest::addColumn<QStringList>("rxTimes"); // of records 1, 2, ...
    QTest::addColumn<QList<int>>("order");
    // The count of records left out of the index because their text gives no valid time.
    QTest::addColumn<int>("missing");
    QTest::newRow("in order") << QStringList{"2019-02-13 12:00:00", "2019-02-13 12:00:05"}
                              << QList<int>{1, 2} << 0;
    QTest::newRow("two stations, out of order")
        << QStringList{"2019-02-13 12:10:00", "2019-02-13 12:00:00", "2019-02-13 12:05:00"}
        << QList<int>{2, 3, 1} << 0;
    // Equal times keep record order: 12:00:00 gives 2 then 4, and 12:00:05 gives 1 then 3.
    QTest::newRow("equal times keep record order")
        << QStringList{"2019-02-13 12:00:05", "2019-02-13 12:00:00", "2019-02-13 12:00:05",
                       "2019-02-13 12:00:00"}
        << QList<int>{2, 4, 1, 3} << 0;
    QTest::newRow("three stations, equal times across them")
        << QStringList{"2019-02-13 12:00:10", "2019-02-13 12:00:20", "2019-02-13 12:00:00",
                       "2019-02-13 12:00:20", "2019-02-13 12:00:05", "2019-02-13 12:00:10"}
        << QList<int>{3, 5, 1, 6, 2, 4} << 0;
    // An empty text, text that is no time, and an impossible date are all left out, so three are
    // missing.
    QTest::newRow("without a time")
        << QStringList{"", "2019-02-13 12:00:00", "no time", "2019-02-30 12:00:00"} << QList<int>{2}
        << 3;
    // The three text shapes are compared by their seconds: 11:59:59, then 12:00, then 12:00:01.
    QTest::newRow("shapes of a log's texts")
        << QStringList{"13.02.2019 12:00:01", "2019/02/13 12:00", "2019-02-13 11:59:59"}
        << QList<int>{3, 2, 1} << 0;
    QTest::newRow("year change") << QStringList{"2020-01-01 00:00:00", "2019-12-31 23:59:59"}
                                 << QList<int>{2, 1} << 0;
    QTest::newRow("none has a time") << QStringList{"", ""} << QList<int>{} << 2;
    QTest::newRow("in order with equal times")
        << QStringList{"2019-02-13 12:00:00", "2019-02-13 12:00:00", "2019-02-13 12:00:05",
                       "2019-02-13 12:00:05", "2019-02-13 12:00:05"}
        << QList<int>{1, 2, 3, 4, 5} << 0;
    // 2200 lies beyond 32-bit seconds and 1969 below zero, yet both still sort by time.
    QTest::newRow("times beyond 2106 and before 1970")
        << QStringList{"2019-02-13 12:00:00", "2200-01-01 00:00:00", "2019-02-13 12:00:01",
                       "1969-12-31 23:59:59"}
        << QList<int>{4, 1, 3, 2} << 0;
}

void TestTimeIndex::ordersByReceptionTime()
{
    QFETCH(QStringList, rxTimes);
    QFETCH(QList<int>, order);
    QFETCH(int, missing);
    RecordStore store;
    for (const QString &t : rxTimes)
        append(store, payload(), t.toLatin1());
    TimeIndex index;
    index.rebuild(store, TimeAxis::ReceptionTime);
    QCOMPARE(slotsOf(index), order);
    QCOMPARE(index.missing(), missing);
    for (int pos = 0; pos < index.size(); ++pos) {
        // positionOfSlot must undo slotAt for every indexed record.
        QCOMPARE(index.positionOfSlot(index.slotAt(pos)), pos);
        QCOMPARE(index.timeAt(pos),
                 *timetext::secondsOf(rxTimes[index.slotAt(pos) - 1].toLatin1()));
        if (pos > 0)
            QVERIFY(index.timeAt(pos - 1) <= index.timeAt(pos));
        const double t = index.timeAt(pos);
        // lowerBound is the first position whose time is not below t, and upperBound the first
        // whose time is above t, so together they enclose every equal time.
        const int low = index.lowerBound(t);
        const int high = index.upperBound(t);
        QVERIFY(low <= pos && pos < high);
        QVERIFY(low == 0 || index.timeAt(low - 1) < t);
        QVERIFY(high == index.size() || index.timeAt(high) > t);
    }
    // Every record with a time, in record order: taken as it is.
    QCOMPARE(index.inRecordOrder(), missing == 0 && std::is_sorted(order.begin(), order.end()));
    // A record left out of the index has position -1.
    for (int slot = 1; slot <= rxTimes.size(); ++slot)
        if (!order.contains(slot))
            QCOMPARE(index.positionOfSlot(slot), -1);
}

void TestTimeIndex::ordersStationsLikeAStableSort_data()
{
    QTest::addColumn<int>("stations");
    QTest::addColumn<int>("spacing");  // seconds between the starts of the stations' logs
    QTest::addColumn<double>("start"); // the first second of the last station's log
    const double start = 1550059200.0;
    QTest::newRow("one station with gaps") << 1 << 0 << start;
    QTest::newRow("two stations, the later first") << 2 << 200 << start;
    QTest::newRow("two stations at once") << 2 << 10 << start;
    QTest::newRow("five stations at once") << 5 << 5 << start;
    // These two rows sit at, and one past, the largest number of runs the index merges.
    QTest::newRow("as many as are merged") << int(TimeIndex::kMostRuns) << 20 << start;
    QTest::newRow("more than are merged") << int(TimeIndex::kMostRuns) + 1 << 20 << start;
    QTest::newRow("many") << 300 << 1 << start;
    // One log copied over and over: every copy goes back to the same times.
    QTest::newRow("many copies of one log") << 2000 << 0 << start;
    // Times further apart than 16 bits of seconds, and than 32.
    QTest::newRow("many over years") << 300 << 86400 << start;
    // 99 gaps of 100000000 seconds span about 9.9e9, which is more than 32 bits of seconds can
    // hold.
    QTest::newRow("many over centuries") << 100 << 100000000 << 0.0;
    // Times before 1970 are kept as text; their seconds are below zero.
    QTest::newRow("many around 1970") << 200 << 3 << -300.0;
}

// Each station's log in time order (about 40 seconds of it), with equal times and beacons
// without one, the logs one after another in a batch, the later stations' first: the index is
// the records sorted stably by time.
void TestTimeIndex::ordersStationsLikeAStableSort()
{
    QFETCH(int, stations);
    QFETCH(int, spacing);
    QFETCH(double, start);
    QRandomGenerator rng(static_cast<quint32>(stations * 1000 + spacing));
    RecordStore store;
    std::vector<std::pair<double, int>> expected;
    for (int s = 0; s < stations; ++s) {
        // Station 0 starts latest and the last station starts at start, so logs appended first
        // hold later times.
        double second = start + double(stations - 1 - s) * spacing;
        for (int k = 0; k < 40; ++k) {
            second += rng.bounded(3); // equal times are common
            const bool none = rng.bounded(10) == 0;
            append(store, payload(), none ? QByteArray() : timetext::utcText(second).toLatin1());
            // recordCount right after the append is the 1-based slot of the record just added.
            if (!none)
                expected.emplace_back(second, store.recordCount());
        }
    }
    // stable_sort keeps record order among equal times, which is the order the index must
    // reproduce.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<int> order;
    for (const auto &e : expected)
        order << e.second;
    TimeIndex index;
    index.rebuild(store, TimeAxis::ReceptionTime);
    QCOMPARE(slotsOf(index), order);
    QCOMPARE(index.missing(), store.recordCount() - static_cast<int>(order.size()));
    for (int pos = 0; pos < index.size(); ++pos) {
        QCOMPARE(index.timeAt(pos), expected[static_cast<std::size_t>(pos)].first);
        QCOMPARE(index.positionOfSlot(index.slotAt(pos)), pos);
    }
}

void TestTimeIndex::onboardTimeAndBeaconNumberAxes()
{
    RecordStore store;
    // On-board times 300, 0 (clock not set), 100, 200; reception times all equal.
    for (std::uint32_t t : {300u, 0u, 100u, 200u})
        append(store, payload(80, t), "2019-02-13 12:00:00");
    TimeIndex index;
    index.rebuild(store, TimeAxis::OnboardTime);
    // The on-board time 0 of record 2 counts as no time, so the order follows 100, 200 and 300:
    // slots 3, 4 and 1.
    QCOMPARE(slotsOf(index), (QList<int>{3, 4, 1}));
    QCOMPARE(index.missing(), 1);
    QCOMPARE(index.timeAt(0), 100.0);
    QCOMPARE(index.lowerBound(200), 1);
    QCOMPARE(index.upperBound(200), 2);
    // A time past every position gives the size, 3.
    QCOMPARE(index.lowerBound(1000), 3);
    QCOMPARE(index.positionOfSlot(2), -1);

    // On this axis every record is placed, and its time is its slot number, so position 3 holds
    // 4.0.
    index.rebuild(store, TimeAxis::BeaconNumber);
    QCOMPARE(slotsOf(index), (QList<int>{1, 2, 3, 4}));
    QCOMPARE(index.timeAt(3), 4.0);
    QCOMPARE(index.missing(), 0);
}

// Records arriving in batches, some older than those placed (a second station's log), give the
// index and the statistics a rebuild over all of them gives.
void TestTimeIndex::extendingMatchesRebuilding()
{
    QRandomGenerator rng(7);
    RecordStore store;
    TimeIndex grown;
    // The index is rebuilt on the empty store first so that later extend calls have an axis to
    // grow on.
    grown.rebuild(store, TimeAxis::ReceptionTime);
    const std::array<int, 5> batches{1, 1500, 3000, 700, 2600};
    for (int batch : batches) {
        const bool older = rng.bounded(2) == 0;
        for (int k = 0; k < batch; ++k) {
            // Few distinct seconds, so that equal times are common; some without a time.
            const int second = rng.bounded(400) + (older ? 0 : 300);
            const QByteArray rx = rng.bounded(20) == 0
                                      ? QByteArray()
                                      : timetext::utcText(1550059200.0 + second).toLatin1();
            append(store, payload(rng.bounded(256)), rx);
        }
        // Statistics asked for before the batch must not survive a merge into their range.
        (void)rangeStats(store, grown, 18, 0, grown.size() - 1);
        // extend takes the records appended since the last rebuild or extend, as the
        // recordsIndexed check below confirms.
        grown.extend(store);
        TimeIndex fresh;
        fresh.rebuild(store, TimeAxis::ReceptionTime);
        QCOMPARE(slotsOf(grown), slotsOf(fresh));
        QCOMPARE(grown.missing(), fresh.missing());
        QCOMPARE(grown.recordsIndexed(), store.recordCount());
        const RangeStats a = rangeStats(store, grown, 18, 0, grown.size() - 1);
        const RangeStats b = rangeStats(store, fresh, 18, 0, fresh.size() - 1);
        QCOMPARE(a.count, b.count);
        // Means and deviations must be exactly equal, not just close, so summaries of the grown
        // index must match those of a fresh build.
        QCOMPARE(a.mean, b.mean);
        QCOMPARE(a.stddev, b.stddev);
        QCOMPARE(a.min, b.min);
        QCOMPARE(a.max, b.max);
        // Every 97th position is sampled to keep the check quick over thousands of positions.
        for (int pos = 0; pos < grown.size(); pos += 97)
            QCOMPARE(grown.positionOfSlot(grown.slotAt(pos)), pos);
    }
}

void TestTimeIndex::extendAfterResetIndexesAnew()
{
    RecordStore store;
    for (int k = 0; k < 5; ++k)
        append(store, payload(), "2019-02-13 12:00:00");
    TimeIndex index;
    index.rebuild(store, TimeAxis::ReceptionTime);
    // After the reset, the index must drop the five positions of the cleared records: its only
    // entry is the new record.
    store.reset();
    append(store, payload(), "2019-02-14 12:00:00");
    index.extend(store);
    QCOMPARE(index.size(), 1);
    QCOMPARE(index.timeAt(0), *timetext::secondsOf("2019-02-14 12:00:00"));
}

void TestTimeIndex::extendFromRecordOrder_data()
{
    QTest::addColumn<QList<QStringList>>("batches");
    QTest::addColumn<bool>("inRecordOrder"); // at the end
    const QString a = "2019-02-13 12:00:00";
    const QString b = "2019-02-13 12:00:05";
    const QString c = "2019-02-13 12:00:09";
    // The empty batch checks that extend with no new records changes nothing.
    QTest::newRow("stays in order") << QList<QStringList>{{a, a}, {a, b}, {}, {c}} << true;
    QTest::newRow("an older batch") << QList<QStringList>{{b, c}, {a}, {c}} << false;
    // A record without a time ends record order, even though the times around it rise.
    QTest::newRow("one without a time") << QList<QStringList>{{a, b}, {""}, {c}} << false;
    // A batch that goes back in time within itself ends record order too.
    QTest::newRow("older within the batch") << QList<QStringList>{{a}, {c, b}} << false;
}

// An index in record order stays so while records come in order, and otherwise becomes the index
// a rebuild gives.
void TestTimeIndex::extendFromRecordOrder()
{
    QFETCH(QList<QStringList>, batches);
    QFETCH(bool, inRecordOrder);
    RecordStore store;
    TimeIndex grown;
    grown.rebuild(store, TimeAxis::ReceptionTime);
    for (const QStringList &batch : batches) {
        for (const QString &t : batch)
            append(store, payload(), t.toLatin1());
        grown.extend(store);
        TimeIndex fresh;
        fresh.rebuild(store, TimeAxis::ReceptionTime);
        QCOMPARE(slotsOf(grown), slotsOf(fresh));
        QCOMPARE(grown.missing(), fresh.missing());
        for (int pos = 0; pos < grown.size(); ++pos)
            QCOMPARE(grown.timeAt(pos), fresh.timeAt(pos));
    }
    QCOMPARE(grown.inRecordOrder(), inRecordOrder);
}

void TestTimeIndex::keepsWithinSixteenBytesABeacon()
{
    // Records arriving a few at a time, as in live reception, and every parameter's summary made.
    RecordStore store;
    TimeIndex index;
    index.rebuild(store, TimeAxis::ReceptionTime);
    // 200000 records extended every 100 give 2000 small extends, each of which can leave the index
    // fragmented.
    const int n = 200000;
    for (int k = 0; k < n; ++k) {
        append(store, payload(static_cast<std::uint32_t>(k % 200)),
               timetext::utcText(1550059200.0 + k).toLatin1());
        if (k % 100 == 99)
            index.extend(store);
    }
    index.extend(store);
    // Summaries are made for every parameter, so the memory measured includes all of them.
    for (int p = 0; p < kParameterCount; ++p)
        (void)rangeStats(store, index, p, 0, index.size() - 1);
    QCOMPARE(index.size(), n);
    // The budget is 16 bytes per indexed beacon; on failure the message prints bytes per beacon.
    QVERIFY2(index.memoryUsed() <= std::size_t{16} * n,
             qPrintable(QString::number(double(index.memoryUsed()) / n)));
}

void TestTimeIndex::summariesAsInTimeOrder_data()
{
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("spacing"); // seconds between the starts of the copies, the later first
    QTest::addColumn<int>("noTimeOneIn");
    // Read in time order: long runs of consecutive records.
    QTest::newRow("one log, a few without a time") << 1 << 0 << 5000;
    QTest::newRow("two stations, one after the other") << 2 << 30000 << 5000;
    // Read in record order: the index leaves runs of consecutive records often.
    QTest::newRow("one log, many without a time") << 1 << 0 << 20;
    QTest::newRow("two stations at once") << 2 << 10 << 5000;
    QTest::newRow("one log copied many times") << 300 << 0 << 50;
}

// The summaries of a parameter, however they are read, hold exactly what adding the values up
// in time order gives: Welford's sums from each bucket's first value.
void TestTimeIndex::summariesAsInTimeOrder()
{
    QFETCH(int, copies);
    QFETCH(int, spacing);
    QFETCH(int, noTimeOneIn);
    QRandomGenerator rng(static_cast<quint32>(copies * 100 + noTimeOneIn));
    RecordStore store;
    // The copies together make about 20 buckets; integer division trims any remainder, as with 300
    // copies.
    const int perCopy = 20 * TimeIndex::kBucketSize / copies;
    for (int c = 0; c < copies; ++c) {
        // Later copies start earlier, so a copy appended after another sorts before it.
        double second = 1550059200.0 + (copies - 1 - c) * spacing;
        for (int k = 0; k < perCopy; ++k) {
            second += rng.bounded(3);
            const bool none = rng.bounded(noTimeOneIn) == 0;
            append(store, payload(60 + rng.bounded(40), 1550000000 + rng.bounded(100000)),
                   none ? QByteArray() : timetext::utcText(second).toLatin1());
        }
    }
    TimeIndex index;
    index.rebuild(store, TimeAxis::ReceptionTime);
    // The battery values are small, while on-board times are near 1.55e9, where rounding matters
    // most.
    for (int p : {18, kUnixTimeParameter}) {
        const std::vector<TimeIndex::Bucket> &made = index.buckets(p, index.size());
        // Only complete buckets are summarised; the partial bucket at the end is not.
        const auto complete = static_cast<std::size_t>(index.size() / TimeIndex::kBucketSize);
        QCOMPARE(made.size(), complete);
        for (std::size_t b = 0; b < complete; ++b) {
            const int first = static_cast<int>(b) * TimeIndex::kBucketSize;
            // The values are shifted by the bucket's first value in time order, keeping the
            // Welford sums small for large values such as on-board times.
            const double shift = store.value(index.slotAt(first), p);
            double mean = 0;
            double m2 = 0;
            double low = shift;
            double high = shift;
            for (int k = 0; k < TimeIndex::kBucketSize; ++k) {
                const double v = store.value(index.slotAt(first + k), p);
                low = std::min(low, v);
                high = std::max(high, v);
                // This is Welford's update: delta uses the mean before the step and the m2 term
                // uses the mean after it, so m2 becomes the sum of squared deviations.
                const double delta = v - shift - mean;
                mean += delta / (k + 1);
                m2 += delta * (v - shift - mean);
            }
            // Exactly equal, not nearly: the statistics shown stay what they were.
            QCOMPARE(made[b].mean == shift + mean, true);
            QCOMPARE(made[b].m2 == m2, true);
            QCOMPARE(made[b].low, low);
            QCOMPARE(made[b].high, high);
        }
    }
}

// Creates a main function that runs the slots on a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestTimeIndex)
#include "tst_timeindex.moc"
