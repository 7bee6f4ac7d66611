// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/ByteArena.h"
#include "decode/RecordStore.h"
#include "decode/TimeText.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <vector>

#include <QRandomGenerator>
#include <QTest>
#include <QTime>

using namespace torven;

namespace {

// Frame positions 1..58 of beacon number n: its number sits in the reset count (positions
// 23..26, Values[1]) so every record can be told apart.
std::array<std::uint8_t, kBeaconPayloadLength> payloadOf(std::uint32_t n)
{
    std::array<std::uint8_t, kBeaconPayloadLength> p{};
    p.fill(0x82); // 'A' in the call signs
    for (int i = 0; i < 4; ++i)
        p[static_cast<std::size_t>(22 + i)] = static_cast<std::uint8_t>(n >> (8 * i));
    return p;
}

void append(RecordStore &store, std::uint32_t n, QByteArrayView rxTime = "2019-02-13 12:00:00")
{
    store.append(payloadOf(n).data(), rxTime);
}

double numberIn(const RecordStore &store, int slot)
{
    return store.value(slot, 1);
}

} // namespace

class TestRecordStore : public QObject
{
    Q_OBJECT

private slots:
    void startsWithThousandEmptySlots();
    void keepsEveryBeaconBeyondTheThousandth();
    void resetForgetsTheCountButKeepsTheSlots();
    void refillingASlotOverwritesEveryField();
    void rxTimeIsCutTo19Characters();
    void rxSecondsAreThoseOfTheText_data();
    void rxSecondsAreThoseOfTheText();
    void rxTimesNearAndFarFromTheirBeacons_data();
    void rxTimesNearAndFarFromTheirBeacons();
    void valueRangeAndFindMatchAScan_data();
    void valueRangeAndFindMatchAScan();
    void everyParameterRangedOverRandomBeacons();
    void rangesFollowAReset();
    void lostRecordsAreLeftOut();
};

void TestRecordStore::startsWithThousandEmptySlots()
{
    const RecordStore store;
    QCOMPARE(store.recordCount(), 0);
    QVERIFY(store.hasSlot(1));
    QVERIFY(store.hasSlot(1000));
    QVERIFY(!store.hasSlot(0));
    // A slot never filled: zeros and empty texts.
    QCOMPARE(store.record(1000), BeaconRecord{});
    QCOMPARE(store.value(1, 1), 0.0);
}

void TestRecordStore::keepsEveryBeaconBeyondTheThousandth()
{
    RecordStore store;
    for (std::uint32_t n = 1; n <= 2345; ++n)
        append(store, n);
    QCOMPARE(store.recordCount(), 2345);
    QVERIFY(store.hasSlot(2345));
    for (int slot : {1, 999, 1000, 1001, 1002, 2000, 2345})
        QCOMPARE(numberIn(store, slot), double(slot));
    QCOMPARE(store.record(1001).rxTime, QStringLiteral("2019-02-13 12:00:00"));
}

void TestRecordStore::resetForgetsTheCountButKeepsTheSlots()
{
    RecordStore store;
    for (std::uint32_t n = 1; n <= 1500; ++n)
        append(store, n);
    store.reset();
    QCOMPARE(store.recordCount(), 0);

    // The record view may show a slot beyond the count: it holds the earlier beacon.
    QCOMPARE(numberIn(store, 2), 2.0);
    QCOMPARE(numberIn(store, 1400), 1400.0);

    // The next batch fills from slot 1 again; slots beyond its count keep the old beacons.
    append(store, 7001);
    append(store, 7002);
    QCOMPARE(store.recordCount(), 2);
    QCOMPARE(numberIn(store, 1), 7001.0);
    QCOMPARE(numberIn(store, 2), 7002.0);
    QCOMPARE(numberIn(store, 3), 3.0);
    QCOMPARE(numberIn(store, 1500), 1500.0);
    QVERIFY(store.hasSlot(1500));
}

