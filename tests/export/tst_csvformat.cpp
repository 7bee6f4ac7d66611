// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/NumberText.h"
#include "decode/BeaconPayload.h"
#include "decode/RecordStore.h"
#include "export/BeaconNumberTexts.h"
#include "export/CsvFormat.h"

#include <QBuffer>

#include <QRandomGenerator>
#include <QTest>

using namespace torven;

namespace {

using Payload = std::array<std::uint8_t, kBeaconPayloadLength>;

// The line as the general number format writes the decoded values, one by one.
QByteArray referenceLine(const QByteArray &rxTime, const Payload &payload, const QString &separator)
{
    // The reference line is the receive time, then each of the kParameterCount decoded values in
    // the general format with a ';' after each, then CRLF. It is built value by value, so it does
    // not share the writer's tables.
    QByteArray line = rxTime + ';';
    for (int i = 0; i < kParameterCount; ++i)
        line += numbertext::general(payload::value(payload.data(), i), separator).toLatin1() + ';';
    return line + "\r\n";
}

QByteArray fastLine(const QByteArray &rxTime, const Payload &payload,
                    const BeaconNumberTexts &numbers)
{
    // The zero-filled buffer is kMaxLineLength bytes long, and writeLine returns a pointer just
    // past its last byte. Truncating to that pointer leaves exactly the written line, provided the
    // line fits the buffer.
    QByteArray line(static_cast<qsizetype>(csv::kMaxLineLength), '\0');
    const char *end = csv::writeLine(line.data(), rxTime, payload.data(), numbers);
    line.truncate(end - line.constData());
    return line;
}

} // namespace

class TestCsvFormat : public QObject
{
    Q_OBJECT

private slots:
    void lineAgreesWithTheGeneralFormat_data();
    void lineAgreesWithTheGeneralFormat();
    void wholeNumbersAtEveryDigitCount();
    void textFields_data();
    void textFields();
    void windowExportQuotesTheSameWay();
};

void TestCsvFormat::lineAgreesWithTheGeneralFormat_data()
{
    QTest::addColumn<QString>("separator");
    QTest::newRow("point") << ".";
    QTest::newRow("comma") << ",";
}

void TestCsvFormat::lineAgreesWithTheGeneralFormat()
{
    // Every byte value in every field (the one-byte fields are written from tables), and random
    // beacons for the wide ones.
    QFETCH(QString, separator);
    // Only the separator's first character is passed, as a single byte.
    const BeaconNumberTexts numbers(separator.at(0).toLatin1());
    for (int b = 0; b < 256; ++b) {
        Payload payload;
        // Filling the whole payload with b puts the same byte into every field, so across the loop
        // each field sees all 256 values.
        payload.fill(static_cast<std::uint8_t>(b));
        QCOMPARE(fastLine("2024-11-02 07:08:09", payload, numbers),
                 referenceLine("2024-11-02 07:08:09", payload, separator));
    }
    QRandomGenerator random(11);
    for (int n = 0; n < 2000; ++n) {
        Payload payload;
        for (std::uint8_t &b : payload)
            b = static_cast<std::uint8_t>(random.bounded(256));
        // left() with a length from 0 to 19 takes a prefix of the 19-character stamp, which ranges
        // from empty to the whole stamp.
        const QByteArray rx = QByteArray("2019-02-13 12:01:01").left(random.bounded(20));
        QCOMPARE(fastLine(rx, payload, numbers), referenceLine(rx, payload, separator));
    }
}

void TestCsvFormat::wholeNumbersAtEveryDigitCount()
{
    QList<std::uint32_t> values{0, 4294967295u};
    // For each power of ten, p - 1, p and p + 1 straddle a change in digit count, for example 999,
    // 1000, 1001. p is 64-bit, so the final step to 10^10 does not overflow and the loop ends.
    for (std::uint64_t p = 1; p <= 1000000000; p *= 10)
        values << static_cast<std::uint32_t>(p - 1) << static_cast<std::uint32_t>(p)
               << static_cast<std::uint32_t>(p + 1);
    for (std::uint32_t v : values) {
        // Sixteen bytes hold the ten digits of the largest 32-bit value with room to spare.
        char out[16];
        const char *end = BeaconNumberTexts::writeUnsigned(out, v);
        QCOMPARE(QByteArray(out, end - out), QByteArray::number(v));
    }
}

