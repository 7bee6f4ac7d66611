// SPDX-License-Identifier: GPL-3.0-or-later

#include "IntakeTestSupport.h"

#include "SampleLogGenerator.h"
#include "intake/FrameStream.h"
#include "intake/TimeStamp.h"

#include <QRandomGenerator>
#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

// A beacon as the sink saw it, comparable with operator== to the record KissLogReader stores:
// record number, kBeaconPayloadLength payload bytes and the receive time as Latin-1 text.
struct SeenBeacon
{
    qint64 record;
    QByteArray payload;
    QByteArray rxTime;
    bool operator==(const SeenBeacon &) const = default;
};

// Keeps everything a stream hands on; pieces of a long frame are joined back into one frame.
class Recorder : public FrameSink
{
public:
    QList<QByteArray> frames;
    QList<SeenBeacon> beacons;
    // Size of the biggest single piece; it bounds how much of a long frame the stream held at
    // once.
    std::size_t largestPiece = 0;
    // One per long frame, counted at its first piece.
    int piecedFrames = 0;
    // Record number at which beacon() returns false; -1 matches no record, so by default the
    // stream runs to the end.
    qint64 stopAtBeacon = -1;

    bool frame(std::span<const std::uint8_t> bytes) override
    {
        frames << asBytes(bytes);
        return true;
    }
    // A first piece empties m_joined, and the last piece compares the length the stream announces
    // for the whole frame with the bytes joined, so a lost or doubled piece ends the test at once.
    bool framePiece(const FramePiece &piece) override
    {
        if (piece.first) {
            m_joined.clear();
            ++piecedFrames;
        }
        m_joined += asBytes(piece.bytes);
        largestPiece = std::max(largestPiece, piece.bytes.size());
        if (piece.last) {
            if (piece.length != static_cast<std::uint64_t>(m_joined.size()))
                qFatal("a long frame's length is not the sum of its pieces");
            frames << m_joined;
        }
        return true;
    }
    bool beacon(const StreamBeacon &beacon) override
    {
        beacons << SeenBeacon{
            beacon.record,
            QByteArray(reinterpret_cast<const char *>(beacon.payload), kBeaconPayloadLength),
            beacon.rxTime.toByteArray()};
        // Returning false asks the stream to stop; sinkStopsTheStream checks that no beacon comes
        // after it.
        return beacon.record != stopAtBeacon;
    }

private:
    static QByteArray asBytes(std::span<const std::uint8_t> bytes)
    {
        return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    }
    QByteArray m_joined;
};

// Feeds each log to the stream in chunks of `chunk` bytes (0: whole), as a reader would, with the
// padding the framer may look into.
void streamLogs(FrameStream &stream, const QList<QByteArray> &logs, qsizetype chunk)
{
    for (const QByteArray &log : logs) {
        // A chunk of 0 feeds the whole log at once; the max with 1 keeps step above 0 for an empty
        // log.
        const qsizetype step = chunk > 0 ? chunk : std::max<qsizetype>(log.size(), 1);
        for (qsizetype at = 0; at < log.size() && !stream.stopped(); at += step) {
            QByteArray piece = log.mid(at, step);
            const auto n = static_cast<std::size_t>(piece.size());
            // The piece is followed by kReadPadding bytes of 0xC0, but feed is given only its
            // first n bytes, so the framer can read past the end without the padding ever counting
            // as data.
            piece.append(QByteArray(FrameStream::kReadPadding, '\xC0'));
            const auto *p = reinterpret_cast<const std::uint8_t *>(piece.constData());
            stream.feed(p, p + n);
        }
        // At the log's end the stream settles a frame still open the way the reader does at the
        // end of a file, so the next log starts with no frame open.
        stream.endOfLog();
    }
}

// Command byte 0, then the text, KISS-wrapped: a frame the stream may take as a time stamp for the
// beacons after it.
QByteArray textStampFrame(const QByteArray &text)
{
    return samplegen::kissWrap(QByteArray(1, '\0') + text);
}

QByteArray beaconWith(std::uint32_t unixTime)
{
    samplegen::BeaconFields fields;
    fields.unixTime = unixTime;
    return samplegen::kissWrap(samplegen::beaconFrame(fields));
}