void TestRecordStore::refillingASlotOverwritesEveryField()
{
    RecordStore store;
    auto first = payloadOf(1);
    first[16] = 'X';
    store.append(first.data(), "2019-02-13 12:00:00");
    store.reset();
    append(store, 2, {});
    const BeaconRecord r = store.record(1);
    QCOMPARE(r.values[1], 2.0);
    QCOMPARE(r.rxTime, QString());                   // nothing of the earlier time survives
    QCOMPARE(r.beaconText, QString(5, QChar(0x82))); // not the earlier 'X'
    QCOMPARE(r.callSigns, QStringLiteral("AAAAA -> AAAAAA"));
}

void TestRecordStore::rxTimeIsCutTo19Characters()
{
    RecordStore store;
    append(store, 1, "2019-02-13 12:00:00.999 UTC");
    QCOMPARE(store.record(1).rxTime, QStringLiteral("2019-02-13 12:00:00"));
    const ReceptionTime rx = store.rxTime(1);
    QCOMPARE(rx.view(), QByteArrayView("2019-02-13 12:00:00"));
}

void TestRecordStore::rxSecondsAreThoseOfTheText_data()
{
    QTest::addColumn<QList<QByteArray>>("texts"); // reception times of records 1, 2, ...
    QTest::newRow("one day") << QList<QByteArray>{"2019-02-13 12:00:00", "2019-02-13 12:00:05",
                                                  "2019-02-13 12:00:05"};
    QTest::newRow("day and year change")
        << QList<QByteArray>{"2019-12-31 23:59:59", "2020-01-01 00:00:00", "2019-12-31 23:59:58"};
    QTest::newRow("other shapes") << QList<QByteArray>{"13.02.2019 12:00:01", "2019/02/13 12:00",
                                                       "2019-02-13 12:00", "13.02.2019 12:00:01"};
    QTest::newRow("no time") << QList<QByteArray>{"", "no time", "2019-02-30 12:00:00",
                                                  "2019-02-13 24:00:00", "2019-02-13 12:00:00"};
    // Seconds 0 and 2^32 - 3 are the first and last kept as numbers; the rest are read again.
    QTest::newRow("edges of the numbers") << QList<QByteArray>{
        "1970-01-01 00:00:00", "1969-12-31 23:59:59", "2106-02-07 06:28:13", "2106-02-07 06:28:14",
        "2106-02-07 06:28:15", "2106-02-07 06:28:16", "9999-12-31 23:59:59", "0001-01-01 00:00:00"};
}

// Whether a time is kept with the record or lives in the frames, shared by the records after one
// stamp or not, the seconds are those of the text.
void TestRecordStore::rxSecondsAreThoseOfTheText()
{
    QFETCH(QList<QByteArray>, texts);
    ByteArena frames;
    const auto beacon = payloadOf(1);
    const std::uint64_t payloadAt = frames.append(beacon);
    RecordStore store(&frames);
    for (const QByteArray &t : texts) {
        append(store, 1, t);
        store.appendKept(payloadAt, t);
        const std::uint64_t at = frames.append(
            {reinterpret_cast<const std::uint8_t *>(t.data()), std::size_t(t.size())});
        RecordStore::Stamp stamp;
        if (!t.isEmpty())
            stamp = {RecordStore::Stamp::Kind::FrameText, std::uint8_t(t.size()), at};
        store.appendKept(payloadAt, stamp);
        store.appendKept(payloadAt, stamp); // a second beacon after the same stamp
    }
    // Stamps of milliseconds since 1970, one shared, and one that names no time.
    for (const std::uint64_t ms :
         {std::uint64_t{1550059200999}, std::uint64_t{1550059200999}, std::uint64_t{0},
          std::uint64_t{4294967294000}, std::uint64_t{4294967292999},
          std::uint64_t{253402300799999}, std::uint64_t{253402300800000}, ~std::uint64_t{0}}) {
        std::array<std::uint8_t, 8> bytes{};
        for (int k = 0; k < 8; ++k)
            bytes[std::size_t(k)] = std::uint8_t(ms >> (56 - 8 * k));
        const std::uint64_t at = frames.append(bytes);
        store.appendKept(payloadAt, {RecordStore::Stamp::Kind::FrameMilliseconds, 8, at});
    }
    for (int slot = 1; slot <= store.recordCount(); ++slot) {
        const ReceptionTime rx = store.rxTime(slot);
        QCOMPARE(store.rxSeconds(slot), timetext::secondsOf(rx.view()));
    }
}

