// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReferenceDecoder.h"

#include "decode/BeaconDecoder.h"
#include "decode/FrameBuffer.h"
#include "decode/RecordStore.h"

#include <vector>

#include <QRandomGenerator>
#include <QTest>

using namespace torven;

namespace {

// QByteArray::fromHex turns a row's hex digits into raw bytes, two digits per byte, so each test
// row states its field bytes in frame order.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A 59-byte frame of zeros with `bytes` from frame position `position` on.
QByteArray frameWith(int position, const QByteArray &bytes)
{
    // A zero frame, so every parameter a row does not set reads as its zero byte; a temperature,
    // for example, reads -128.
    QByteArray frame(59, '\0');
    // Every field the rows place ends by byte 58, so the replace overwrites in place and the frame
    // keeps its 59 bytes.
    frame.replace(position, bytes.size(), bytes);
    return frame;
}

FrameBuffer loaded(const QByteArray &frame)
{
    FrameBuffer fb;
    // Byte k of the frame goes to slot k. Byte 0 reaches no slot, slots 1..58 hold bytes 1..58,
    // and slot 59 is set to 0.
    fb.load(reinterpret_cast<const std::uint8_t *>(frame.constData()),
            static_cast<std::size_t>(frame.size()));
    return fb;
}

// The record as the field readers build it and as the store gives it back; both must agree.
struct Decoded
{
    // Built by testing::decodeWithReaders from the loaded buffer and the same stamp.
    BeaconRecord viaReaders;
    // Record 1 of a fresh RecordStore after BeaconDecoder has decoded the frame into it.
    BeaconRecord viaStore;
};

Decoded decodeBoth(const QByteArray &frame, QByteArrayView stamp = {})
{
    const FrameBuffer fb = loaded(frame);
    // A fresh store per call, so the single decoded beacon is record 1 and no earlier beacon can
    // be read back in its place.
    RecordStore store;
    BeaconDecoder(store).decode(fb, stamp);
    // The reader path gets the very same FrameBuffer and stamp, so any difference between the two
    // records comes from the decoding paths alone.
    return {testing::decodeWithReaders(fb, stamp), store.record(1)};
}

// Builds a string from UTF-16 code units, for expected texts that hold a NUL or codes above 127.
QString fromCodes(std::initializer_list<char16_t> codes)
{
    QString text;
    for (char16_t c : codes)
        text += QChar(c);
    return text;
}

} // namespace

class TestBeaconDecoder : public QObject
{
    Q_OBJECT

private slots:
    void parameterConversions_data();
    void parameterConversions();
    void callSigns_data();
    void callSigns();
    void beaconTextKeepsEveryByte();
    void rxTime_data();
    void rxTime();
    void readersAgreeWithTheStoreOnRandomFrames();
};

