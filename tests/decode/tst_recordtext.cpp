// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/NumberText.h"
#include "decode/RecordText.h"

#include <cmath>

#include <QRandomGenerator>
#include <QTest>
#include <QTimeZone>

using namespace torven;

// Qt Test class. QTest runs each private slot as a test function, and a slot named with the suffix
// _data supplies the rows for the slot that has the same name without the suffix.
class TestRecordText : public QObject
{
    Q_OBJECT

private slots:
    void unixSecondsToDate_data();
    void unixSecondsToDate();
    void dateText_data();
    void dateText();
    void dateTextNeverShowsATimeZone();
    void numberText_data();
    void numberText();
    void everyBeaconValueInTheGeneralFormat();
};

void TestRecordText::unixSecondsToDate_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QDateTime>("expected");

    // Builds each expected value in UTC, so the rows do not depend on the time zone of the machine
    // running the test.
    auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
    };
    QTest::newRow("0") << 0.0 << utc(1970, 1, 1, 0, 0, 0);
    QTest::newRow("86399") << 86399.0 << utc(1970, 1, 1, 23, 59, 59);
    // 86400 seconds is exactly one day, so this row and the one above it sit on either side of the
    // first date change.
    QTest::newRow("86400") << 86400.0 << utc(1970, 1, 2, 0, 0, 0);
    QTest::newRow("2019 beacon") << 1550059200.0 << utc(2019, 2, 13, 12, 0, 0);
    // 1709251200 is 2024-03-01 00:00:00 UTC, so one second less is the last second of the leap
    // day.
    QTest::newRow("leap day 2024") << 1709251199.0 << utc(2024, 2, 29, 23, 59, 59);
    // 4294967295 is 2^32 - 1, which is beyond the signed 32-bit range. 4294967295 / 86400 gives
    // 49710 whole days and 23295 seconds left over, and 23295 seconds is 6 h 28 min 15 s.
    QTest::newRow("largest 32-bit count") << 4294967295.0 << utc(2106, 2, 7, 6, 28, 15);
}

void TestRecordText::unixSecondsToDate()
{
    QFETCH(double, seconds);
    QFETCH(QDateTime, expected);
    const auto date = recordtext::unixSecondsToDate(seconds);
    // The conversion returns an optional, and every row here expects it to hold a value.
    QVERIFY(date.has_value());
    QCOMPARE(*date, expected);
}

void TestRecordText::dateText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");

    // The rows come in pairs: exactly midnight drops the time part, while any other second, even
    // 00:00:01, keeps it.
    QTest::newRow("C, midnight: date alone") << "C" << 0.0 << "1 Jan 1970";
    QTest::newRow("C, last second of the day") << "C" << 86399.0 << "1 Jan 1970 23:59:59";
    QTest::newRow("C, next midnight") << "C" << 86400.0 << "2 Jan 1970";
    QTest::newRow("C, one second past midnight") << "C" << 86401.0 << "2 Jan 1970 00:00:01";
    QTest::newRow("de_DE") << "de_DE" << 86399.0 << "01.01.1970 23:59:59";
    // 1550016000 is 43200 seconds (12 hours) before the 2019 noon row, so it is midnight of 13 Feb
    // 2019 and the time is left out.
    QTest::newRow("de_DE midnight") << "de_DE" << 1550016000.0 << "13.02.2019";
    // This locale uses a 12-hour clock, so second 86399 reads 11:59:59 PM.
    QTest::newRow("en_US") << "en_US" << 86399.0 << "1/1/1970 11:59:59 PM";
    // The zone stands in brackets in this locale's long time: the brackets go with it.
    QTest::newRow("ca_ES") << "ca_ES" << 86399.0 << "1/1/1970 23:59:59";
}

void TestRecordText::dateText()
{
    QFETCH(QString, locale);
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    const auto date = recordtext::unixSecondsToDate(seconds);
    QVERIFY(date.has_value());
    // A QLocale is built from the row's locale name each time, so the expected text follows that
    // locale's date and time formats.
    QCOMPARE(recordtext::dateText(*date, QLocale(locale)), expected);
}

