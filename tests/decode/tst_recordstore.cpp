// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/RecordStore.h"

#include <array>

#include <QTest>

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
    QCOMPARE(store.rxTime(1), QByteArrayView("2019-02-13 12:00:00"));
}

QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_recordstore.moc"