void TestRecordStore::rxTimesNearAndFarFromTheirBeacons_data()
{
    // Bytes of other frames between a stamp and the beacons after it: a record keeps how far
    // before it its time lies up to about 16 KiB, and beyond that in a table.
    QTest::addColumn<int>("largestGap");
    QTest::addColumn<int>("beaconsPerStamp"); // at most
    QTest::newRow("near") << 200 << 3;
    QTest::newRow("around the edge") << 17'000 << 2;
    QTest::newRow("far") << 200'000 << 2;
    QTest::newRow("many beacons after one stamp") << 2'000 << 40;
}

// Beacons with their stamps before them in the frames, some beacons copied into the store and
// some times stored with the record, read back as appended; then the store reset and partly
// filled again: the new slots read the new times, the slots beyond them the old ones.
void TestRecordStore::rxTimesNearAndFarFromTheirBeacons()
{
    QFETCH(int, largestGap);
    QFETCH(int, beaconsPerStamp);
    QRandomGenerator random(7);
    ByteArena frames;
    RecordStore store(&frames);
    const std::vector<std::uint8_t> filler(std::size_t(largestGap) + 1, 0x55);
    auto fill = [&](int count, int firstSecond) {
        std::vector<QByteArray> expected;
        int second = firstSecond;
        while (int(expected.size()) < count) {
            const QByteArray text =
                QByteArray("2019-02-13 ") +
                QTime(0, 0).addSecs(second++).toString(QStringLiteral("HH:mm:ss")).toLatin1();
            const std::uint64_t at = frames.append(
                {reinterpret_cast<const std::uint8_t *>(text.data()), std::size_t(text.size())});
            const RecordStore::Stamp stamp{RecordStore::Stamp::Kind::FrameText,
                                           std::uint8_t(text.size()), at};
            const int beacons = 1 + int(random.bounded(beaconsPerStamp));
            for (int b = 0; b < beacons && int(expected.size()) < count; ++b) {
                frames.append({filler.data(), std::size_t(random.bounded(largestGap + 1))});
                const auto n = std::uint32_t(expected.size() + 1);
                switch (random.bounded(4)) {
                case 0: // the beacon copied, its time too
                    append(store, n, text);
                    break;
                case 1: // the beacon in the frames, its time kept with the record
                    store.appendKept(frames.append(payloadOf(n)), text);
                    break;
                default:
                    store.appendKept(frames.append(payloadOf(n)), stamp);
                }
                expected.push_back(text);
            }
        }
        return expected;
    };
    auto check = [&](const std::vector<QByteArray> &expected, int from) {
        for (int i = from; i < int(expected.size()); ++i) {
            const ReceptionTime rx = store.rxTime(i + 1);
            if (rx.view() != QByteArrayView(expected[std::size_t(i)]))
                return QStringLiteral("slot %1: %2 instead of %3")
                    .arg(i + 1)
                    .arg(rx.toString(), QString::fromLatin1(expected[std::size_t(i)]));
            if (store.rxSeconds(i + 1) != timetext::secondsOf(rx.view()))
                return QStringLiteral("slot %1: other seconds").arg(i + 1);
        }
        return QString();
    };
    const std::vector<QByteArray> first = fill(600, 0);
    QCOMPARE(check(first, 0), QString());
    store.reset();
    const std::vector<QByteArray> second = fill(250, 40'000);
    QCOMPARE(store.recordCount(), 250);
    QCOMPARE(check(second, 0), QString());
    QCOMPARE(check(first, 250), QString());
}

namespace {

// A payload whose field of parameter `index` holds `raw`.
std::array<std::uint8_t, kBeaconPayloadLength> payloadWith(int index, std::uint32_t raw)
{
    std::array<std::uint8_t, kBeaconPayloadLength> p{};
    const ParameterInfo &info = kParameterTable[std::size_t(index)];
    const int bytes = info.reading == FieldReading::U8      ? 1
                      : info.reading == FieldReading::U16LE ? 2
                                                            : 4;
    for (int i = 0; i < bytes; ++i)
        p[std::size_t(info.position - 1 + i)] = std::uint8_t(raw >> (8 * i));
    return p;
}

using Pattern = std::function<std::uint32_t(int r, QRandomGenerator &random)>;

} // namespace

Q_DECLARE_METATYPE(Pattern)

void TestRecordStore::valueRangeAndFindMatchAScan_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("index");
    QTest::addColumn<Pattern>("pattern");
    const Pattern random32 = [](int, QRandomGenerator &g) { return g.generate(); };
    const Pattern randomByte = [](int, QRandomGenerator &g) { return g.bounded(256u); };
    const Pattern rising = [](int r, QRandomGenerator &) { return std::uint32_t(r); };
    const Pattern falling = [](int r, QRandomGenerator &) { return std::uint32_t(1'000'000 - r); };
    const Pattern spikes = [](int r, QRandomGenerator &) { return r % 4099 == 7 ? 250u : 10u; };
    const Pattern constant = [](int, QRandomGenerator &) { return 42u; };
    // Few records, bucket edges, and enough for three levels of buckets (64^3 = 262144).
    QTest::newRow("no records") << 0 << 2 << random32;
    QTest::newRow("1 record") << 1 << 2 << random32;
    QTest::newRow("63 records") << 63 << 3 << randomByte;
    QTest::newRow("64 records") << 64 << 3 << randomByte;
    QTest::newRow("65 records") << 65 << 3 << randomByte;
    QTest::newRow("4097, uptime rising") << 4097 << 2 << rising;
    QTest::newRow("9000, temperature (excess 128)") << 9000 << 8 << randomByte;
    QTest::newRow("9000, voltage (tenths)") << 9000 << 16 << randomByte;
    QTest::newRow("9000, current falling (16 bit)") << 9000 << 19 << falling;
    QTest::newRow("20000, spikes") << 20000 << 3 << spikes;
    QTest::newRow("20000, constant") << 20000 << 3 << constant;
    QTest::newRow("270000, random 32 bit") << 270000 << 7 << random32;
}

