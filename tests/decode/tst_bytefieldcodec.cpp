// SPDX-License-Identifier: GPL-3.0-or-later

#include "ByteFieldCodec.h"
#include "decode/FrameBuffer.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

#include <QTest>

using namespace torven;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Each char converts to uint8_t, so a byte such as 0xFF keeps the value 255 instead of becoming
// negative.
std::vector<std::uint8_t> toBytes(const QByteArray &bytes)
{
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// A FrameBuffer whose slots position.. hold `bytes`, every other slot 0. Loaded from a frame
// longer than the buffer, so no slot is cleared behind it.
FrameBuffer bufferWith(int position, const QByteArray &bytes)
{
    // Index k of this vector lands in slot k when loaded, so the loop writes each row byte at its
    // own slot number.
    std::vector<std::uint8_t> frame(600, 0);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int slot = position + static_cast<int>(i);
        // Row bytes that fall outside the slots, such as slot 0 or slots past 512, are dropped.
        // This lets a row place a field partly outside the buffer.
        if (FrameBuffer::hasSlot(slot))
            frame[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(bytes[i]);
    }
    FrameBuffer fb;
    fb.load(frame.data(), frame.size());
    return fb;
}

using Reader = std::function<double(const FrameBuffer &, std::int16_t)>;

const std::map<QString, Reader> &readerTable()
{
    // Built once. The 8-bit and single-precision readers are wrapped to turn their results into
    // double; the other readers fit the Reader signature as they are.
    static const std::map<QString, Reader> table{
        {"ReadU8", [](const FrameBuffer &f, std::int16_t p) { return double(ReadU8(f, p)); }},
        {"ReadS8", [](const FrameBuffer &f, std::int16_t p) { return double(ReadS8(f, p)); }},
        {"ReadU16LE", ReadU16LE},
        {"ReadS16LE", ReadS16LE},
        {"ReadU16BE", ReadU16BE},
        {"ReadS16BE", ReadS16BE},
        {"ReadU32LE", ReadU32LE},
        {"ReadS32LE", ReadS32LE},
        {"ReadU32BE", ReadU32BE},
        {"ReadS32BE", ReadS32BE},
        {"ReadU64LE", ReadU64LE},
        {"ReadU64BE", ReadU64BE},
        {"ReadF32LE", [](const FrameBuffer &f, std::int16_t p) { return double(ReadF32LE(f, p)); }},
        {"ReadF32BE", [](const FrameBuffer &f, std::int16_t p) { return double(ReadF32BE(f, p)); }},
        {"ReadF64LE", ReadF64LE},
        {"ReadF64BE", ReadF64BE},
    };
    return table;
}

} // namespace

class TestByteFieldCodec : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and clears the handler. The lambda installed in
    // assembleInteger captures that test's local list, so it must never be called once the list is
    // gone.
    void cleanup() { setCodecNoticeHandler({}); }

    void assembleInteger_data();
    void assembleInteger();
    void assembleIntegerWithoutHandler();
    void readers_data();
    void readers();
    void integerReadersOutsideTheBuffer_data();
    void integerReadersOutsideTheBuffer();
};

