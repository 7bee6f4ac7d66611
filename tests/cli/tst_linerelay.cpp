// SPDX-License-Identifier: GPL-3.0-or-later

// The relay that formats on a second thread against the writer fed directly: the same bytes
// written in the same writes, the same stop when a write is refused, the same count of bytes
// outside frames, also when the writer lags behind the reading and the reader must wait before
// it reuses a buffer whose frames are still to be written.

#include "SampleLogGenerator.h"
#include "TestFiles.h"

#include "cli/LineRelay.h"
#include "cli/LineWriter.h"
#include "cli/OutputBuffer.h"

#include <chrono>
#include <thread>

#include <QTemporaryDir>
#include <QTest>

using namespace torven;
using namespace torven::cli;
using namespace torven::testing;

namespace {

// Keeps what is written, write by write; refuses writes past `limit` bytes; may take its time.
class RecordingDevice : public QIODevice
{
public:
    explicit RecordingDevice(qint64 limit = -1, bool slow = false) : m_limit(limit), m_slow(slow)
    {
        open(QIODevice::WriteOnly);
    }
    QByteArray bytes;
    QList<qint64> writes;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (m_limit >= 0 && bytes.size() + size > m_limit) {
            setErrorString(QStringLiteral("File too large"));
            return -1;
        }
        bytes.append(data, size);
        writes << size;
        return size;
    }

private:
    qint64 m_limit;
    bool m_slow;
};

struct Outcome
{
    QByteArray bytes;
    QList<qint64> writes;
    bool written = false;
    bool stopped = false;
    std::uint64_t skipped = 0;
};

// How the relay judges whether its writing thread pays: as it does by itself, never (the reading
// thread writes after the first chunk, then tries the writing thread again for a chunk every two
// chunks), or always.
enum class Judging
{
    AsItDoes,
    Never,
    Always,
};

Outcome decode(const QString &path, LineFormat format, bool relayed, qint64 limit, bool slow,
               Judging judging = Judging::AsItDoes)
{
    RecordingDevice device(limit, slow);
    OutputBuffer out(device);
    LineWriter writer(format, out);
    LogStreamReader reader;
    LineRelay relay(writer, format == LineFormat::Frames, reader);
    if (judging == Judging::Never)
        relay.setJudging(1, 2, 1e9);
    else if (judging == Judging::Always)
        relay.setJudging(1, 2, 0);
    FrameStream stream(relayed ? static_cast<FrameSink &>(relay) : writer);
    const LogName name = LogName::file(QFile::encodeName(path), path);
    Outcome outcome;
    if (!writer.begin())
        return outcome;
    if (relayed)
        relay.start();
    OpenOutcome opened = reader.open(name);
    reader.read(opened.log, name, stream);
    relay.finish();
    outcome.stopped = stream.stopped() || relay.writerStopped();
    outcome.written = !out.failed() && writer.finish();
    outcome.skipped = relayed ? relay.skippedBytes(stream.skippedBytes()) : stream.skippedBytes();
    outcome.bytes = device.bytes;
    outcome.writes = device.writes;
    return outcome;
}

} // namespace

Q_DECLARE_METATYPE(LineFormat)
Q_DECLARE_METATYPE(Judging)

class TestLineRelay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsTheWriterAlone_data();
    void sameAsTheWriterAlone();
    void sameWhetherTheWritingThreadPaysOrNot_data();
    void sameWhetherTheWritingThreadPaysOrNot();

private:
    QTemporaryDir m_dir;
    QString m_log;
};

void TestLineRelay::initTestCase()
{
    // Several chunks of reading (more than the relay's buffers), a byte skipped between frames,
    // frames with escapes, a frame longer than a batch that lies whole in a chunk, and a log that
    // ends in a frame too long to hold, handed on in pieces.
    samplegen::Options options;
    options.beacons = 60000;
    QByteArray log = samplegen::generate(options).replace(QByteArray("\xC0\xC0", 2),
                                                          QByteArray("\xC0X\xC0\xC0", 4));
    QByteArray longFrame;
    for (int i = 0; i < 300000; ++i)
        longFrame += static_cast<char>(i % 251);
    log.insert(log.size() / 2, samplegen::kissWrap(longFrame));
    log.insert(log.size() / 3, samplegen::kissWrap(QByteArray(200000, 'a')));
    log += '\xC0' + QByteArray(200000, 'b');
    // Megabytes of bytes outside frames: chunks without a frame, read while the frames of the
    // chunk before wait to be written.
    const qsizetype gap = log.indexOf(QByteArray("\xC0\xC0", 2), 500000);
    log.insert(gap + 1, QByteArray(3500000, 'x') + '\xC0');
    m_log = m_dir.filePath(QStringLiteral("log.kss"));
    QVERIFY(writeFile(m_log, log));
}