void TestRecordStore::valueRangeAndFindMatchAScan()
{
    QFETCH(int, records);
    QFETCH(int, index);
    QFETCH(Pattern, pattern);
    QRandomGenerator random(records);
    RecordStore store;
    for (int r = 1; r <= records; ++r)
        store.append(payloadWith(index, pattern(r, random)).data(), {});
    QCOMPARE(store.recordCount(), records);
    if (records == 0)
        return;
    QList<double> values(records);
    for (int r = 1; r <= records; ++r)
        values[r - 1] = store.value(r, index);

    // Runs that start and end on bucket edges, next to them, and anywhere.
    QList<std::pair<int, int>> runs{{1, records}, {records, records}, {1, 1}};
    for (int edge : {64, 65, 4096, 4097, 262144, 262145}) {
        if (edge < records)
            runs.append({edge, records});
        if (edge <= records)
            runs.append({1, edge});
        if (edge + 300 <= records)
            runs.append({edge, edge + 300});
    }
    for (int i = 0; i < 200; ++i) {
        const int a = 1 + int(random.bounded(records));
        const int b = 1 + int(random.bounded(records));
        runs.append({std::min(a, b), std::max(a, b)});
    }
    for (const auto &[first, last] : runs) {
        const auto [lo, hi] =
            std::minmax_element(values.cbegin() + (first - 1), values.cbegin() + last);
        const RecordStore::ValueRange range = store.valueRange(index, first, last);
        if (range.low != *lo || range.high != *hi)
            QFAIL(qPrintable(QStringLiteral("slots %1..%2: %3..%4, a scan gives %5..%6")
                                 .arg(first)
                                 .arg(last)
                                 .arg(range.low)
                                 .arg(range.high)
                                 .arg(*lo)
                                 .arg(*hi)));
        // The first slot whose value lies in a band around a value of the run, and in a band
        // no slot of the run reaches.
        const double pick = values[(first + last) / 2 - 1];
        for (const auto &[low, high] : {std::pair{pick, pick}, std::pair{pick - 1.5, pick + 0.05},
                                        std::pair{*hi + 1, *hi + 2}, std::pair{*lo, *lo}}) {
            int expected = 0;
            for (int r = first; r <= last && expected == 0; ++r) {
                if (values[r - 1] >= low && values[r - 1] <= high)
                    expected = r;
            }
            const int found = store.findValue(index, first, last, low, high);
            if (found != expected)
                QFAIL(qPrintable(
                    QStringLiteral("slots %1..%2, values %3..%4: slot %5, a scan gives %6")
                        .arg(first)
                        .arg(last)
                        .arg(low)
                        .arg(high)
                        .arg(found)
                        .arg(expected)));
        }
    }
}