void TestByteFieldCodec::assembleInteger_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // lowerBound is the slot number of data[0]. start and end are inclusive slot numbers, and the
    // byte at the lowest slot is the least significant.
    QTest::addColumn<int>("lowerBound");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("isUnsigned");
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("notices");

    const double two53 = std::ldexp(1.0, 53);
    QTest::newRow("34 12 unsigned") << hex("3412") << 1 << 1 << 2 << true << 4660.0 << 0;
    QTest::newRow("34 12 signed") << hex("3412") << 1 << 1 << 2 << false << 4660.0 << 0;
    QTest::newRow("FF FF unsigned") << hex("FFFF") << 1 << 1 << 2 << true << 65535.0 << 0;
    // Signed reading takes the top bit of the last byte as the sign: FF FF gives -1 and 00 80
    // gives -32768.
    QTest::newRow("FF FF signed") << hex("FFFF") << 1 << 1 << 2 << false << -1.0 << 0;
    QTest::newRow("00 80 signed") << hex("0080") << 1 << 1 << 2 << false << -32768.0 << 0;
    QTest::newRow("FF 7F signed") << hex("FF7F") << 1 << 1 << 2 << false << 32767.0 << 0;
    // A single byte is not read as signed even when asked, so 0xFF stays 255.
    QTest::newRow("single FF signed stays 255") << hex("FF") << 1 << 1 << 1 << false << 255.0 << 0;
    // An end of 0 or below reads up to the array's last slot. Start 2 covers slots 2..4, bytes 22
    // 33 44, giving 0x443322.
    QTest::newRow("end 0 reads start to the upper bound")
        << hex("11223344") << 1 << 2 << 0 << true << double(0x443322) << 0;
    QTest::newRow("end -5 reads start to the upper bound")
        << hex("11223344") << 1 << 1 << -5 << true << double(0x44332211) << 0;
    QTest::newRow("array with slots from 0") << hex("0102") << 0 << 0 << 1 << true << 513.0 << 0;
    // 2^64 - 1 has no exact double and rounds up to exactly 2^64.
    QTest::newRow("eight FF unsigned give exactly 2^64")
        << hex("FFFFFFFFFFFFFFFF") << 1 << 1 << 8 << true << std::ldexp(1.0, 64) << 0;
    // Seven FF sum to 2^56 - 1, which rounds to 2^56 before the sign byte takes 2^56 away.
    QTest::newRow("eight FF signed round to 0")
        << hex("FFFFFFFFFFFFFFFF") << 1 << 1 << 8 << false << 0.0 << 0;
    // These bytes are 0x0020000000000001, which is 2^53 + 1, halfway between two doubles. The tie
    // goes to the even 2^53, while 2^53 + 3 goes up to 2^53 + 4.
    QTest::newRow("2^53 + 1 rounds to 2^53")
        << hex("0100000000002000") << 1 << 1 << 8 << true << two53 << 0;
    QTest::newRow("2^53 + 3 rounds up to 2^53 + 4")
        << hex("0300000000002000") << 1 << 1 << 8 << true << two53 + 4 << 0;
    QTest::newRow("2^53 - 1 is exact")
        << hex("FFFFFFFFFFFF1F00") << 1 << 1 << 8 << true << two53 - 1 << 0;
    QTest::newRow("-2^63") << hex("0000000000000080") << 1 << 1 << 8 << false
                           << -std::ldexp(1.0, 63) << 0;

    // Only an end before the start, or a negative start, raises the notice and gives -1. The rows
    // after these, with ranges outside the array, give 0 with no notice.
    QTest::newRow("end before start: notice, -1")
        << hex("11223344") << 1 << 3 << 2 << true << -1.0 << 1;
    QTest::newRow("start -1: notice, -1") << hex("11223344") << 1 << -1 << 2 << false << -1.0 << 1;
    QTest::newRow("start 0 below the array: 0, no notice")
        << hex("11223344") << 1 << 0 << 2 << true << 0.0 << 0;
    QTest::newRow("end beyond the array: 0") << hex("11223344") << 1 << 1 << 5 << true << 0.0 << 0;
    QTest::newRow("start beyond the array: 0")
        << hex("11223344") << 1 << 5 << 6 << true << 0.0 << 0;
    QTest::newRow("array without slots: 0") << QByteArray() << 1 << 1 << 0 << true << 0.0 << 0;
    // With slots starting at 32767, an end of 32768 passes the 16-bit limit and the result is 0.
    QTest::newRow("bound beyond the 16-bit counter: 0")
        << hex("0102") << 32767 << 32767 << 32768 << true << 0.0 << 0;
    // Bounds near INT_MAX: the upper bound and the step past start lie beyond int.
    constexpr int intMax = std::numeric_limits<int>::max();
    // Neither row may wrap past INT_MAX; both expect 0 and no notice.
    QTest::newRow("slots up to INT_MAX, start INT_MAX: 0")
        << hex("0102") << intMax - 1 << intMax << intMax << true << 0.0 << 0;
    QTest::newRow("slots beyond INT_MAX, end 0: 0, no notice")
        << hex("0102") << intMax << intMax << 0 << true << 0.0 << 0;
}

void TestByteFieldCodec::assembleInteger()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, lowerBound);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(bool, isUnsigned);
    QFETCH(double, expected);
    QFETCH(int, notices);

    QStringList seen;
    // The handler collects every notice message, so the row's count and the exact text can be
    // checked.
    setCodecNoticeHandler([&](const QString &message) { seen << message; });
    const std::vector<std::uint8_t> data = toBytes(bytes);
    // SlotBytes pairs the bytes with the slot number of their first byte.
    const double value = AssembleInteger(SlotBytes{data, lowerBound}, start, end, isUnsigned);

    // Exact comparison: the rounding of large values is part of the contract.
    QCOMPARE(value, expected);
    QCOMPARE(seen.size(), notices);
    for (const QString &message : seen)
        QCOMPARE(message, QStringLiteral("Start record can not be greater then End record...!"));
}

void TestByteFieldCodec::assembleIntegerWithoutHandler()
{
    // Nobody listening: the notice is dropped and the result is still -1.
    const std::vector<std::uint8_t> data{1, 2};
    QCOMPARE(AssembleInteger(SlotBytes{data, 1}, 2, 1, true), -1.0);
}

