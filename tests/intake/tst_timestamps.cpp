// SPDX-License-Identifier: GPL-3.0-or-later

#include "IntakeTestSupport.h"

#include "SampleLogGenerator.h"
#include "intake/BatchLoader.h"
#include "intake/SmallCopy.h"

#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

// The stamp every case of timeStampFrames presets in the session: a row expecting it means the
// frame under test was not taken as a stamp, and the earlier time reached the beacon that follows.
constexpr char kBefore[] = "before";

// QByteArray(command, 1) takes exactly one byte, so a command of "\x00" gives a NUL command byte
// rather than the empty array a NUL-terminated read would give.
QByteArray text(const char *command, const QByteArray &body)
{
    return QByteArray(command, 1) + body;
}

// A binary beacon with only its unix time set, so beacons built here differ only where a case
// passes another time.
QByteArray beacon(std::uint32_t unixTime = 1550059200)
{
    samplegen::BeaconFields fields;
    fields.unixTime = unixTime;
    return samplegen::beaconFrame(fields);
}

// Records are numbered from 1 to recordCount(), so the list holds the reception times in the order
// the beacons were read.
QStringList rxTimes(const LogSession &session)
{
    QStringList times;
    for (int r = 1; r <= session.records.recordCount(); ++r)
        times << session.records.record(r).rxTime;
    return times;
}

} // namespace

class TestTimeStamps : public QObject
{
    Q_OBJECT

private slots:
    void timeStampFrames_data();
    void timeStampFrames();
    void carriesOverFromFileToFileAndBatchToBatch();
    void shortCopiesEveryLength();
};

