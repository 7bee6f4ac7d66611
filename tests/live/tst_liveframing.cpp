// SPDX-License-Identifier: GPL-3.0-or-later

#include "Reference.h"

#include "intake/KissFramer.h"

#include <QRandomGenerator>
#include <QTest>

using namespace torven;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Feeds the stream in pieces cut at the given lengths (the rest in one), each piece in a buffer
// of its own with the padding the framer may read, and ends it as a lost connection does.
QList<QByteArray> liveFrames(const QByteArray &stream, const QList<qsizetype> &pieces = {},
                             std::uint64_t *skipped = nullptr)
{
    LiveKissFramer framer;
    QList<QByteArray> frames;
    auto onFrame = [&](std::span<const std::uint8_t> frame) {
        frames << QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
    };
    qsizetype at = 0;
    auto feed = [&](qsizetype n) {
        // Padding the framer may read but never acts on: FENDs, to catch a scan that does.
        QByteArray piece = stream.mid(at, n) + QByteArray(LiveKissFramer::kReadPadding, '\xC0');
        const auto *p = reinterpret_cast<const std::uint8_t *>(piece.constData());
        framer.feed(p, p + n, onFrame);
        at += n;
    };
    for (qsizetype n : pieces) {
        if (at + n > stream.size())
            break;
        feed(n);
    }
    feed(stream.size() - at);
    framer.abandon();
    if (skipped)
        *skipped = framer.skippedBytes();
    return frames;
}

// The live rules written out plainly, one byte at a time (the fuzz target's yardstick too).
QList<QByteArray> referenceFrames(const QByteArray &stream, qint64 *skipped = nullptr)
{
    const fuzzref::Framing framing = fuzzref::liveFrames(stream);
    if (skipped)
        *skipped = framing.skipped;
    return framing.frames;
}

} // namespace

class TestLiveFraming : public QObject
{
    Q_OBJECT

private slots:
    void framing_data();
    void framing();
    void agreesWithByteAtATimeReading_data();
    void agreesWithByteAtATimeReading();
    void connectionLostMidFrame();
    void framesOverTheLimit_data();
    void framesOverTheLimit();
};

void TestLiveFraming::framing_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<int>("skipped"); // bytes outside frames; FENDs never count

    QTest::newRow("nothing") << QByteArray() << QList<QByteArray>{} << 0;
    QTest::newRow("no FEND at all") << hex("00 41 42") << QList<QByteArray>{} << 3;
    QTest::newRow("FEND FEND keep-alive") << hex("C0 C0") << QList<QByteArray>{} << 0;
    QTest::newRow("keep-alives only") << hex("C0 C0 C0 C0 C0") << QList<QByteArray>{} << 0;
    QTest::newRow("frames with FENDs of their own")
        << hex("C0 00 41 C0 C0 00 42 C0") << QList<QByteArray>{hex("00 41"), hex("00 42")} << 0;
    QTest::newRow("frames sharing a FEND")
        << hex("C0 00 41 C0 00 42 C0 00 43 C0")
        << QList<QByteArray>{hex("00 41"), hex("00 42"), hex("00 43")} << 0;
    QTest::newRow("keep-alives between frames")
        << hex("C0 C0 00 41 C0 C0 C0 C0 00 42 C0 C0")
        << QList<QByteArray>{hex("00 41"), hex("00 42")} << 0;
    QTest::newRow("bytes before the first FEND belong to no frame")
        << hex("41 42 DB C0 00 41 C0") << QList<QByteArray>{hex("00 41")} << 3;
    QTest::newRow("bytes between frames are a frame of their own")
        << hex("C0 00 41 C0 0D 0A C0 00 42 C0")
        << QList<QByteArray>{hex("00 41"), hex("0D 0A"), hex("00 42")} << 0;
    QTest::newRow("an open frame at the end is dropped")
        << hex("C0 00 41 C0 00 42") << QList<QByteArray>{hex("00 41")} << 0;
    QTest::newRow("FESC TFEND, FESC TFESC")
        << hex("C0 00 DB DC DB DD C0") << QList<QByteArray>{hex("00 C0 DB")} << 0;
    QTest::newRow("FESC TFESC then DC gives DB DC")
        << hex("C0 00 DB DD DC C0") << QList<QByteArray>{hex("00 DB DC")} << 0;
    QTest::newRow("lone FESC before data stays")
        << hex("C0 DB DB DC C0") << QList<QByteArray>{hex("DB DB DC")} << 0;
    QTest::newRow("FESC before a shared FEND stays, the next frame opens")
        << hex("C0 00 DB C0 00 42 C0") << QList<QByteArray>{hex("00 DB"), hex("00 42")} << 0;
    QTest::newRow("a lone FESC is a frame") << hex("C0 DB C0") << QList<QByteArray>{hex("DB")} << 0;
}

void TestLiveFraming::framing()
{
    QFETCH(QByteArray, stream);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(int, skipped);

    // The yardstick of the random test reads these cases right too.
    qint64 referenceSkipped = 0;
    QCOMPARE(referenceFrames(stream, &referenceSkipped), frames);
    QCOMPARE(referenceSkipped, qint64(skipped));
    std::uint64_t skippedBytes = 0;
    QCOMPARE(liveFrames(stream, {}, &skippedBytes), frames);
    QCOMPARE(skippedBytes, std::uint64_t(skipped));
    // A stream cut anywhere, or arriving a byte at a time, gives the same frames.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut)
        QCOMPARE(liveFrames(stream, {cut}), frames);
    QCOMPARE(liveFrames(stream, QList<qsizetype>(stream.size(), 1)), frames);
}

