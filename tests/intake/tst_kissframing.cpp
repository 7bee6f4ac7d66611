// SPDX-License-Identifier: GPL-3.0-or-later

#include "IntakeTestSupport.h"

#include "Reference.h" // the framing rules byte by byte, shared with the fuzz target

#include "SampleLogGenerator.h"

#include <QRandomGenerator>
#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

// 1 << 20 = 1048576 bytes; escapesAcrossReadChunks places a chosen tail byte at that offset.
constexpr qsizetype kReadChunk = 1 << 20; // the reader's read size

enum class Path
{
    Bytes,
    File,
    TrickleDevice
};

// Reads the log into the session along one of the reader's entry points.
ReadResult readAlong(Path path, LogSession &session, const QByteArray &log,
                     KissFraming framing = KissFraming::Log)
{
    // A fresh reader each call; the session, with whatever the test loaded into it, belongs to the
    // caller.
    KissLogReader reader(session, framing);
    switch (path) {
    case Path::Bytes:
        return reader.readBytes(log);
    case Path::File: {
        // The directory and its file are removed when dir leaves scope, after readFile has
        // returned.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("log.kss"));
        if (!writeFile(file, log))
            qFatal("cannot write the log");
        return reader.readFile(file);
    }
    case Path::TrickleDevice: {
        // The data rows call this path 1 to 13 bytes a read; Unbuffered keeps QIODevice from
        // gathering those small reads into larger ones.
        ScriptedDevice device(log, -1, 13);
        device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        return reader.readDevice(device);
    }
    }
    // Reached only for a value outside the three Path members.
    return {};
}

const char *nameOf(Path path)
{
    switch (path) {
    case Path::Bytes:
        return "bytes";
    case Path::File:
        return "file";
    case Path::TrickleDevice:
        return "trickle";
    }
    return "";
}

} // namespace

class TestKissFraming : public QObject
{
    Q_OBJECT

private slots:
    void framing_data();
    void framing();
    void escapesAcrossReadChunks_data();
    void escapesAcrossReadChunks();
    void agreesWithByteAtATimeReading_data();
    void agreesWithByteAtATimeReading();
    void longFramesKeepTheirLength_data();
    void longFramesKeepTheirLength();
    void unclosedLastBeaconIsDecoded();
    void standardFraming_data();
    void standardFraming();
    void standardFramingReadsALogWithLineEnds();
};