void TestBeaconDecoder::parameterConversions_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("expected");

    // Each row gives a frame position, the field bytes, the index in values and the expected
    // number. Multi-byte fields are little-endian, so 00 01 00 00 at position 23 is 256.
    QTest::newRow("mode 2") << 22 << hex("02") << 0 << 2.0;
    QTest::newRow("reset count 01 00 00 00") << 23 << hex("01000000") << 1 << 1.0;
    QTest::newRow("reset count 00 01 00 00") << 23 << hex("00010000") << 1 << 256.0;
    QTest::newRow("reset count FF FF FF FF, never negative")
        << 23 << hex("FFFFFFFF") << 1 << 4294967295.0;
    QTest::newRow("uptime") << 27 << hex("78563412") << 2 << double(0x12345678);
    QTest::newRow("gyro norm 255") << 31 << hex("FF") << 3 << 255.0;
    QTest::newRow("EPS resets") << 32 << hex("00000080") << 4 << 2147483648.0;
    QTest::newRow("boot cause") << 36 << hex("05") << 5 << 5.0;
    QTest::newRow("battery mode") << 37 << hex("03") << 6 << 3.0;
    // C0 FE 63 5C read little-endian is 0x5C63FEC0, which is 1550057152.
    QTest::newRow("UNIX time") << 38 << hex("C0FE635C") << 7 << 1550057152.0;
    // Temperatures subtract 128 from the byte: 0 gives -128, 0x80 (128) gives 0, and 0xFF (255)
    // gives 127.
    QTest::newRow("temperature byte 0") << 42 << hex("00") << 8 << -128.0;
    QTest::newRow("temperature byte 128") << 43 << hex("80") << 9 << 0.0;
    QTest::newRow("temperature byte 255") << 48 << hex("FF") << 14 << 127.0;
    QTest::newRow("temperature byte 127 is excess-128, not signed")
        << 44 << hex("7F") << 10 << -1.0;
    // Voltages are the byte divided by 10: 0x21 is 33, which gives 3.3.
    QTest::newRow("voltage byte 33") << 49 << hex("21") << 15 << 3.3;
    QTest::newRow("voltage byte 255") << 52 << hex("FF") << 18 << 25.5;
    QTest::newRow("voltage byte 1") << 50 << hex("01") << 16 << 0.1;
    QTest::newRow("camera current 34 12") << 53 << hex("3412") << 19 << 4660.0;
    QTest::newRow("PV current FF FF") << 55 << hex("FFFF") << 20 << 65535.0;
    // Positions 57 and 58 are the last bytes stored before slot 59. 01 02 read little-endian is
    // 0x0201, which is 513.
    QTest::newRow("system current, last two bytes") << 57 << hex("0102") << 21 << 513.0;
}

void TestBeaconDecoder::parameterConversions()
{
    QFETCH(int, position);
    QFETCH(QByteArray, bytes);
    QFETCH(int, index);
    QFETCH(double, expected);

    const Decoded d = decodeBoth(frameWith(position, bytes));
    const auto i = static_cast<std::size_t>(index);
    // Exact: 3.3 must be the double nearest to 33 / 10, as a division gives it.
    QCOMPARE(d.viaReaders.values[i], expected);
    QCOMPARE(d.viaStore.values[i], expected);
}

void TestBeaconDecoder::callSigns_data()
{
    QTest::addColumn<QByteArray>("destination"); // positions 1..6
    QTest::addColumn<QByteArray>("source");      // positions 8..13
    QTest::addColumn<QString>("expected");

    // Each call-sign byte is its character shifted left one bit: 0x86 >> 1 is 0x43, 'C', and 0x40
    // >> 1 is a blank. The text is five destination characters, " -> ", then six source
    // characters.
    QTest::newRow("shifted letters")
        << hex("86A240404040") << hex("A89EA4AC6240") << QStringLiteral("CQ    -> TORV1 ");
    // The destination's sixth byte, 0x8C, is left out, since only five destination characters are
    // shown.
    QTest::newRow("sixth destination character not shown")
        << hex("828486888A8C") << hex("8E9092949698") << QStringLiteral("ABCDE -> GHIJKL");
    // Odd bytes round half to even: 0x41 -> 32, 0x43 -> 34, 0xFF -> 128, 0x01 -> 0, 0x03 -> 2.
    QTest::newRow("odd bytes round half to even")
        << hex("4143FF010300") << hex("8183FE0002FD")
        << fromCodes({32, 34, 128, 0, 2, ' ', '-', '>', ' ', 64, 66, 127, 0, 1, 126});
}

void TestBeaconDecoder::callSigns()
{
    QFETCH(QByteArray, destination);
    QFETCH(QByteArray, source);
    QFETCH(QString, expected);

    QByteArray frame = frameWith(1, destination);
    frame.replace(8, source.size(), source);
    frame[7] = '\x7F'; // the SSID bytes are never shown
    frame[14] = '\x7F';
    const Decoded d = decodeBoth(frame);
    QCOMPARE(d.viaReaders.callSigns, expected);
    QCOMPARE(d.viaStore.callSigns, expected);
    // 5 + 4 + 6 gives 15 characters; a code 0 from a 00 byte still counts as one.
    QCOMPARE(d.viaStore.callSigns.size(), 15);
}