void TestRecordText::dateTextNeverShowsATimeZone()
{
    // The on-board clock is plain calendar arithmetic: no zone name, and nothing left over from
    // where a locale put one ("()", "[]", a trailing comma).
    const QDateTime date = *recordtext::unixSecondsToDate(86399);
    // Passing Any for language, script and territory asks Qt for every locale it knows, so each
    // locale's time format is checked.
    const auto locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    QStringList bad;
    for (const QLocale &locale : locales) {
        const QString text = recordtext::dateText(date, locale);
        // Comparing the text with its trimmed form catches blanks left at either end after a zone
        // is cut out.
        const bool leftover = text.contains(QLatin1String("()")) ||
                              text.contains(QLatin1String("[]")) ||
                              text.endsWith(QLatin1Char(',')) || text != text.trimmed();
        const bool zone =
            text.contains(QLatin1String("UTC")) || text.contains(QLatin1String("GMT"));
        if (leftover || zone)
            bad << locale.name() + QLatin1String(": ") + text;
    }
    // Failing locales are collected first, so a single run reports all of them at once instead of
    // stopping at the first.
    if (!bad.isEmpty())
        QFAIL(qPrintable(bad.join(QLatin1String("; "))));
}

void TestRecordText::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("0") << 0.0 << "C"
                       << "0";
    QTest::newRow("voltage") << 3.3 << "C"
                             << "3.3";
    QTest::newRow("voltage, decimal comma") << 3.3 << "de_DE"
                                            << "3,3";
    QTest::newRow("25.5, decimal comma") << 25.5 << "de_DE"
                                         << "25,5";
    QTest::newRow("0.1") << 0.1 << "C"
                         << "0.1";
    QTest::newRow("temperature") << -128.0 << "C"
                                 << "-128";
    QTest::newRow("UNIX time, no group separators") << 1550059200.0 << "de_DE"
                                                    << "1550059200";
    QTest::newRow("largest 32-bit count") << 4294967295.0 << "en_US"
                                          << "4294967295";
    QTest::newRow("fraction with group-sized integer part") << 12345.5 << "de_DE"
                                                            << "12345,5";
    QTest::newRow("15 significant digits") << 1.0 / 3 << "C"
                                           << "0.333333333333333";
    QTest::newRow("sum with binary noise") << 0.1 + 0.2 << "C"
                                           << "0.3";
    QTest::newRow("15-digit whole number") << 123456789012345.0 << "C"
                                           << "123456789012345";
    QTest::newRow("2^64 in exponent form") << std::ldexp(1.0, 64) << "C"
                                           << "1.84467440737096E+19";
    QTest::newRow("2^64, decimal comma") << std::ldexp(1.0, 64) << "de_DE"
                                         << "1,84467440737096E+19";
}

void TestRecordText::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(recordtext::numberText(value, QLocale(locale)), expected);
}

void TestRecordText::everyBeaconValueInTheGeneralFormat()
{
    // Whatever shortcut the number text takes, every value a beacon can hold must read as the
    // general format with 15 significant digits gives it.
    QList<double> values;
    for (int b = 0; b < 256; ++b)
        values << b / 10.0 << double(b - 128);
    QRandomGenerator random(42);
    for (int i = 0; i < 20000; ++i)
        values << double(random.generate());
    values << 65535.0 << 4294967295.0;
    for (double v : values) {
        const QString expected = QString::number(v, 'g', 15);
        if (numbertext::general(v, QStringLiteral(".")) != expected)
            QFAIL(qPrintable(QStringLiteral("%1 written as %2")
                                 .arg(expected, numbertext::general(v, QStringLiteral(".")))));
    }
}

QTEST_GUILESS_MAIN(TestRecordText)
#include "tst_recordtext.moc"