// Every byte of every beacon random: each parameter's range over runs across many buckets is the
// one a scan finds, whatever the width and place of its field.
void TestRecordStore::everyParameterRangedOverRandomBeacons()
{
    QRandomGenerator random(5);
    RecordStore store;
    constexpr int records = 64 * 70 + 5;
    for (int r = 1; r <= records; ++r) {
        std::array<std::uint8_t, kBeaconPayloadLength> p{};
        for (std::uint8_t &b : p)
            b = std::uint8_t(random.bounded(256));
        store.append(p.data(), {});
    }
    for (int index = 0; index < kParameterCount; ++index) {
        for (const auto &[first, last] : {std::pair{1, records}, std::pair{65, 64 * 64},
                                          std::pair{64 * 3, 64 * 69 + 1}, std::pair{100, 4200}}) {
            double lo = store.value(first, index);
            double hi = lo;
            for (int r = first; r <= last; ++r) {
                lo = std::min(lo, store.value(r, index));
                hi = std::max(hi, store.value(r, index));
            }
            const RecordStore::ValueRange range = store.valueRange(index, first, last);
            if (range.low != lo || range.high != hi)
                QFAIL(qPrintable(QStringLiteral("parameter %1, slots %2..%3: %4..%5, a scan gives "
                                                "%6..%7")
                                     .arg(index)
                                     .arg(first)
                                     .arg(last)
                                     .arg(range.low)
                                     .arg(range.high)
                                     .arg(lo)
                                     .arg(hi)));
        }
    }
}

void TestRecordStore::rangesFollowAReset()
{
    // The next batch overwrites the slots from 1: its ranges know nothing of the slots before.
    RecordStore store;
    for (std::uint32_t n = 1; n <= 5000; ++n)
        append(store, n * 1000);
    QCOMPARE(store.valueRange(1, 1, 5000).high, 5'000'000.0);
    store.reset();
    for (std::uint32_t n = 1; n <= 130; ++n)
        append(store, n);
    QCOMPARE(store.valueRange(1, 1, 130).low, 1.0);
    QCOMPARE(store.valueRange(1, 1, 130).high, 130.0);
    QCOMPARE(store.findValue(1, 1, 130, 129.5, 1e9), 130);
}