void TestByteFieldCodec::readers_data()
{
    QTest::addColumn<QString>("reader");
    // position is the slot of the field's first byte; bufferWith puts the row bytes there.
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("expected");

    QTest::newRow("U8 255") << "ReadU8" << 1 << hex("FF") << 255.0;
    QTest::newRow("S8 127") << "ReadS8" << 1 << hex("7F") << 127.0;
    QTest::newRow("S8 128") << "ReadS8" << 1 << hex("80") << -128.0;
    // Slot 512 is the last slot. 0xC8 is 200, which read as signed is 200 - 256 = -56.
    QTest::newRow("S8 200") << "ReadS8" << 512 << hex("C8") << -56.0;
    QTest::newRow("U16LE") << "ReadU16LE" << 53 << hex("3412") << 4660.0;
    QTest::newRow("S16LE -1") << "ReadS16LE" << 53 << hex("FFFF") << -1.0;
    QTest::newRow("U16BE") << "ReadU16BE" << 53 << hex("1234") << 4660.0;
    QTest::newRow("S16BE -32768") << "ReadS16BE" << 53 << hex("8000") << -32768.0;
    // Slots 511 and 512 hold 01 02, which read little-endian is 0x0201 = 513.
    QTest::newRow("U16LE last two slots") << "ReadU16LE" << 511 << hex("0102") << 513.0;
    QTest::newRow("U32LE FF FF FF FF") << "ReadU32LE" << 23 << hex("FFFFFFFF") << 4294967295.0;
    QTest::newRow("S32LE FF FF FF FF") << "ReadS32LE" << 23 << hex("FFFFFFFF") << -1.0;
    QTest::newRow("U32BE") << "ReadU32BE" << 23 << hex("12345678") << double(0x12345678);
    QTest::newRow("S32BE -2^31") << "ReadS32BE" << 23 << hex("80000000") << -2147483648.0;
    // Eight FF bytes read unsigned round to 2^64, the same result as AssembleInteger gives.
    QTest::newRow("U64LE eight FF")
        << "ReadU64LE" << 1 << hex("FFFFFFFFFFFFFFFF") << std::ldexp(1.0, 64);
    QTest::newRow("U64LE 2^53 + 1")
        << "ReadU64LE" << 1 << hex("0100000000002000") << std::ldexp(1.0, 53);
    QTest::newRow("U64BE 2^53 + 1")
        << "ReadU64BE" << 1 << hex("0020000000000001") << std::ldexp(1.0, 53);
    // 00 00 80 3F is the little-endian image of 0x3F800000, which is 1.0 in single precision.
    QTest::newRow("F32LE 1.0") << "ReadF32LE" << 1 << hex("0000803F") << 1.0;
    QTest::newRow("F32BE 1.0") << "ReadF32BE" << 1 << hex("3F800000") << 1.0;
    QTest::newRow("F64LE 1.0") << "ReadF64LE" << 1 << hex("000000000000F03F") << 1.0;
    // 0xC004000000000000 is -2.5: the sign bit is set, the exponent gives 2, and the fraction is
    // 0.25.
    QTest::newRow("F64BE -2.5") << "ReadF64BE" << 1 << hex("C004000000000000") << -2.5;
    // Slots 510..512, the fourth byte missing and taken as 0: the image 00 00 80 00 is 2^-126.
    QTest::newRow("F32LE at 510 past the buffer")
        << "ReadF32LE" << 510 << hex("000080") << std::ldexp(1.0, -126);
    // In big-endian order the missing byte is the lowest, so the image is 3F 80 00 00, which is
    // 1.0.
    QTest::newRow("F32BE at 510 past the buffer") << "ReadF32BE" << 510 << hex("3F8000") << 1.0;
    // Slot 0 does not exist: the least significant byte is taken as 0, the rest read on.
    QTest::newRow("F64LE at slot 0") << "ReadF64LE" << 0 << hex("AA0000000000F03F") << 1.0;
    // A float field wholly past the slots reads 0, where the integer readers below throw instead.
    QTest::newRow("F64LE wholly outside") << "ReadF64LE" << 600 << QByteArray() << 0.0;
}

void TestByteFieldCodec::readers()
{
    QFETCH(QString, reader);
    QFETCH(int, position);
    QFETCH(QByteArray, bytes);
    QFETCH(double, expected);

    const FrameBuffer fb = bufferWith(position, bytes);
    // Readers take an int16_t position; every row's position, from -1 to 600, fits.
    QCOMPARE(readerTable().at(reader)(fb, static_cast<std::int16_t>(position)), expected);
}

void TestByteFieldCodec::integerReadersOutsideTheBuffer_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("position");

    // Each position leaves at least one byte of the field outside slots 1..512. The 16-bit field
    // at 512 needs slot 513, and the 64-bit field at 506 reaches 513.
    QTest::newRow("U8 at 0") << "ReadU8" << 0;
    QTest::newRow("S8 at 513") << "ReadS8" << 513;
    QTest::newRow("U16LE at 512") << "ReadU16LE" << 512;
    QTest::newRow("S32BE at -1") << "ReadS32BE" << -1;
    QTest::newRow("U64BE at 506") << "ReadU64BE" << 506;
}

void TestByteFieldCodec::integerReadersOutsideTheBuffer()
{
    // Integer readers leave a field outside slots 1..512 to the caller; they must not read past
    // the buffer.
    QFETCH(QString, reader);
    QFETCH(int, position);
    // A default buffer, so only the position decides the outcome.
    const FrameBuffer fb;
    QVERIFY_THROWS_EXCEPTION(std::out_of_range,
                             readerTable().at(reader)(fb, static_cast<std::int16_t>(position)));
}

QTEST_GUILESS_MAIN(TestByteFieldCodec)
#include "tst_bytefieldcodec.moc"