void TestBeaconDecoder::beaconTextKeepsEveryByte()
{
    // A NUL stays in the text and counts; a byte above 127 is its Latin-1 character.
    const QString expected = fromCodes({'A', 0, 'B', 0xE9, 0xFF});
    // The beacon text starts at frame position 17, so the five bytes fill positions 17..21.
    const Decoded d = decodeBoth(frameWith(17, hex("410042E9FF")));
    QCOMPARE(d.viaReaders.beaconText, expected);
    QCOMPARE(d.viaStore.beaconText, expected);
    QCOMPARE(d.viaStore.beaconText.size(), 5);
}

void TestBeaconDecoder::rxTime_data()
{
    QTest::addColumn<QByteArray>("lastTimeStamp");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("19 characters")
        << QByteArray("2019-02-13 12:00:00") << QStringLiteral("2019-02-13 12:00:00");
    // The reception time keeps at most the first 19 bytes of the stamp, the length of a
    // "yyyy-MM-dd HH:mm:ss" text; a shorter stamp is kept whole.
    QTest::newRow("longer: first 19")
        << QByteArray("2019-02-13 12:00:00.250 UTC") << QStringLiteral("2019-02-13 12:00:00");
    QTest::newRow("shorter: all") << QByteArray("2019-02-13") << QStringLiteral("2019-02-13");
    // Each stamp byte becomes the character of the same code, so 0xB0 reads as U+00B0.
    QTest::newRow("8-bit byte") << QByteArray("20\xB0") << fromCodes({'2', '0', 0xB0});
}

void TestBeaconDecoder::rxTime()
{
    QFETCH(QByteArray, lastTimeStamp);
    QFETCH(QString, expected);
    const Decoded d = decodeBoth(frameWith(1, {}), lastTimeStamp);
    QCOMPARE(d.viaReaders.rxTime, expected);
    QCOMPARE(d.viaStore.rxTime, expected);
}

void TestBeaconDecoder::readersAgreeWithTheStoreOnRandomFrames()
{
    // The store decodes its compact slots on its own fast path; the field readers are the
    // reference. Enough frames to take the store past its first 1000 slots.
    QRandomGenerator random(20190213);
    RecordStore store;
    BeaconDecoder decoder(store);
    std::vector<BeaconRecord> expected;
    for (int n = 0; n < 2500; ++n) {
        QByteArray frame(59, Qt::Uninitialized);
        for (char &c : frame)
            c = static_cast<char>(random.bounded(256));
        // bounded(26) gives lengths 0..25, so stamps can be empty, shorter than 19 bytes, exactly
        // 19 bytes, or longer than the 19 bytes kept.
        QByteArray stamp(random.bounded(26), Qt::Uninitialized);
        for (char &c : stamp)
            c = static_cast<char>(random.bounded(256));
        const FrameBuffer fb = loaded(frame);
        // One decoder appends every frame to the same store, so record k holds frame k and matches
        // expected[k - 1].
        decoder.decode(fb, stamp);
        expected.push_back(testing::decodeWithReaders(fb, stamp));
    }
    QCOMPARE(store.recordCount(), 2500);
    for (int k = 1; k <= store.recordCount(); ++k) {
        const BeaconRecord got = store.record(k);
        const BeaconRecord &want = expected[static_cast<std::size_t>(k - 1)];
        if (!(got == want))
            QFAIL(qPrintable(QStringLiteral("record %1 differs").arg(k)));
        // Besides the whole record, each parameter is also read through store.value, so the
        // store's per-value path is checked against the readers too.
        for (int i = 0; i < kParameterCount; ++i)
            QCOMPARE(store.value(k, i), want.values[static_cast<std::size_t>(i)]);
    }
}

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestBeaconDecoder)
#include "tst_beacondecoder.moc"
