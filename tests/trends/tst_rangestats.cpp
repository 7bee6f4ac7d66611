// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrendsTestSupport.h"

#include "decode/TimeText.h"
#include "trends/LimitSet.h"
#include "trends/RangeStats.h"
#include "trends/TimeIndex.h"

#include <cmath>

#include <QRandomGenerator>
#include <QTest>

using namespace torven;
using namespace torven::trendstest;

namespace {

// This is the same parameter index that payload() writes the voltage argument into.
constexpr int kBattery = 18;
// The fixture sets this parameter's raw 32-bit field to values just above four thousand million.
constexpr int kUptime = 2;

// Records whose times run out of order (two stations), some without a time, with a battery
// voltage that wanders and a large, slowly rising uptime (values where a sum of squares loses
// the small differences).
struct Fixture
{
    RecordStore store;
    TimeIndex index;

    // A fixed seed makes the same records on every run, so failures can be reproduced.
    explicit Fixture(int n, quint32 seed = 3)
    {
        QRandomGenerator rng(seed);
        int volt = 78;
        for (int k = 0; k < n; ++k) {
            // A random walk: bounded(5) gives 0 to 4, so each step moves the value by -2 to +2,
            // clamped to 60 to 90.
            volt = std::clamp(volt + rng.bounded(5) - 2, 60, 90);
            Payload p = payload(static_cast<std::uint32_t>(volt));
            // The base plus 0 to 49 still fits in 32 bits, since the largest is 4000000049. A
            // large base with a small spread is where a naive sum of squares loses the
            // differences.
            setRaw(p, kUptime, 4000000000u + static_cast<std::uint32_t>(rng.bounded(50)));
            // Even records take second k and odd ones k + 5000, plus 0 to 2 seconds, so two
            // interleaved logs leave record order unlike time order.
            const int second = (k % 2 == 0 ? k : k + 5000) + rng.bounded(3);
            // About one record in 50 has no reception time. Such records are left out of the
            // index, so index.size() is below n.
            append(store, p,
                   rng.bounded(50) == 0 ? QByteArray()
                                        : timetext::utcText(1550059200.0 + second).toLatin1());
        }
        index.rebuild(store, TimeAxis::ReceptionTime);
    }
    // Maps a position in time order to its record slot, then reads parameter p of that record.
    double value(int p, int pos) const { return store.value(index.slotAt(pos), p); }
};

} // namespace

class TestRangeStats : public QObject
{
    Q_OBJECT

private slots:
    void matchesANaiveComputation_data();
    void matchesANaiveComputation();
    void emptyAndClampedRanges();
    void findsTheNextViolation();
    void countsViolations();
};

// The row names assume summary buckets of 1024 positions: 1024 to 2047 is exactly one whole
// bucket, and 1023 to 2048 adds one value on each side.
void TestRangeStats::matchesANaiveComputation_data()
{
    QTest::addColumn<int>("parameter");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Ranges within one summary bucket, on its edges, and across many.
    QTest::newRow("one value") << kBattery << 17 << 17;
    QTest::newRow("within a bucket") << kBattery << 3 << 1000;
    QTest::newRow("exactly one bucket") << kBattery << 1024 << 2047;
    QTest::newRow("bucket edges +-1") << kBattery << 1023 << 2048;
    QTest::newRow("across many") << kBattery << 100 << 9000;
    QTest::newRow("everything") << kBattery << 0 << 9799;
    QTest::newRow("large values") << kUptime << 5 << 9500;
    QTest::newRow("large values, one bucket") << kUptime << 2048 << 3071;
}

void TestRangeStats::matchesANaiveComputation()
{
    QFETCH(int, parameter);
    QFETCH(int, first);
    QFETCH(int, last);
    // The fixture is static, so it is built once and shared by every row. 11000 records, less
    // about one in 50 without a time, leave more than 9800 positions, which the "everything" row
    // needs.
    static const Fixture f(11000);
    QVERIFY(f.index.size() > 9799);
    // Twice: the second call reads the summaries the first made.
    for (int round = 0; round < 2; ++round) {
        const RangeStats s = rangeStats(f.store, f.index, parameter, first, last);
        double sum = 0;
        double low = f.value(parameter, first);
        double high = low;
        for (int pos = first; pos <= last; ++pos) {
            const double v = f.value(parameter, pos);
            sum += v;
            low = std::min(low, v);
            high = std::max(high, v);
        }
        const double n = last - first + 1;
        const double mean = sum / n;
        // The naive spread is computed in two passes, subtracting the mean before squaring, so it
        // does not suffer the rounding loss the uptime values provoke.
        double sq = 0;
        for (int pos = first; pos <= last; ++pos)
            sq += (f.value(parameter, pos) - mean) * (f.value(parameter, pos) - mean);
        QCOMPARE(s.count, qint64(n));
        QCOMPARE(s.min, low);
        QCOMPARE(s.max, high);
        // The mean is checked to a relative tolerance of 1e-9.
        QVERIFY2(std::abs(s.mean - mean) <= 1e-9 * std::abs(mean),
                 qPrintable(QString::number(s.mean - mean)));
        // This is the population deviation, dividing by n and not by n - 1.
        const double stddev = std::sqrt(sq / n);
        // The tolerance has an absolute floor of 1e-9, because the deviation of a one-value range
        // is 0.
        QVERIFY2(std::abs(s.stddev - stddev) <= 1e-9 * std::max(1.0, stddev),
                 qPrintable(
                     QStringLiteral("%1 vs %2").arg(s.stddev, 0, 'g', 17).arg(stddev, 0, 'g', 17)));
        // first and last are the values at the two ends of the range in time order, not the
        // smallest and largest.
        QCOMPARE(s.first, f.value(parameter, first));
        QCOMPARE(s.last, f.value(parameter, last));
    }
}