// The rows fix the log rules: a FEND directly after a closing FEND opens a frame, any other byte
// begins junk that runs through the next FEND, and all junk counts as skipped. So in "junk before
// the first frame", 41 42 C0 and 00 41 C0 are skipped, 6 bytes, and only C0 00 42 C0 is kept.
void TestKissFraming::framing_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("skipped"); // bytes outside frames

    // Lines read "length | hex", the length counting the unescaped bytes.
    QTest::newRow("empty file") << QByteArray() << QStringList() << 0;
    QTest::newRow("no FEND at all") << hex("00 41 42 DB DC 0D 0A") << QStringList() << 7;
    QTest::newRow("C0 C0: one empty frame") << hex("C0 C0") << QStringList{"0 | "} << 0;
    QTest::newRow("FEND, escaped bytes, FEND")
        << hex("C0 00 41 DB DC C0") << QStringList{"3 | 0041C0"} << 0;
    QTest::newRow("consecutive frames")
        << hex("C0 00 41 C0 C0 00 42 C0") << QStringList{"2 | 0041", "2 | 0042"} << 0;
    QTest::newRow("extra FEND before a frame: the frame is discarded")
        << hex("C0 C0 00 41 42 C0 C0 00 43 C0") << QStringList{"0 | ", "2 | 0043"} << 4;
    // After the first frame closes, 00 42 C0 is junk, 3 bytes, and the next C0 opens 00 43.
    QTest::newRow("frames sharing a FEND: the second is discarded")
        << hex("C0 00 41 C0 00 42 C0 C0 00 43 C0") << QStringList{"2 | 0041", "2 | 0043"} << 3;
    QTest::newRow("line end between frames: the next frame is discarded")
        << hex("C0 00 41 C0 0D 0A C0 00 42 C0 C0 00 43 C0") << QStringList{"2 | 0041", "2 | 0043"}
        << 6;
    QTest::newRow("junk before the first frame")
        << hex("41 42 C0 00 41 C0 C0 00 42 C0") << QStringList{"2 | 0042"} << 6;
    QTest::newRow("unclosed last frame keeps every byte")
        << hex("C0 00 41 42") << QStringList{"3 | 004142"} << 0;
    // The last C0 opens a frame the file never closes; it is kept as an empty frame.
    QTest::newRow("lone opening FEND at the end")
        << hex("C0 00 41 C0 C0") << QStringList{"2 | 0041", "0 | "} << 0;
    QTest::newRow("FESC TFEND gives C0") << hex("C0 00 DB DC C0") << QStringList{"2 | 00C0"} << 0;
    QTest::newRow("FESC TFESC then DC gives DB DC")
        << hex("C0 00 DB DD DC C0") << QStringList{"3 | 00DBDC"} << 0;
    QTest::newRow("TFEND and TFESC alone are data")
        << hex("C0 DC DD C0") << QStringList{"2 | DCDD"} << 0;
    QTest::newRow("lone FESC before data stays")
        << hex("C0 00 DB 41 C0") << QStringList{"3 | 00DB41"} << 0;
    // A FESC not followed by TFEND or TFESC is kept together with the next byte, both as data, so
    // in DB DB DC the second DB never acts as an escape.
    QTest::newRow("lone FESC: DB DB DC gives DB DB DC")
        << hex("C0 DB DB DC C0") << QStringList{"3 | DBDBDC"} << 0;
    QTest::newRow("lone FESC: DB DB DD gives DB DB DD")
        << hex("C0 DB DB DD C0") << QStringList{"3 | DBDBDD"} << 0;
    QTest::newRow("escaped FESC then FESC TFEND")
        << hex("C0 DB DD DB DC C0") << QStringList{"2 | DBC0"} << 0;
    QTest::newRow("FESC standing last before FEND")
        << hex("C0 00 41 DB C0 C0 00 42 C0") << QStringList{"3 | 0041DB", "2 | 0042"} << 0;
    QTest::newRow("line end after the last frame")
        << hex("C0 00 41 C0 0D 0A") << QStringList{"2 | 0041"} << 2;
    QTest::newRow("FESC standing last at the end of the file")
        << hex("C0 00 DB") << QStringList{"2 | 00DB"} << 0;
}

void TestKissFraming::framing()
{
    QFETCH(QByteArray, log);
    QFETCH(QStringList, lines);
    QFETCH(int, skipped);

    // The yardstick of the random test must itself read these cases right.
    const fuzzref::Framing reference = fuzzref::frames(log);
    QStringList referenceLines;
    for (const QByteArray &frame : reference.frames)
        referenceLines << QString::fromLatin1(fuzzref::line(frame));
    QCOMPARE(referenceLines, lines);
    QCOMPARE(reference.skipped, skipped);

    for (Path path : {Path::Bytes, Path::File, Path::TrickleDevice}) {
        LogSession session;
        // What earlier frames left behind must survive a log that loads nothing.
        const QByteArray earlier(600, '\x5A');
        // 600 bytes of 0x5A, which is 90, and a set stamp stand for earlier frames; the checks
        // below require both to come through the read unchanged.
        session.frameBuffer.load(reinterpret_cast<const std::uint8_t *>(earlier.constData()), 600);
        session.lastTimeStamp.set("2019-01-01 00:00:00");

        const ReadResult result = readAlong(path, session, log);
        QVERIFY2(result.ok(), nameOf(path));
        // bytes counts every byte of the log, junk included.
        QCOMPARE(result.bytes, log.size());
        QCOMPARE(rawLines(session), lines);
        QCOMPARE(result.skippedBytes, skipped);
        QCOMPARE(result.frames, lines.size());
        QCOMPARE(session.records.recordCount(), 0);
        QCOMPARE(session.lastTimeStamp.text(), QByteArrayView("2019-01-01 00:00:00"));
        const bool onlyEmptyFrames =
            std::all_of(lines.begin(), lines.end(), [](const QString &l) { return l == "0 | "; });
        // Only when all frames are empty must every slot still hold 90; a non-empty frame writes
        // its bytes into the buffer.
        if (onlyEmptyFrames) {
            for (int slot = 1; slot <= FrameBuffer::kSlots; ++slot)
                QCOMPARE(session.frameBuffer.slot(slot), 90.0);
        }
    }
}