void TestLineRelay::sameAsTheWriterAlone_data()
{
    QTest::addColumn<LineFormat>("format");
    QTest::addColumn<qint64>("limit"); // bytes the device takes; -1: all
    QTest::addColumn<bool>("slow");    // the device takes its time: the reading runs ahead

    const QList<QPair<const char *, LineFormat>> formats{
        {"csv", LineFormat::Csv}, {"frames", LineFormat::Frames}, {"json", LineFormat::Json}};
    for (const auto &[name, format] : formats) {
        QTest::addRow("%s", name) << format << qint64(-1) << false;
        QTest::addRow("%s, slow writes", name) << format << qint64(-1) << true;
        QTest::addRow("%s, refused early", name) << format << qint64(300000) << false;
        QTest::addRow("%s, refused late, slow writes", name) << format << qint64(3000000) << true;
    }
}

void TestLineRelay::sameAsTheWriterAlone()
{
    QFETCH(LineFormat, format);
    QFETCH(qint64, limit);
    QFETCH(bool, slow);

    const Outcome alone = decode(m_log, format, false, limit, false);
    const Outcome relayed = decode(m_log, format, true, limit, slow);
    QCOMPARE(relayed.written, alone.written);
    QCOMPARE(relayed.written, limit < 0);
    QCOMPARE(relayed.stopped, alone.stopped);
    QCOMPARE(relayed.skipped, alone.skipped);
    QCOMPARE(relayed.writes, alone.writes);
    QCOMPARE(relayed.bytes.size(), alone.bytes.size());
    QVERIFY(relayed.bytes == alone.bytes);
}

void TestLineRelay::sameWhetherTheWritingThreadPaysOrNot_data()
{
    QTest::addColumn<LineFormat>("format");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("slow");
    QTest::addColumn<Judging>("judging");

    const QList<QPair<const char *, LineFormat>> formats{
        {"csv", LineFormat::Csv}, {"frames", LineFormat::Frames}, {"json", LineFormat::Json}};
    for (const auto &[name, format] : formats) {
        QTest::addRow("%s, switching", name) << format << qint64(-1) << false << Judging::Never;
        QTest::addRow("%s, switching, slow writes", name)
            << format << qint64(-1) << true << Judging::Never;
        // Refused in the second chunk, which the reading thread writes, and in the sixth, which
        // goes through the writing thread again (the log's long frames lie around the middle).
        QTest::addRow("%s, switching, refused while direct", name)
            << format << qint64(1500000) << false << Judging::Never;
        QTest::addRow("%s, switching, refused late, slow writes", name)
            << format << qint64(6000000) << true << Judging::Never;
        QTest::addRow("%s, always through the thread, refused late", name)
            << format << qint64(6000000) << false << Judging::Always;
    }
}

// The relay that stops using its writing thread part of the way, and takes it up again, gives
// the writer the same calls: the same bytes in the same writes, the same stop and count.
void TestLineRelay::sameWhetherTheWritingThreadPaysOrNot()
{
    QFETCH(LineFormat, format);
    QFETCH(qint64, limit);
    QFETCH(bool, slow);
    QFETCH(Judging, judging);

    const Outcome alone = decode(m_log, format, false, limit, false);
    const Outcome relayed = decode(m_log, format, true, limit, slow, judging);
    QCOMPARE(relayed.written, alone.written);
    QCOMPARE(relayed.stopped, alone.stopped);
    QCOMPARE(relayed.skipped, alone.skipped);
    QCOMPARE(relayed.writes, alone.writes);
    QCOMPARE(relayed.bytes.size(), alone.bytes.size());
    QVERIFY(relayed.bytes == alone.bytes);
}

QTEST_GUILESS_MAIN(TestLineRelay)
#include "tst_linerelay.moc"
