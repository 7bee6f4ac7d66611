// SPDX-License-Identifier: GPL-3.0-or-later

#include "IntakeTestSupport.h"

#include "SampleLogGenerator.h"
#include "intake/TwoPieceFraming.h"

#include <QRandomGenerator>
#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

// The log with the padding the framer may read past its end.
struct PaddedLog
{
    // The framer may read up to kReadPadding bytes past the log's end; the padding exists in
    // memory, but span() covers only the log's own size.
    explicit PaddedLog(const QByteArray &log)
        : bytes(log + QByteArray(KissFramer::kReadPadding, '\0')), size(log.size())
    {}
    std::span<const std::uint8_t> span() const
    {
        return {reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                static_cast<std::size_t>(size)};
    }
    QByteArray bytes;
    qsizetype size;
};

// A text stamp frame: a NUL command byte and the text, KISS-wrapped.
QByteArray stampFrame(const char *text)
{
    return samplegen::kissWrap(QByteArray(1, '\0') + text);
}

// Each beacon gets its own uptime, so equal frame lists can't hide frames that were swapped or
// duplicated.
QByteArray beacon(std::uint32_t uptime)
{
    samplegen::BeaconFields fields;
    fields.uptime = uptime;
    return samplegen::kissWrap(samplegen::beaconFrame(fields));
}

// One line per frame, "size | HEX", so a failed comparison shows which frame differs and how.
QStringList lines(const FramedLog &log)
{
    QStringList out;
    for (std::size_t i = 0; i < log.frameCount(); ++i) {
        const std::span<const std::uint8_t> f = log.frame(i);
        out << QString::number(f.size()) + QStringLiteral(" | ") +
                   QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(f.data()),
                                                  static_cast<qsizetype>(f.size()))
                                           .toHex()
                                           .toUpper());
    }
    return out;
}

QStringList times(const FramedLog &log)
{
    QStringList out;
    for (const FramedLog::Beacon &b : log.beacons)
        out << b.rxTime.toString();
    return out;
}

} // namespace

class TestTwoPieceFraming : public QObject
{
    Q_OBJECT

private slots:
    void sameAsOneThread_data();
    void sameAsOneThread();
    void sameAsTheReader_data();
    void sameAsTheReader();
    void timeCarriedAcrossTheSeam();
    void noSeamFramesOnOneThread();
};

// cut is the byte offset where the log is split. twoPieces says whether findFramingSeam finds a
// seam at or after that cut.
void TestTwoPieceFraming::sameAsOneThread_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("cut");
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("twoPieces"); // the cut finds a seam, so the second thread works

    const QByteArray two = beacon(1) + beacon(2) + beacon(3);
    const QByteArray escapes = hex("C0 00 41 DB DC 42 DB DD 43 C0") + beacon(4) + beacon(5);
    const QByteArray stamped = stampFrame("2026-01-02 03:04:05") + beacon(6) + beacon(7) +
                               stampFrame("2026-01-02 03:04:09") + beacon(8);
    // Bytes between frames: a FEND after skipped bytes ends them and opens nothing, so the
    // framing state is no plain count of the FENDs before a byte.
    const QByteArray junk = hex("C0 00 41 C0 0D 0A C0 00 42 C0 58 C0 00 43 C0") + beacon(9) +
                            hex("0D 0A") + beacon(10) + hex("C0 C0 C0 00 44 C0");

    QTest::newRow("inside a frame") << two << 30 << false << true;
    QTest::newRow("on an opening FEND") << two << 61 << false << true;
    QTest::newRow("on a closing FEND") << two << 60 << false << true;
    QTest::newRow("inside an escape") << escapes << 4 << false << true;
    QTest::newRow("inside a time stamp") << stamped << 8 << false << true;
    QTest::newRow("between stamp and beacon") << stamped << 22 << false << true;
    // Cutting at 0 still finds a seam. Cutting at the log's end leaves nothing for the second
    // thread.
    QTest::newRow("empty first piece") << two << 0 << false << true;
    QTest::newRow("empty second piece") << two << int(two.size()) << false << false;
    QTest::newRow("empty log") << QByteArray() << 0 << false << false;
    QTest::newRow("bytes between frames") << junk << 3 << false << true;
    QTest::newRow("bytes between frames, live rules") << junk << 3 << true << true;
    QTest::newRow("inside a frame, live rules") << two << 30 << true << true;
    QTest::newRow("FENDs only") << hex("C0 C0 C0 C0 C0") << 1 << false << false;
    // There is no FEND after offset 4, so no seam can follow the cut and the log is framed in one
    // piece.
    QTest::newRow("no FEND after the cut") << hex("C0 00 41 C0 00 42 43") << 4 << false << false;
    // The log ends in an open frame whose last byte is FESC; the cut at 80 still finds a seam
    // before it.
    QTest::newRow("open frame at the end") << two + hex("C0 00 44 DB") << 80 << false << true;
}