void TestKissFraming::escapesAcrossReadChunks_data()
{
    // `tail` is placed so that its byte at index `split` is the first byte of the second read
    // chunk; a frame filling the first chunk stands before it.
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("split");
    QTest::addColumn<QByteArray>("lastFrame");

    QTest::newRow("FEND | frame") << hex("C0 00 41 C0") << 1 << hex("00 41");
    QTest::newRow("frame | closing FEND") << hex("C0 00 41 C0") << 3 << hex("00 41");
    QTest::newRow("FESC | TFEND") << hex("C0 00 DB DC 41 C0") << 3 << hex("00 C0 41");
    QTest::newRow("FESC | TFESC, then DC") << hex("C0 00 DB DD DC C0") << 3 << hex("00 DB DC");
    QTest::newRow("lone FESC | FESC TFEND") << hex("C0 00 DB DB DC C0") << 3 << hex("00 DB DB DC");
    QTest::newRow("lone FESC FESC | TFEND") << hex("C0 00 DB DB DC C0") << 4 << hex("00 DB DB DC");
    QTest::newRow("FESC | FEND") << hex("C0 00 41 DB C0") << 4 << hex("00 41 DB");
    QTest::newRow("FESC | end of file") << hex("C0 00 DB") << 3 << hex("00 DB");
}

void TestKissFraming::escapesAcrossReadChunks()
{
    QFETCH(QByteArray, tail);
    QFETCH(int, split);
    QFETCH(QByteArray, lastFrame);

    // The first frame, C0, fillerLength - 2 A's, C0, is fillerLength bytes long, so the tail
    // starts at kReadChunk - split and tail[split] lands on offset kReadChunk; for split 3 the
    // frame holds 1048571 A's.
    const qsizetype fillerLength = kReadChunk - split;
    QByteArray log = '\xC0' + QByteArray(fillerLength - 2, 'A') + '\xC0';
    log += tail;
    // The trickle path is left out; its reads are 1 to 13 bytes.
    for (Path path : {Path::Bytes, Path::File}) {
        LogSession session;
        QVERIFY(readAlong(path, session, log).ok());
        QCOMPARE(session.rawFrames.count(), 2);
        // The first frame's length shows no byte was lost or added at the split.
        QCOMPARE(session.rawFrames.frameLength(0), std::uint64_t(fillerLength - 2));
        QCOMPARE(session.rawFrames.frameBytes(1).toHex(' '), lastFrame.toHex(' '));
    }
}

void TestKissFraming::agreesWithByteAtATimeReading_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("path");

    // Bytes drawn mostly from C0 DB DC DD: every escape, FESC before FEND, lone FESC and empty
    // frame shows up, across read boundaries of every kind.
    QTest::newRow("3 MB, bytes") << 1 << 3'000'000 << int(Path::Bytes);
    QTest::newRow("3 MB, file") << 2 << 3'000'000 << int(Path::File);
    QTest::newRow("200 kB, 1 to 13 bytes a read") << 3 << 200'000 << int(Path::TrickleDevice);
}