// The same seed gives the same bytes; on average one byte in eight is 0xC0 or 0xDB, half each, so
// frames, escapes and junk of many lengths appear.
QByteArray randomLog(quint32 seed, qsizetype size)
{
    QRandomGenerator random(seed);
    QByteArray log(size, Qt::Uninitialized);
    for (char &c : log) // plenty of FEND and FESC
        c = static_cast<char>(random.bounded(8) == 0 ? (random.bounded(2) ? 0xC0 : 0xDB)
                                                     : random.bounded(256));
    return log;
}

} // namespace

class TestFrameStream : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithTheWindowsReader_data();
    void agreesWithTheWindowsReader();
    void longFrameIsHandedOnInBoundedPieces();
    void longTextFrameIsATimeStamp_data();
    void longTextFrameIsATimeStamp();
    void textStampScanAgreesWithTheWholeFrameTest_data();
    void textStampScanAgreesWithTheWholeFrameTest();
    void sinkStopsTheStream();
    void readFailureDropsTheOpenFrame();
};

// Each batch runs at every chunk size and at limits 64 and 100000, so long frames go through the
// piece path in one run and whole in the other.
void TestFrameStream::agreesWithTheWindowsReader_data()
{
    QTest::addColumn<QList<QByteArray>>("logs");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("wholeFrameLimit");
    QTest::addColumn<bool>("standardFraming"); // a FEND closes a frame and opens the next

    samplegen::Options text;
    text.beacons = 300;
    samplegen::Options ms = text;
    ms.seed = 7;
    ms.stamps = samplegen::StampStyle::Milliseconds;
    const QByteArray cliData = QByteArrayLiteral(TORVEN_TEST_DATA "/cli/");
    const QList<QByteArray> fixtures{readAll(QString::fromLatin1(cliData + "pass1.kss")),
                                     readAll(QString::fromLatin1(cliData + "pass2.kss"))};
    const QList<QByteArray> generated{samplegen::generate(text), samplegen::generate(ms)};
    // A stamp split over a long frame, a log ending inside a frame, garbage between.
    const QList<QByteArray> awkward{
        textStampFrame(QByteArray(3000, 'x') + "2024-11-02 07:08:09") + beaconWith(1),
        randomLog(3, 20000) + beaconWith(2) + QByteArray("\xC0\x00 2025-01-01 pass", 18),
        beaconWith(3) + textStampFrame("2019-02-13 12:01:01").chopped(1)};

    for (int chunk : {0, 1, 13, 4096}) {
        for (int limit : {64, 100000}) {
            const QByteArray suffix =
                QByteArray::number(chunk) + "-byte chunks, limit " + QByteArray::number(limit);
            QTest::newRow("fixture batch, " + suffix) << fixtures << chunk << limit << false;
            QTest::newRow("generated batch, " + suffix) << generated << chunk << limit << false;
            QTest::newRow("awkward logs, " + suffix) << awkward << chunk << limit << false;
            // A frame a log leaves open is dropped, also one handed on in pieces; the next log
            // starts clean.
            QTest::newRow("standard framing, awkward logs, " + suffix)
                << (QList<QByteArray>{beaconWith(4) + "\xC0" + QByteArray(5000, 'x')} + awkward)
                << chunk << limit << true;
        }
    }
    // 64 KiB feeds and a 1024-byte limit, so random frames can cross both chunk ends and piece
    // ends.
    QTest::newRow("random bytes") << QList<QByteArray>{randomLog(1, 300000), randomLog(2, 5000)}
                                  << 65536 << 1024 << false;
    QTest::newRow("standard framing, random bytes")
        << QList<QByteArray>{randomLog(1, 300000), randomLog(2, 5000)} << 65536 << 1024 << true;
}