// Every cut of each log gives one thread's frames, times and skipped bytes; the named cut is
// the case the row is about.
void TestTwoPieceFraming::sameAsOneThread()
{
    QFETCH(QByteArray, log);
    QFETCH(int, cut);
    QFETCH(bool, live);
    QFETCH(bool, twoPieces);
    const KissFraming framing = live ? KissFraming::Live : KissFraming::Log;
    const PaddedLog padded(log);
    const ReceptionTime before(QByteArrayView("2025-12-31 23:59:59"));
    // The one-pass framing of the whole log is the reference every split result must equal.
    const FramedLog one = frameLog(padded.span(), framing, before);

    // The seam check comes first, so a row shows whether the second thread was used at all.
    QCOMPARE(findFramingSeam(padded.span(), std::size_t(cut), framing).has_value(), twoPieces);
    const FramedLog split = frameLogInTwo(padded.span(), framing, before, std::size_t(cut));
    // Field-by-field comparisons come before the whole equality, so a failure names the part that
    // differs.
    QCOMPARE(lines(split), lines(one));
    QCOMPARE(times(split), times(one));
    QCOMPARE(split.skippedBytes, one.skippedBytes);
    QCOMPARE(split.lastTime.toString(), one.lastTime.toString());
    QVERIFY(split == one);

    // Every cut from 0 through the log's size, both ends included, must give the same result as
    // the named cut.
    for (qsizetype at = 0; at <= log.size(); ++at) {
        const FramedLog other = frameLogInTwo(padded.span(), framing, before, std::size_t(at));
        if (!(other == one))
            QFAIL(qPrintable(QStringLiteral("cut at %1 differs").arg(at)));
    }
}

void TestTwoPieceFraming::sameAsTheReader_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("milliseconds");
    QTest::newRow("log rules, text stamps") << false << false;
    QTest::newRow("log rules, binary stamps") << false << true;
    QTest::newRow("live rules") << true << false;
}

// One thread's result is the window's reader's: frames, reception times, skipped bytes.
void TestTwoPieceFraming::sameAsTheReader()
{
    QFETCH(bool, live);
    QFETCH(bool, milliseconds);
    samplegen::Options options;
    // With 3000 beacons, random cuts land in many different frame positions.
    options.beacons = 3000;
    options.stamps =
        milliseconds ? samplegen::StampStyle::Milliseconds : samplegen::StampStyle::Text;
    // Line ends between some frames, and an escape or two, as real logs have.
    QByteArray log = samplegen::generate(options);
    // A line end, a stray byte and a lone FESC are inserted mid-log, and an open frame ending in
    // FESC is added at the end, so skipped bytes and unfinished escapes take part.
    log.insert(log.size() / 3, hex("0D 0A 41 DB"));
    log.append(hex("C0 00 DB DC DB"));
    const KissFraming framing = live ? KissFraming::Live : KissFraming::Log;

    LogSession session;
    KissLogReader reader(session, framing);
    const ReadResult read = reader.readBytes(log);

    const PaddedLog padded(log);
    // The fixed seed makes the 20 cuts the same on every run, so a failure can be reproduced.
    QRandomGenerator random(19);
    for (int i = 0; i < 20; ++i) {
        // bounded(size + 1) lets the cut fall on the log's very end as well.
        const auto cut = static_cast<std::size_t>(random.bounded(log.size() + 1));
        // No earlier time is passed in, just as the reader starts from a fresh session.
        const FramedLog split = frameLogInTwo(padded.span(), framing, {}, cut);
        QCOMPARE(qint64(split.frameCount()), read.frames);
        QCOMPARE(qint64(split.beacons.size()), read.beacons);
        QCOMPARE(qint64(split.skippedBytes), read.skippedBytes);
        QCOMPARE(lines(split), rawLines(session));
        for (std::size_t b = 0; b < split.beacons.size(); ++b)
            QCOMPARE(split.beacons[b].rxTime, session.records.rxTime(int(b) + 1));
    }
}

void TestTwoPieceFraming::timeCarriedAcrossTheSeam()
{
    const QByteArray log = stampFrame("2026-01-02 03:04:05") + beacon(1) + beacon(2) +
                           stampFrame("2026-01-02 03:04:09") + beacon(3);
    const PaddedLog padded(log);
    // The cut lies in the first beacon: the second begins the second piece, which has no time
    // of its own before the next stamp.
    const FramedLog split = frameLogInTwo(padded.span(), KissFraming::Log, {}, 30);
    QCOMPARE(times(split), QStringList({QStringLiteral("2026-01-02 03:04:05"),
                                        QStringLiteral("2026-01-02 03:04:05"),
                                        QStringLiteral("2026-01-02 03:04:09")}));
    QCOMPARE(split.lastTime.toString(), QStringLiteral("2026-01-02 03:04:09"));

    // With no stamp in the log, the time the batch brought in reaches every beacon.
    const QByteArray plain = beacon(1) + beacon(2) + beacon(3);
    const PaddedLog paddedPlain(plain);
    const ReceptionTime before(QByteArrayView("2025-12-31 23:59:59"));
    // Cut at 70 in a log with no stamps: both pieces must pass on the batch's time, and lastTime
    // stays at that time.
    const FramedLog carried = frameLogInTwo(paddedPlain.span(), KissFraming::Log, before, 70);
    QCOMPARE(times(carried), QStringList(3, QStringLiteral("2025-12-31 23:59:59")));
    QCOMPARE(carried.lastTime, before);
}

void TestTwoPieceFraming::noSeamFramesOnOneThread()
{
    // A frame that never closes: no seam, one piece.
    const QByteArray log = hex("C0 00") + QByteArray(5000, 'x');
    const PaddedLog padded(log);
    // Offset 100 lies inside the unclosed frame, and no FEND follows it, so no seam exists.
    QVERIFY(!findFramingSeam(padded.span(), 100, KissFraming::Log));
    const FramedLog split = frameLogInTwo(padded.span(), KissFraming::Log, {}, 100);
    QCOMPARE(split.frameCount(), std::size_t(1));
    // Under log rules the unclosed frame is kept: its 0x00 byte and 5000 bytes make 5001.
    QCOMPARE(split.frame(0).size(), std::size_t(5001));
}

QTEST_GUILESS_MAIN(TestTwoPieceFraming)
#include "tst_twopieceframing.moc"