void TestKissFraming::agreesWithByteAtATimeReading()
{
    QFETCH(int, seed);
    QFETCH(int, size);
    QFETCH(int, path);

    QRandomGenerator random(static_cast<quint32>(seed));
    QByteArray log(size, Qt::Uninitialized);
    // sizeof counts the terminating NUL, so bounded(sizeof alphabet - 1) picks among the six
    // listed bytes, the embedded 00 among them.
    const char alphabet[] = "\xC0\xDB\xDC\xDD\x00\x41";
    for (char &c : log) {
        // On average 60 bytes in 100 are uniform and 40 come from the six-byte alphabet.
        const quint32 r = random.bounded(100);
        // Long plain runs now and then, so frames of all lengths occur.
        c = r < 60 ? static_cast<char>(random.bounded(256))
                   : alphabet[random.bounded(static_cast<quint32>(sizeof alphabet - 1))];
    }
    const fuzzref::Framing reference = fuzzref::frames(log);
    const QList<QByteArray> &expected = reference.frames;

    LogSession session;
    const ReadResult result = readAlong(static_cast<Path>(path), session, log);
    QVERIFY(result.ok());
    QCOMPARE(result.skippedBytes, reference.skipped);
    QCOMPARE(session.rawFrames.count(), expected.size());
    qint64 beacons = 0;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // On a mismatch, QFAIL names the first differing frame and shows both in hex.
        if (session.rawFrames.frameBytes(i) != expected[i])
            QFAIL(qPrintable(QStringLiteral("frame %1 differs: %2 instead of %3")
                                 .arg(i)
                                 .arg(QString::fromLatin1(session.rawFrames.frameBytes(i).toHex()),
                                      QString::fromLatin1(expected[i].toHex()))));
        // Every 59-byte frame is taken for a beacon, and one record is expected for each.
        beacons += expected[i].size() == 59;
    }
    QCOMPARE(session.records.recordCount(), beacons);
}

void TestKissFraming::longFramesKeepTheirLength_data()
{
    QTest::addColumn<int>("length");
    // The lengths straddle 32768 and go past 65535; frameLength, the line and the bytes must all
    // keep the full value.
    for (int length : {32767, 32768, 40000, 70000})
        QTest::addRow("%d bytes", length) << length;
}

void TestKissFraming::longFramesKeepTheirLength()
{
    QFETCH(int, length);

    QRandomGenerator random(static_cast<quint32>(length));
    QByteArray frame(length, Qt::Uninitialized);
    for (char &c : frame)
        c = static_cast<char>(random.bounded(256));
    const QByteArray log =
        samplegen::kissWrap(frame) + samplegen::kissWrap(QByteArray("\x00\x41", 2));

    LogSession session;
    QVERIFY(readAlong(Path::File, session, log).ok());
    QCOMPARE(session.rawFrames.count(), 2);
    QCOMPARE(session.rawFrames.frameLength(0), std::uint64_t(length));
    QCOMPARE(session.rawFrames.frameBytes(0), frame);
    const QByteArray line = session.rawFrames.line(0);
    // The line is the length, " | ", then every byte in upper-case hex, however long the frame.
    QCOMPARE(line, QByteArray::number(length) + " | " + frame.toHex().toUpper());
    QCOMPARE(session.rawFrames.line(1), QByteArray("2 | 0041"));
    // The FrameBuffer got bytes 1..512 of the long frame, then the short one on top.
    QCOMPARE(session.frameBuffer.slot(1), 65.0);
    QCOMPARE(session.frameBuffer.slot(2), 0.0);
    // From slot 3 on, each slot still equals the long frame's byte at the same index, so the short
    // frame left those slots alone.
    for (int slot = 3; slot <= FrameBuffer::kSlots; ++slot)
        QCOMPARE(session.frameBuffer.slot(slot), double(static_cast<std::uint8_t>(frame[slot])));
}

void TestKissFraming::unclosedLastBeaconIsDecoded()
{
    samplegen::BeaconFields fields;
    fields.unixTime = 1550059200;
    QByteArray log = samplegen::kissWrap(samplegen::beaconFrame(fields));
    // Without the closing FEND the log rules still keep the open frame, so the beacon is decoded.
    log.chop(1); // no closing FEND
    LogSession session;
    QVERIFY(readAlong(Path::Bytes, session, log).ok());
    QCOMPARE(session.records.recordCount(), 1);
    // Value 7 of record 1 must be the unixTime put into the beacon.
    QCOMPARE(session.records.value(1, 7), 1550059200.0);
}