void TestLiveFraming::agreesWithByteAtATimeReading_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("maxPiece");

    // Bytes drawn mostly from C0 DB DC DD: every escape, keep-alive and shared FEND shows up,
    // across piece boundaries of every kind.
    QTest::newRow("pieces of 1 to 7 bytes") << 1 << 7;
    QTest::newRow("pieces of 1 to 100 bytes") << 2 << 100;
    QTest::newRow("pieces of 1 to 64 kB") << 3 << 65536;
}

void TestLiveFraming::agreesWithByteAtATimeReading()
{
    QFETCH(int, seed);
    QFETCH(int, maxPiece);

    QRandomGenerator random(static_cast<quint32>(seed));
    QByteArray stream(400'000, Qt::Uninitialized);
    const char alphabet[] = "\xC0\xDB\xDC\xDD\x00\x41";
    for (char &c : stream) {
        const quint32 r = random.bounded(100);
        c = r < 70 ? static_cast<char>(random.bounded(256))
                   : alphabet[random.bounded(static_cast<quint32>(sizeof alphabet - 1))];
    }
    QList<qsizetype> pieces;
    for (qsizetype total = 0; total < stream.size();) {
        pieces << 1 + random.bounded(maxPiece);
        total += pieces.last();
    }
    const QList<QByteArray> expected = referenceFrames(stream);
    const QList<QByteArray> got = liveFrames(stream, pieces);
    QCOMPARE(got.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (got[i] != expected[i])
            QFAIL(qPrintable(QStringLiteral("frame %1 differs: %2 instead of %3")
                                 .arg(i)
                                 .arg(QString::fromLatin1(got[i].toHex()),
                                      QString::fromLatin1(expected[i].toHex()))));
    }
}

void TestLiveFraming::connectionLostMidFrame()
{
    // The connection breaks inside a frame with an escape pending; the next connection starts
    // with its own FEND. The cut frame is dropped, nothing of it joins the next one.
    LiveKissFramer framer;
    QList<QByteArray> frames;
    auto onFrame = [&](std::span<const std::uint8_t> frame) {
        frames << QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
    };
    auto feed = [&](const QByteArray &bytes) {
        const QByteArray padded = bytes + QByteArray(LiveKissFramer::kReadPadding, '\0');
        const auto *p = reinterpret_cast<const std::uint8_t *>(padded.constData());
        framer.feed(p, p + bytes.size(), onFrame);
    };
    feed(hex("C0 00 41 C0 00 42 DB"));
    framer.abandon();
    feed(hex("DC 43 C0 00 44 C0"));
    QCOMPARE(frames, (QList<QByteArray>{hex("00 41"), hex("00 44")}));
}

void TestLiveFraming::framesOverTheLimit_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<int>("skipped");

    // A radio's frame is a few kilobytes: a frame over 64 KiB (a lost FEND, a flood) is no frame,
    // and every byte of it counts as outside frames, however it arrives.
    constexpr int kLimit = 64 * 1024;
    const QByteArray fend = hex("C0");
    const QByteArray next = hex("00 41 C0");
    const QByteArray atTheLimit = hex("00") + QByteArray(kLimit - 1, 'A');
    QTest::newRow("64 KiB is a frame")
        << fend + atTheLimit + fend + next << QList<QByteArray>{atTheLimit, hex("00 41")} << 0;
    QTest::newRow("a byte more is none")
        << fend + atTheLimit + "A" + fend + next << QList<QByteArray>{hex("00 41")} << kLimit + 1;
    QTest::newRow("an escape gives one byte")
        << fend + atTheLimit.chopped(1) + hex("DB DC") + fend
        << QList<QByteArray>{atTheLimit.chopped(1) + fend} << 0;
    QTest::newRow("escapes past the limit count as received")
        << fend + atTheLimit + hex("DB DC DB DD") + fend + next << QList<QByteArray>{hex("00 41")}
        << kLimit + 4;
    QTest::newRow("a FESC standing last takes it over")
        << fend + atTheLimit + hex("DB") + fend + next << QList<QByteArray>{hex("00 41")}
        << kLimit + 1;
    QTest::newRow("a frame that never ends")
        << fend + QByteArray(300'000, 'A') << QList<QByteArray>{} << 300'000;
    QTest::newRow("the FEND after a flood opens a frame")
        << fend + QByteArray(200'000, 'A') + fend + next << QList<QByteArray>{hex("00 41")}
        << 200'000;
}

void TestLiveFraming::framesOverTheLimit()
{
    QFETCH(QByteArray, stream);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(int, skipped);

    qint64 referenceSkipped = 0;
    QCOMPARE(referenceFrames(stream, &referenceSkipped), frames);
    QCOMPARE(referenceSkipped, qint64(skipped));
    const QList<QList<qsizetype>> cuttings{{},
                                           {1, 65536},
                                           {65537},
                                           {65538, 1},
                                           QList<qsizetype>(stream.size() / 1000, 1000),
                                           QList<qsizetype>(stream.size() / 4096, 4096)};
    for (const QList<qsizetype> &pieces : cuttings) {
        std::uint64_t skippedBytes = 0;
        QCOMPARE(liveFrames(stream, pieces, &skippedBytes), frames);
        QCOMPARE(skippedBytes, std::uint64_t(skipped));
    }
}

QTEST_GUILESS_MAIN(TestLiveFraming)
#include "tst_liveframing.moc"