void TestFrameStream::agreesWithTheWindowsReader()
{
    QFETCH(QList<QByteArray>, logs);
    QFETCH(int, chunk);
    QFETCH(int, wholeFrameLimit);
    QFETCH(bool, standardFraming);
    const KissFraming framing = standardFraming ? KissFraming::Live : KissFraming::Log;

    // The window's reader, one batch.
    LogSession session;
    KissLogReader reader(session, framing);
    qint64 skipped = 0;
    for (const QByteArray &log : logs)
        skipped += reader.readBytes(log).skippedBytes;

    Recorder seen;
    FrameStream stream(seen, static_cast<std::size_t>(wholeFrameLimit), framing);
    streamLogs(stream, logs, chunk);

    QCOMPARE(seen.frames, rawFrames(session));
    QCOMPARE(stream.frames(), session.rawFrames.count());
    QCOMPARE(stream.beacons(), qint64(session.records.recordCount()));
    QCOMPARE(seen.beacons.size(), session.records.recordCount());
    // Session records count from 1, so record r matches the sink's beacon r - 1; rxTime is
    // compared as text.
    for (int r = 1; r <= session.records.recordCount(); ++r) {
        const SeenBeacon expected{
            r,
            QByteArray(reinterpret_cast<const char *>(session.records.payload(r)),
                       kBeaconPayloadLength),
            session.records.rxTime(r).toString().toLatin1()};
        QCOMPARE(seen.beacons[r - 1], expected);
    }
    QCOMPARE(static_cast<qint64>(stream.skippedBytes()), skipped);
}

void TestFrameStream::longFrameIsHandedOnInBoundedPieces()
{
    // A lost closing FEND: 3 MB of frame, read in 64 KiB chunks as from a pipe. The stream never
    // holds more than the limit and one chunk of it.
    const QByteArray body = randomLog(9, 3 << 20).replace('\xC0', 'x');
    Recorder seen;
    FrameStream stream(seen, 4096);
    // Replacing every 0xC0 with 'x' left only the leading FEND, so all 3 << 20 = 3145728 bytes
    // after it are one frame that never closes; at the log's end it still reaches the sink, joined
    // from its pieces.
    streamLogs(stream, {QByteArray("\xC0", 1) + body}, 65536);

    QCOMPARE(seen.piecedFrames, 1);
    // At most the limit plus one chunk: 4096 + 65536 = 69632 bytes in any piece.
    QVERIFY2(seen.largestPiece <= 4096 + 65536, QByteArray::number(qulonglong(seen.largestPiece)));
    QCOMPARE(seen.frames.size(), 1);
    // Un-escaped exactly as the window's reader does it.
    LogSession session;
    KissLogReader(session).readBytes(QByteArray("\xC0", 1) + body);
    QCOMPARE(seen.frames, rawFrames(session));
}

// Each row is a 200000-byte text frame and the rxTime the next beacon should get: the frame's
// first 19 bytes when it counts as a stamp, otherwise the earlier stamp.
void TestFrameStream::longTextFrameIsATimeStamp_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("rxTime");
    const QByteArray filler(200000, 'a');
    // Only the last four bytes form the year, yet rxTime is the first 19 bytes, all 'a'.
    QTest::newRow("year at the very end") << filler + "2024" << filler.left(19);
    QTest::newRow("year first") << "2024-11-02 07:08:09 " + filler
                                << QByteArray("2024-11-02 07:08:09");
    QTest::newRow("no year") << filler + "1999" << QByteArray("2019-02-13 12:01:01");
    // One 0x01 byte at the very end, 200000 bytes past the year, keeps the whole frame from being
    // a stamp.
    QTest::newRow("a byte that is not text at the end")
        << "2024-11-02 07:08:09 " + filler + '\x01' << QByteArray("2019-02-13 12:01:01");
    // 7 + 12 = 19 bytes: tab, CR and LF count toward the stamp text.
    QTest::newRow("tabs and line ends are text")
        << "2024\t\r\n" + filler << QByteArray("2024\t\r\n") + filler.left(12);
}

void TestFrameStream::longTextFrameIsATimeStamp()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, rxTime);
    const QByteArray log =
        textStampFrame("2019-02-13 12:01:01") + textStampFrame(text) + beaconWith(5);
    // With limit 4096 the long frame goes out in pieces, so the stamp is decided across pieces at
    // both feed sizes.
    for (int chunk : {1000, 65536}) {
        Recorder seen;
        FrameStream stream(seen, 4096);
        streamLogs(stream, {log}, chunk);
        QCOMPARE(seen.piecedFrames, 1);
        QCOMPARE(seen.beacons.size(), 1);
        QCOMPARE(seen.beacons[0].rxTime, rxTime);
    }
}