// Under Live framing the rows show that each FEND ends one frame and starts the next, empty frames
// vanish, bytes between frames form a frame (0D 0A), bytes before the first FEND are skipped, and
// an unclosed last frame is dropped without counting as skipped.
void TestKissFraming::standardFraming_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("skipped"); // bytes outside frames

    // A FEND closes a frame and opens the next, as on a live connection.
    QTest::newRow("line end between frames: every frame read")
        << hex("C0 00 41 C0 0D 0A C0 00 42 C0 C0 00 43 C0")
        << QStringList{"2 | 0041", "2 | 0D0A", "2 | 0042", "2 | 0043"} << 0;
    QTest::newRow("frames sharing a FEND: both read")
        << hex("C0 00 41 C0 00 42 C0") << QStringList{"2 | 0041", "2 | 0042"} << 0;
    QTest::newRow("C0 C0 gives no frame") << hex("C0 C0 C0") << QStringList() << 0;
    QTest::newRow("junk before the first frame")
        << hex("41 42 C0 00 41 C0") << QStringList{"2 | 0041"} << 2;
    QTest::newRow("no FEND at all") << hex("00 41 42 0D 0A") << QStringList() << 5;
    // 0D 0A after the last FEND is an unclosed frame, so it is dropped and skipped stays 0.
    QTest::newRow("line end after the last frame")
        << hex("C0 00 41 C0 0D 0A") << QStringList{"2 | 0041"} << 0;
    QTest::newRow("unclosed last frame is no frame")
        << hex("C0 00 41 C0 00 42") << QStringList{"2 | 0041"} << 0;
    // DB DC gives C0, DB DD gives DB, and DB 41 stays DB 41: five bytes, 00 C0 DB DB 41.
    QTest::newRow("escapes") << hex("C0 00 DB DC DB DD DB 41 C0") << QStringList{"5 | 00C0DBDB41"}
                             << 0;
}

void TestKissFraming::standardFraming()
{
    QFETCH(QByteArray, log);
    QFETCH(QStringList, lines);
    QFETCH(int, skipped);

    for (Path path : {Path::Bytes, Path::File, Path::TrickleDevice}) {
        LogSession session;
        const ReadResult result = readAlong(path, session, log, KissFraming::Live);
        QVERIFY2(result.ok(), nameOf(path));
        QCOMPARE(rawLines(session), lines);
        QCOMPARE(result.skippedBytes, skipped);
        QCOMPARE(result.frames, lines.size());
    }
}

void TestKissFraming::standardFramingReadsALogWithLineEnds()
{
    // A station that ends every frame with CR LF: the log rules read its first frame and skip
    // the rest; standard framing finds every beacon with its time stamp.
    samplegen::Options options;
    options.beacons = 20;
    const QByteArray clean = samplegen::generate(options);
    // replace works in place, hence the copy, so clean stays as the reference; every C0 C0 pair
    // gets CR LF between, and the log ends in one more.
    const QByteArray crlf = QByteArray(clean).replace("\xC0\xC0", "\xC0\r\n\xC0") + "\r\n";

    LogSession expected;
    QVERIFY(KissLogReader(expected).readBytes(clean).ok());
    QCOMPARE(expected.records.recordCount(), 20);

    LogSession byLogRules;
    // Under the log rules the CR LF after the first frame starts junk through the next FEND, the
    // frame after that starts junk again, and so on, so only one frame is kept.
    const ReadResult skipped = KissLogReader(byLogRules).readBytes(crlf);
    QCOMPARE(skipped.frames, 1);
    QCOMPARE(byLogRules.records.recordCount(), 0);
    QVERIFY(skipped.skippedBytes > 0);

    LogSession standard;
    // Live framing takes each CR LF between FENDs as a frame of its own, so nothing is skipped and
    // all 20 beacons come through.
    const ReadResult read = KissLogReader(standard, KissFraming::Live).readBytes(crlf);
    QCOMPARE(read.skippedBytes, 0);
    QCOMPARE(standard.records.recordCount(), 20);
    for (int r = 1; r <= 20; ++r) {
        // Each record must match the clean read in time stamp and values, so the CR LF frames did
        // not shift any stamp.
        QCOMPARE(standard.records.record(r).rxTime, expected.records.record(r).rxTime);
        QCOMPARE(standard.records.record(r).values, expected.records.record(r).values);
    }
}

QTEST_GUILESS_MAIN(TestKissFraming)
#include "tst_kissframing.moc"
