// SPDX-License-Identifier: GPL-3.0-or-later

// Reception-time texts as "Go to beacon…" reads them.

#include "decode/BeaconLookup.h"

#include <QTest>

using namespace torven::beaconlookup;

class TestBeaconLookup : public QObject
{
    Q_OBJECT

private slots:
    void timeKeyOfReceptionTexts_data();
    void timeKeyOfReceptionTexts();
};

void TestBeaconLookup::timeKeyOfReceptionTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("time"); // empty: no time

    // timeText writes the key as "yyyy-MM-dd HH:mm:ss". Missing seconds become 00 and a date alone
    // becomes midnight.
    QTest::newRow("ISO") << QByteArray("2024-11-02 07:10:00") << "2024-11-02 07:10:00";
    QTest::newRow("slashes, no seconds") << QByteArray("2024/11/02 07:10") << "2024-11-02 07:10:00";
    // Dotted dates are read day first, then month, then a four-digit year.
    QTest::newRow("day first") << QByteArray("02.11.2024 07:10:09") << "2024-11-02 07:10:09";
    QTest::newRow("cut after the seconds")
        << QByteArray("2025-01-16 00:01:30") << "2025-01-16 00:01:30";
    // Words before the date are passed over.
    QTest::newRow("words before") << QByteArray("RX 2024-11-02 07:10") << "2024-11-02 07:10:00";
    QTest::newRow("date alone") << QByteArray("2024-11-02") << "2024-11-02 00:00:00";
    QTest::newRow("leap day") << QByteArray("2024-02-29 23:59:59") << "2024-02-29 23:59:59";
    // An impossible date or time gives no key, instead of rolling over into the next day or month.
    QTest::newRow("no leap day") << QByteArray("2023-02-29 12:00:00") << "";
    QTest::newRow("month 13") << QByteArray("2024-13-01 12:00:00") << "";
    QTest::newRow("hour 24") << QByteArray("2024-11-02 24:00:00") << "";
    // A two-digit year is not guessed at, so there is no key.
    QTest::newRow("two-digit year") << QByteArray("02.11.24 07:10:00") << "";
    // A non-digit at the end of the seconds still yields a key with seconds 00, and one byte more
    // changes nothing.
    QTest::newRow("ISO shape, a letter for a digit")
        << QByteArray("2019-02-13 12:00:0Z") << "2019-02-13 12:00:00";
    QTest::newRow("the same one byte longer")
        << QByteArray("2019-02-13 12:00:0Z_") << "2019-02-13 12:00:00";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("digits without end") << QByteArray("2024-11-0212345678901") << "";
}

void TestBeaconLookup::timeKeyOfReceptionTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, time);
    const std::optional<TimeKey> key = timeKey(text);
    // An empty optional becomes an empty string, so it compares equal to the "" rows.
    QCOMPARE(key ? timeText(*key) : QString(), time);
}

QTEST_GUILESS_MAIN(TestBeaconLookup)
#include "tst_beaconlookup.moc"