void TestRangeStats::emptyAndClampedRanges()
{
    const Fixture f(300);
    // A range whose first position lies after its last is empty.
    QCOMPARE(rangeStats(f.store, f.index, kBattery, 10, 9).count, qint64(0));
    QCOMPARE(rangeStats(f.store, f.index, kBattery, f.index.size(), f.index.size() + 5).count,
             qint64(0));
    // Out-of-range ends are clamped to 0 and size - 1, not refused.
    const RangeStats clamped = rangeStats(f.store, f.index, kBattery, -5, 100000);
    QCOMPARE(clamped.count, qint64(f.index.size()));
    QCOMPARE(clamped.first, f.value(kBattery, 0));
    QCOMPARE(clamped.last, f.value(kBattery, f.index.size() - 1));
    const TimeIndex empty;
    QCOMPARE(rangeStats(f.store, empty, kBattery, 0, 10).count, qint64(0));
}

void TestRangeStats::findsTheNextViolation()
{
    const Fixture f(6000);
    LimitSet limits;
    limits.set(kBattery, {6.3, 6.5, 8.5, 8.8});
    // A second parameter with a limit that only some far values cross.
    limits.set(kUptime, {{}, {}, 4000000048.0, {}});
    const QList<int> plotted{kBattery, kUptime, 0}; // OBC Mode has no limits
    // A position counts as a violation when either limited parameter leaves Inside; a Yellow level
    // counts as well.
    auto bad = [&](int pos) {
        return limits.check(kBattery, f.value(kBattery, pos)).level != LimitLevel::Inside ||
               limits.check(kUptime, f.value(kUptime, pos)).level != LimitLevel::Inside;
    };
    const int n = f.index.size();
    // The start runs from -1 to n: in steps of 1 near both ends and of 37 in between. The forward
    // search starts after from, and the backward one below it, so from itself is never reported.
    for (int from = -1; from <= n; from += (from < 5 || from > n - 5) ? 1 : 37) {
        int forward = -1;
        for (int pos = from + 1; pos < n; ++pos)
            if (bad(pos)) {
                forward = pos;
                break;
            }
        int backward = -1;
        // Starting from min(from, n) lets a start of n search back from the last position.
        for (int pos = std::min(from, n) - 1; pos >= 0; --pos)
            if (bad(pos)) {
                backward = pos;
                break;
            }
        QCOMPARE(nextViolation(f.store, f.index, limits, plotted, from, +1), forward);
        QCOMPARE(nextViolation(f.store, f.index, limits, plotted, from, -1), backward);
    }
    // With no limits there is nothing to find in any direction.
    QCOMPARE(nextViolation(f.store, f.index, LimitSet(), plotted, -1, +1), -1);
    // With no plotted parameters, limits alone find nothing.
    QCOMPARE(nextViolation(f.store, f.index, limits, {}, -1, +1), -1);
}

void TestRangeStats::countsViolations()
{
    const Fixture f(6000);
    LimitSet limits;
    // Wide enough that whole buckets lie inside, and one that every value breaks.
    limits.set(kBattery, {{}, 6.2, 8.7, {}});
    // A red-high-free yellow high of 1.0 is broken by every uptime value near four thousand
    // million, so every position counts.
    limits.set(kUptime, {{}, {}, 1.0, {}});
    // The ranges cover the whole index, a middle stretch across bucket edges, and a single
    // position.
    for (const auto &[first, last] :
         {std::pair{0, f.index.size() - 1}, std::pair{1000, 4100}, std::pair{5, 5}}) {
        for (int p : {kBattery, kUptime}) {
            qint64 naive = 0;
            for (int pos = first; pos <= last; ++pos)
                naive += limits.check(p, f.value(p, pos)).level != LimitLevel::Inside;
            QCOMPARE(countViolations(f.store, f.index, limits, p, first, last), naive);
        }
    }
    // Parameter 0 has no limits, so it has no violations.
    QCOMPARE(countViolations(f.store, f.index, limits, 0, 0, 100), qint64(0));
}

QTEST_GUILESS_MAIN(TestRangeStats)
#include "tst_rangestats.moc"