// Records whose bytes in the frames were lost read as empty slots, and the ranges and searches of
// values over any run leave them out, as a scan of the others does.
void TestRecordStore::lostRecordsAreLeftOut()
{
    constexpr int kRecords = 9000;
    constexpr int kIndex = 3;
    QRandomGenerator random(7);
    ByteArena frames;
    RecordStore store(&frames);
    std::vector<std::uint64_t> at(kRecords + 1);
    for (int r = 1; r <= kRecords; ++r) {
        at[std::size_t(r)] = frames.append(payloadWith(kIndex, random.bounded(256u)));
        store.appendKept(at[std::size_t(r)], "2019-02-13 12:00:00");
    }
    // One record copied into the store itself keeps its bytes whatever happens to the frames.
    store.append(payloadWith(kIndex, 5).data(), "2019-02-13 12:00:01");
    const int count = store.recordCount();
    QList<double> values(count);
    for (int r = 1; r <= count; ++r)
        values[r - 1] = store.value(r, kIndex);

    // Bytes lost at two places: a run on bucket edges, then everything from a point on.
    auto lostFrom = [](std::uint64_t from, std::uint64_t to) {
        return [from, to](std::uint64_t offset, std::uint64_t length) {
            return offset + length <= from || offset >= to;
        };
    };
    QCOMPARE(store.markLost(lostFrom(at[4096], at[4160])), 64);
    QCOMPARE(store.markLost(lostFrom(at[7001] + 57, ~std::uint64_t{0})), kRecords - 7000);
    QCOMPARE(store.markLost(lostFrom(at[7001], ~std::uint64_t{0})), 0); // nothing new
    auto lost = [](int r) { return (r >= 4096 && r < 4160) || (r >= 7001 && r <= kRecords); };
    QCOMPARE(store.lostCount(), 64 + kRecords - 7000);
    QCOMPARE(store.lostCount(4000, 4100), 5);
    QCOMPARE(store.firstReadable(4096, 4200), 4160);
    QCOMPARE(store.lastReadable(1, 4159), 4095);
    QCOMPARE(store.firstReadable(7001, kRecords), kRecords + 1);
    QCOMPARE(store.lastReadable(7001, kRecords), 7000);
    for (int r = 1; r <= count; ++r) {
        QCOMPARE(store.isLost(r), lost(r));
        if (lost(r)) {
            QCOMPARE(store.rxTime(r).length(), 0);
            QVERIFY(!store.rxSeconds(r));
        }
    }
    QCOMPARE(store.value(count, kIndex), 5.0);

    QList<std::pair<int, int>> runs{{1, count},    {4000, 4200},     {4096, 4159},  {4100, 4160},
                                    {6990, count}, {7001, kRecords}, {count, count}};
    for (int i = 0; i < 200; ++i) {
        const int a = 1 + int(random.bounded(count));
        const int b = 1 + int(random.bounded(count));
        runs.append({std::min(a, b), std::max(a, b)});
    }
    for (const auto &[first, last] : runs) {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        for (int r = first; r <= last; ++r) {
            if (!lost(r)) {
                lo = std::min(lo, values[r - 1]);
                hi = std::max(hi, values[r - 1]);
            }
        }
        if (lo > hi)
            continue; // every one lost: nothing to compare
        const RecordStore::ValueRange range = store.valueRange(kIndex, first, last);
        QCOMPARE(range.low, lo);
        QCOMPARE(range.high, hi);
        for (const double v : {lo, hi, -1000.0}) {
            int expected = 0;
            for (int r = first; r <= last && expected == 0; ++r) {
                if (!lost(r) && values[r - 1] == v)
                    expected = r;
            }
            QCOMPARE(store.findValue(kIndex, first, last, v, v), expected);
        }
    }

    // A new batch starts with nothing lost.
    store.reset();
    append(store, 1);
    QVERIFY(!store.isLost(1));
    QCOMPARE(store.lostCount(), 0);
}

QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_recordstore.moc"