// Each row's frame is read just before one plain beacon; the stamp column is what lastTimeStamp
// holds afterwards and what that beacon's record is given.
void TestTimeStamps::timeStampFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("stamp"); // what the following beacon gets

    const QByteArray before(kBefore);
    QTest::newRow("2019 text") << text("\x00", "2019-02-13 12:00:00")
                               << QByteArray("2019-02-13 12:00:00");
    QTest::newRow("2024 text, no '201' in it")
        << text("\x00", "2024-11-02 07:08:09") << QByteArray("2024-11-02 07:08:09");
    QTest::newRow("year 2000") << text("\x00", "2000-01-01 00:00:00")
                               << QByteArray("2000-01-01 00:00:00");
    QTest::newRow("longer text with CR LF: first 19 characters")
        << text("\x00", "2024-11-02 07:08:09.123 UTC\r\n") << QByteArray("2024-11-02 07:08:09");
    QTest::newRow("TAB and words")
        << text("\x00", "rx\t2031-05-06") << QByteArray("rx\t2031-05-06");
    QTest::newRow("any command byte")
        << text("\x80", "2024-11-02 07:08:09") << QByteArray("2024-11-02 07:08:09");
    // The year at the end of a long text is enough for the frame to count as a stamp, but only its
    // first 19 characters are kept, as in the CR LF row.
    QTest::newRow("text longer than 512 bytes, year at its end")
        << text("\x00", QByteArray(600, 'x') + " 2024") << QByteArray(19, 'x');
    QTest::newRow("year 1999 is no stamp") << text("\x00", "1999-12-31 23:59:59") << before;
    QTest::newRow("'20' without two digits") << text("\x00", "20xx-01-01 KISS") << before;
    // 0x32 is the character '2', so "201" appears only across the command byte and the body; the
    // expected result shows that only the body is looked at.
    QTest::newRow("'201' across the command byte") << text("\x32", "019-02-13 12:00:00") << before;
    QTest::newRow("8-bit byte in the text") << text("\x00", "2024-11-02 07:08:09 \xB0") << before;
    QTest::newRow("NUL in the text")
        << text("\x00", QByteArray("2024-11-02\x00 12:00", 17)) << before;
    // NUL padding after the text is no part of it.
    QTest::newRow("text padded with a NUL")
        << text("\x00", QByteArray("2019-02-13 12:00:05\x00", 20))
        << QByteArray("2019-02-13 12:00:05");
    // Trailing NULs are dropped from the stamp, so a 10-character date comes through alone.
    QTest::newRow("short text padded with NULs")
        << text("\x00", QByteArray("2024-11-02\x00\x00\x00", 13)) << QByteArray("2024-11-02");
    // Anything after the NUL padding, even a line end, makes the whole frame no stamp.
    QTest::newRow("text after the NUL padding")
        << text("\x00", QByteArray("2024-11-02 07:08:09\x00\x00x", 22)) << before;
    QTest::newRow("CR LF after the NUL padding")
        << text("\x00", QByteArray("2024-11-02 07:08:09\x00\r\n", 22)) << before;
    QTest::newRow("NULs before the text") << text("\x00", QByteArray("\x00"
                                                                     "2024-11-02",
                                                                     11))
                                          << before;
    QTest::newRow("NULs only") << text("\x00", QByteArray(20, '\0')) << before;
    QTest::newRow("command byte only") << QByteArray(1, '\0') << before;
    QTest::newRow("empty frame") << QByteArray() << before;

    // A binary beacon is never a stamp, whatever its numbers hold.
    samplegen::BeaconFields holds201;
    // This uptime and the unix time below put ASCII digits into a binary beacon, which must still
    // not count as a stamp.
    holds201.uptime = 0x00313032; // bytes 32 30 31 00
    QTest::newRow("beacon holding 32 30 31") << samplegen::beaconFrame(holds201) << before;
    samplegen::BeaconFields holds2024;
    holds2024.unixTime = 0x34323032; // bytes "2024"
    QTest::newRow("beacon holding '2024'") << samplegen::beaconFrame(holds2024) << before;
    // A 59-byte text frame is a stamp and then a beacon: its own record gets its bytes 1..19.
    const QByteArray text58 =
        QByteArray("2024-11-02 07:08:09 TORVEN-1 pass 42 az 120").leftJustified(58, '.');
    // The command byte plus 58 bytes of text make 59: this length is read as a stamp and as a
    // beacon, so timeStampFrames expects two records here.
    QTest::newRow("59-byte text frame")
        << text("\x00", text58) << QByteArray("2024-11-02 07:08:09");
    QTest::newRow("59-byte text frame padded with NULs")
        << text("\x00", QByteArray("2024-11-02 07:08").leftJustified(58, '\0'))
        << QByteArray("2024-11-02 07:08");

    // Command 0x09 and 8 bytes of milliseconds since 1970, big-endian.
    QTest::newRow("ms frame") << hex("09 00000192EBB3E823") << QByteArray("2024-11-02 07:08:09");
    // The binary rows hold command 0x09 and 8 bytes; the expected text is the decoded time, down
    // to the second.
    QTest::newRow("ms frame at the epoch")
        << hex("09 0000000000000000") << QByteArray("1970-01-01 00:00:00");
    QTest::newRow("ms frame, leap day 2000")
        << hex("09 000000DD9AA6E000") << QByteArray("2000-02-29 00:00:00");
    QTest::newRow("ms frame, 2100 is no leap year")
        << hex("09 000003BC5C9B0818") << QByteArray("2100-02-28 23:59:59");
    QTest::newRow("ms frame, last instant of 9999")
        << hex("09 0000E677D21FDBFF") << QByteArray("9999-12-31 23:59:59");
    // One millisecond after the last instant of 9999 in the row above, so the upper bound is
    // exclusive at this value.
    QTest::newRow("ms frame beyond year 9999") << hex("09 0000E677D21FDC00") << before;
    // The binary stamp must be exactly 9 bytes long; one byte fewer or more and it is no stamp.
    QTest::newRow("ms frame one byte short") << hex("09 00000192EBB3E8") << before;
    QTest::newRow("ms frame one byte long") << hex("09 00000192EBB3E82300") << before;
    QTest::newRow("other command byte") << hex("08 00000192EBB3E823") << before;
    // The payload holds C0 and DB, which the wrapping has to escape; the expected time shows that
    // the value is taken from the unescaped bytes.
    QTest::newRow("ms frame with escaped bytes")
        << hex("09 000001C0DBB3E823") << QByteArray("2031-02-02 20:42:29");
}