// Rows cover a year at the start, in the middle and absent (1999, 20x1), a nonzero command byte,
// and control, high and NUL bytes.
void TestFrameStream::textStampScanAgreesWithTheWholeFrameTest_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("stamp") << QByteArray("\x00"
                                         "2024-11-02 07:08:09",
                                         20);
    QTest::newRow("year in the middle") << QByteArray("\x00"
                                                      "pass 2031 over",
                                                      15);
    QTest::newRow("no year") << QByteArray("\x00"
                                           "pass 1999 20x1 20",
                                           18);
    // No leading 0 byte: the command byte is '2', the year's first character.
    QTest::newRow("command byte holds the year's start") << QByteArray("2024 ok");
    QTest::newRow("control byte") << QByteArray("\x00"
                                                "2024-11-02\x07",
                                                12);
    QTest::newRow("high byte") << QByteArray("\x00"
                                             "2024-11-02 \xE9",
                                             13);
    QTest::newRow("command byte alone") << QByteArray("\x00", 1);
    QTest::newRow("NUL padding") << QByteArray("\x00"
                                               "2024-11-02\x00\x00\x00",
                                               14);
    QTest::newRow("NUL padding of a long text")
        << QByteArray("\x00", 1) + QByteArray(30, 'x') + "2024" + QByteArray(5, '\0');
    QTest::newRow("text after NUL padding") << QByteArray("\x00"
                                                          "2024-11-02\x00\x00x",
                                                          14);
    QTest::newRow("NUL padding only") << QByteArray(6, '\0');
}

void TestFrameStream::textStampScanAgreesWithTheWholeFrameTest()
{
    QFETCH(QByteArray, frame);
    const std::span<const std::uint8_t> whole(
        reinterpret_cast<const std::uint8_t *>(frame.constData()),
        static_cast<std::size_t>(frame.size()));
    LastTimeStamp expected;
    const bool isStamp = timestamp::isTextTimeStamp(whole);
    if (isStamp)
        QCOMPARE(timestamp::apply(whole, expected), timestamp::Applied::Text);
    // Every way of cutting the frame into two or three pieces.
    for (std::size_t a = 0; a <= whole.size(); ++a) {
        // Each pair a <= b is one split, with empty spans where a is 0, a equals b or b is the
        // end; a 20-byte frame gives 21 * 22 / 2 = 231 splits.
        for (std::size_t b = a; b <= whole.size(); ++b) {
            timestamp::TextStampScan scan;
            scan.add(whole.first(a));
            scan.add(whole.subspan(a, b - a));
            scan.add(whole.subspan(b));
            QCOMPARE(scan.isTextTimeStamp(), isStamp);
            if (isStamp)
                QCOMPARE(scan.text(), expected.text());
        }
    }
}

void TestFrameStream::sinkStopsTheStream()
{
    samplegen::Options options;
    options.beacons = 50;
    Recorder seen;
    seen.stopAtBeacon = 7;
    FrameStream stream(seen);
    streamLogs(stream, {samplegen::generate(options), samplegen::generate(options)}, 100);
    // streamLogs feeds nothing more once the stream is stopped, so no beacon of the second log
    // arrives.
    QVERIFY(stream.stopped());
    QCOMPARE(seen.beacons.size(), 7);
    QCOMPARE(seen.beacons.last().record, 7);
}

void TestFrameStream::readFailureDropsTheOpenFrame()
{
    // A frame cut short by a failed read is not a frame of that length; the next log starts clean
    // and its beacons keep counting.
    Recorder seen;
    // The open frame, a 00 byte and 300 'z' bytes, is already over the 64-byte limit when the read
    // fails.
    FrameStream stream(seen, 64);
    const QByteArray cut = beaconWith(1) + QByteArray("\xC0\x00", 2) + QByteArray(300, 'z');
    QByteArray padded = cut + QByteArray(FrameStream::kReadPadding, '\0');
    const auto *p = reinterpret_cast<const std::uint8_t *>(padded.constData());
    stream.feed(p, p + cut.size());
    // abandonLog rather than endOfLog: the open frame is dropped, so the only frames are the two
    // beacons.
    stream.abandonLog();
    streamLogs(stream, {beaconWith(2)}, 0);
    QCOMPARE(seen.frames.size(), 2);
    QCOMPARE(seen.beacons.size(), 2);
    QCOMPARE(seen.beacons[1].record, 2);
}

QTEST_GUILESS_MAIN(TestFrameStream)
#include "tst_framestream.moc"
