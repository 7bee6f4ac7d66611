// SPDX-License-Identifier: GPL-3.0-or-later

#include "HexConversions.h"

#include "intake/HexText.h"

#include <QTest>

using namespace torven;
using namespace torven::testing;

class TestHexText : public QObject
{
    Q_OBJECT

private slots:
    void byteToHex2_data();
    void byteToHex2();
    void parseHexText_data();
    void parseHexText();
    void everyByteRoundTrips();
    void writeListsEveryByteAtAnyLengthAndOffset();
};

// Values print as two upper-case digits with a leading zero, so 10 gives "0A" and 255 gives "FF".
void TestHexText::byteToHex2_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 0 << "00";
    QTest::newRow("10") << 10 << "0A";
    QTest::newRow("16") << 16 << "10";
    QTest::newRow("171") << 171 << "AB";
    QTest::newRow("255") << 255 << "FF";
}

void TestHexText::byteToHex2()
{
    QFETCH(int, value);
    QFETCH(QString, expected);
    QCOMPARE(ByteToHex2(value), expected);
}

// A 0x or &h prefix in either case is skipped, then digits are read up to the first non-hex
// character: "1G" gives 1, text with no digit gives 0, and more than two digits are read, "1234"
// giving 0x1234.
void TestHexText::parseHexText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("C0") << "C0" << 192;
    QTest::newRow("lower case") << "c0" << 192;
    QTest::newRow("0x1F") << "0x1F" << 31;
    QTest::newRow("0X1f") << "0X1f" << 31;
    QTest::newRow("&hff") << "&hff" << 255;
    QTest::newRow("&HFF") << "&HFF" << 255;
    QTest::newRow("G1: no digit") << "G1" << 0;
    QTest::newRow("digits up to the first non-digit") << "1G" << 1;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("prefix alone") << "0x" << 0;
    QTest::newRow("&H alone") << "&H" << 0;
    QTest::newRow("00") << "00" << 0;
    QTest::newRow("0 alone is a digit, not a prefix") << "0" << 0;
    QTest::newRow("four digits") << "1234" << 0x1234;
}

void TestHexText::parseHexText()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(ParseHexText(text), expected);
}

void TestHexText::everyByteRoundTrips()
{
    // Every byte value reads back from its two digits.
    for (int b = 0; b < 256; ++b)
        QCOMPARE(ParseHexText(ByteToHex2(b)), b);
}

void TestHexText::writeListsEveryByteAtAnyLengthAndOffset()
{
    // Long runs go 16 bytes at a time, the rest one by one: every length and start offset around
    // those steps gives the same text as QByteArray::toHex, and nothing is written past 2 * n.
    QByteArray bytes;
    // The source is i * 7 mod 256 over 768 bytes; since 7 is odd, each run of 256 holds every byte
    // value once.
    for (int i = 0; i < 3 * 256; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    // Offsets shift the start by 1 and 15 bytes; 15 + 700 = 715 stays inside the 768 bytes.
    for (int offset : {0, 1, 15}) {
        for (int n : {0, 1, 15, 16, 17, 31, 32, 33, 256, 700}) {
            // Four '#' bytes past 2 * n show any write beyond the end.
            QByteArray out(2 * n + 4, '#');
            const auto *from = reinterpret_cast<const std::uint8_t *>(bytes.constData()) + offset;
            // write returns the position after its last character, so end minus start must be 2 *
            // n.
            const char *end = hex::write(from, static_cast<std::size_t>(n), out.data());
            QCOMPARE(end - out.constData(), 2 * n);
            QCOMPARE(out.left(2 * n), bytes.mid(offset, n).toHex().toUpper());
            QCOMPARE(out.right(4), QByteArray("####"));
        }
    }
}

QTEST_GUILESS_MAIN(TestHexText)
#include "tst_hextext.moc"