void TestCsvFormat::textFields_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("a time stamp stays as it is")
        << QByteArray("2024-11-02 07:08:09") << QByteArray("2024-11-02 07:08:09");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("tab and blanks need nothing")
        << QByteArray("2024\t 07") << QByteArray("2024\t 07");
    QTest::newRow("semicolon") << QByteArray("2024;07") << QByteArray("\"2024;07\"");
    QTest::newRow("quotes are doubled")
        << QByteArray("say \"2024\"") << QByteArray("\"say \"\"2024\"\"\"");
    QTest::newRow("CR") << QByteArray("2024\r07") << QByteArray("\"2024\r07\"");
    QTest::newRow("LF") << QByteArray("2024\n07") << QByteArray("\"2024\n07\"");
    // A leading =, +, - or @ gets an apostrophe in front of it. The same characters later in the
    // text are left alone, as the next rows show.
    QTest::newRow("formula =") << QByteArray("=HYPERLINK(2024)") << QByteArray("'=HYPERLINK(2024)");
    QTest::newRow("formula +") << QByteArray("+2024") << QByteArray("'+2024");
    QTest::newRow("formula -") << QByteArray("-2024") << QByteArray("'-2024");
    QTest::newRow("formula @") << QByteArray("@SUM(2024)") << QByteArray("'@SUM(2024)");
    QTest::newRow("formula character later") << QByteArray("2024=1+1") << QByteArray("2024=1+1");
    // The apostrophe goes inside the quotes, since the field still needs quoting for its semicolon
    // and quotes.
    QTest::newRow("formula with a semicolon")
        << QByteArray("=1;\"2024\"") << QByteArray("\"'=1;\"\"2024\"\"\"");
    // Nineteen quotes are each doubled to 38 and then enclosed in two more, 40 bytes in all.
    QTest::newRow("19 quotes") << QByteArray(19, '"') << "\"" + QByteArray(38, '"') + "\"";
}

void TestCsvFormat::textFields()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, field);
    // The worst case is 2n + 3 bytes: every byte a doubled quote, plus two enclosing quotes and an
    // apostrophe. The '#' fill makes any write outside the returned end show up in the comparison.
    QByteArray out(2 * text.size() + 3, '#');
    const char *end = csv::writeText(out.data(), text);
    QCOMPARE(QByteArray(out.constData(), end - out.constData()), field);

    // In a whole line the field is followed by the values as ever.
    Payload payload{};
    const BeaconNumberTexts numbers;
    const QByteArray line = fastLine(text, payload, numbers);
    QVERIFY(line.startsWith(field + ';'));
    // After the field, the rest of the line must match a reference line that has an empty time,
    // starting from its first ';'.
    QCOMPARE(line.mid(field.size()), referenceLine(QByteArray(), payload, QStringLiteral(".")));
}

void TestCsvFormat::windowExportQuotesTheSameWay()
{
    // The window's CSV export writes its records through the same line writer.
    RecordStore records;
    Payload payload{};
    // This time stamp needs both the apostrophe and quoting, so it tests that the window export
    // escapes it the same way.
    records.append(payload.data(), "=cmd;\"2024\"");
    records.append(payload.data(), "2024-11-02 07:08:09");
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QVERIFY(csv::write(out, records, csv::defaultCaptions(), QStringLiteral(".")));
    // Splitting on '\n' gives the line before the records, the two records, and the empty piece
    // after the final line break, four in all.
    const QList<QByteArray> lines = out.data().split('\n');
    QCOMPARE(lines.size(), 4);
    // The all-zero payload makes the first value after the time field read 0.
    QVERIFY(lines[1].startsWith("\"'=cmd;\"\"2024\"\"\";0;"));
    QVERIFY(lines[2].startsWith("2024-11-02 07:08:09;0;"));
}

QTEST_GUILESS_MAIN(TestCsvFormat)
#include "tst_csvformat.moc"