void TestTimeStamps::timeStampFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, stamp);

    LogSession session;
    // With this preset, a frame that sets no stamp leaves "before", which the rows compare
    // against.
    session.lastTimeStamp.set(kBefore);
    const QByteArray log = samplegen::kissWrap(frame) + samplegen::kissWrap(beacon());
    QVERIFY(KissLogReader(session).readBytes(log).ok());

    QCOMPARE(session.rawFrames.count(), 2); // a stamp is listed like any other frame
    QCOMPARE(session.rawFrames.frameBytes(0), frame);
    QCOMPARE(session.lastTimeStamp.text(), QByteArrayView(stamp));
    // A 59-byte frame also counts as a beacon, so two records are expected, and both carry the
    // same stamp.
    const int beacons = frame.size() == 59 ? 2 : 1;
    QCOMPARE(session.records.recordCount(), beacons);
    QCOMPARE(rxTimes(session), QStringList(beacons, QString::fromLatin1(stamp)));
}

// File a holds a beacon, a text stamp and a beacon; b holds a beacon, a binary stamp and a beacon;
// c holds one beacon. That gives five beacons in one batch.
void TestTimeStamps::carriesOverFromFileToFileAndBatchToBatch()
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.kss");
    const QString b = dir.filePath("b.kss");
    const QString c = dir.filePath("c.kss");
    using samplegen::kissWrap;
    QVERIFY(writeFile(a, kissWrap(beacon()) + kissWrap(text("\x00", "2019-02-13 12:00:00")) +
                             kissWrap(beacon())));
    QVERIFY(writeFile(b, kissWrap(beacon()) + kissWrap(hex("09 00000192EBB3E823")) +
                             kissWrap(beacon())));
    QVERIFY(writeFile(c, kissWrap(beacon())));

    LogSession session;
    const BatchResult first = loadBatch(session, {a, b, c});
    QVERIFY(first.ok());
    QCOMPARE(first.filesRead, 3);
    QCOMPARE(first.beacons, 5);
    QCOMPARE(session.currentLogPath, c);
    // Nothing before the first stamp of the program's life: an empty time.
    QCOMPARE(rxTimes(session), (QStringList{"", "2019-02-13 12:00:00", "2019-02-13 12:00:00",
                                            "2024-11-02 07:08:09", "2024-11-02 07:08:09"}));

    // The next batch starts a new count but keeps the last stamp of the one before.
    session.records.reset();
    // After the reset, c's single beacon is record 1 and takes the binary stamp left by b in the
    // batch before.
    QVERIFY(loadBatch(session, {c}).ok());
    QCOMPARE(rxTimes(session), QStringList{"2024-11-02 07:08:09"});
    // Slots beyond the new count still show the earlier batch's beacons, whole.
    QCOMPARE(session.records.record(4).rxTime, QStringLiteral("2024-11-02 07:08:09"));
    QCOMPARE(session.records.record(2).rxTime, QStringLiteral("2019-02-13 12:00:00"));
    // Records 2 and 3 came from identical beacons with the same stamp, so the two are equal in
    // full.
    QCOMPARE(session.records.record(2), session.records.record(3));
}

// The copy a reception time is kept with: every length up to 32 copies exactly those bytes and
// touches nothing past them.
void TestTimeStamps::shortCopiesEveryLength()
{
    char from[32];
    for (int i = 0; i < 32; ++i)
        from[i] = char('A' + i);
    // n runs from 0 through 32 inclusive, so the empty copy and the full 32 bytes are both
    // checked.
    for (std::size_t n = 0; n <= 32; ++n) {
        // The target is 8 bytes longer than the largest copy and filled with '#', so any write
        // past n shows up as a changed '#'.
        char to[40];
        std::memset(to, '#', sizeof to);
        copySmall(to, from, n);
        QCOMPARE(QByteArray(to, qsizetype(n)), QByteArray(from, qsizetype(n)));
        QCOMPARE(QByteArray(to + n, qsizetype(sizeof to - n)),
                 QByteArray(qsizetype(sizeof to - n), '#'));
    }
}

QTEST_GUILESS_MAIN(TestTimeStamps)
#include "tst_timestamps.moc"
