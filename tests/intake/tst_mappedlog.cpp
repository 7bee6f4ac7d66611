// SPDX-License-Identifier: GPL-3.0-or-later

// A log read from a file is mapped, its frames found where they lie; the same bytes read from
// memory are copied. Both must give the same frames, lines and records, and a mapped log cut
// short on disk while open must not bring the program down.

#include "IntakeTestSupport.h"

#include "SampleLogGenerator.h"
#include "intake/MappedLog.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace torven;
using namespace torven::testing;

namespace {

// Frames of every kind with escapes everywhere: random bytes around beacons and time stamps.
QByteArray escapeHeavyLog(quint32 seed, int frames)
{
    QRandomGenerator random(seed);
    QByteArray log;
    for (int i = 0; i < frames; ++i) {
        QByteArray frame;
        switch (random.bounded(4)) {
        case 0: // a beacon, whose payload may hold C0 and DB
            frame = QByteArray(59, '\0');
            for (qsizetype k = 1; k < frame.size(); ++k)
                frame[k] = static_cast<char>(random.bounded(8) == 0 ? 0xC0 : random.bounded(256));
            break;
        case 1:
            frame = QByteArray(1, '\0') + "2019-02-13 12:00:0" + QByteArray::number(i % 10);
            break;
        default:
            frame = QByteArray(random.bounded(120), '\0');
            for (char &c : frame)
                c = static_cast<char>(random.bounded(3) == 0 ? 0xDB : random.bounded(256));
            break;
        }
        log += samplegen::kissWrap(frame);
        if (random.bounded(10) == 0) // bytes outside frames, and a FESC standing last
            log += QByteArray("\x41\xDB", 2);
        if (random.bounded(20) == 0)
            log += QByteArray("\xC0\xDB", 2);
    }
    return log;
}

// Beacons after time stamps of every shape: text cut at 19 characters, padded with NUL bytes,
// in other shapes or out of range, binary ones (holding escapes, or past year 9999), a stamp
// that is no stamp, and beacons with escapes, whose bytes are copied far from their stamp's.
QByteArray stampHeavyLog(quint32 seed, int beacons)
{
    const QList<QByteArray> texts = {
        "2019-02-13 12:00:01",
        "2019-02-13 12:00:02.123456 UTC",
        QByteArray("2019-02-13 23:59:59\0\0\0", 22),
        "2019-02-14 00:00:00",
        "13/02/2019 12:00:03",
        "2019-13-45 99:99:99",
        "1969-12-31 23:59:59 2020",
        "2106-02-07 06:28:16",
        "2019-02-13T12:00:04",
        "2019",
        "no year here",
    };
    QRandomGenerator random(seed);
    QByteArray log;
    for (int i = 0; i < beacons; ++i) {
        QByteArray stamp;
        if (random.bounded(3) == 0) {
            std::uint64_t ms = random.bounded(4) == 0
                                   ? random.generate64()
                                   : 1'550'000'000'000 + random.bounded(1u << 30);
            if (random.bounded(4) == 0) // a C0 in it
                ms = (ms & ~std::uint64_t{0xFF}) | 0xC0;
            stamp = QByteArray(9, '\0');
            timestamp::millisecondsFrame(ms, reinterpret_cast<std::uint8_t *>(stamp.data()));
        } else {
            stamp = QByteArray(1, '\0') + texts[random.bounded(texts.size())];
        }
        if (random.bounded(2) == 0)
            log += samplegen::kissWrap(stamp);
        QByteArray beacon(59, '\0');
        for (qsizetype k = 1; k < beacon.size(); ++k)
            beacon[k] = static_cast<char>(random.bounded(16) == 0 ? 0xDB : random.bounded(256));
        log += samplegen::kissWrap(beacon);
    }
    return log;
}

// Bytes that hold no frame structure to speak of, the same for a seed.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

QByteArray allLines(const LogSession &session)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    session.rawFrames.writeLines(out, "\r\n");
    return out.data();
}

void compareSessions(const LogSession &mapped, const LogSession &copied)
{
    QCOMPARE(mapped.rawFrames.count(), copied.rawFrames.count());
    QCOMPARE(mapped.rawFrames.totalBytes(), copied.rawFrames.totalBytes());
    // In reading order, backwards and jumping about: the frames are framed again from wherever.
    const qsizetype n = mapped.rawFrames.count();
    for (qsizetype i = 0; i < n; ++i) {
        if (mapped.rawFrames.frameBytes(i) != copied.rawFrames.frameBytes(i))
            QFAIL(qPrintable(QStringLiteral("frame %1 differs").arg(i)));
    }
    for (qsizetype i = n - 1; i >= 0; --i) {
        if (mapped.rawFrames.line(i) != copied.rawFrames.line(i))
            QFAIL(qPrintable(QStringLiteral("line %1 differs").arg(i)));
    }
    for (qsizetype i = 0; i < n; i += 1 + i % 97) {
        const qsizetype j = (i * 7919) % n;
        if (mapped.rawFrames.frameLength(j) != copied.rawFrames.frameLength(j))
            QFAIL(qPrintable(QStringLiteral("length of frame %1 differs").arg(j)));
    }
    QCOMPARE(allLines(mapped), allLines(copied));

    QCOMPARE(mapped.records.recordCount(), copied.records.recordCount());
    for (int slot = 1; slot <= mapped.records.recordCount(); ++slot) {
        if (!(mapped.records.record(slot) == copied.records.record(slot)) ||
            !(mapped.records.rxTime(slot) == copied.records.rxTime(slot)) ||
            mapped.records.rxSecondsCode(slot) != copied.records.rxSecondsCode(slot) ||
            mapped.records.rxSeconds(slot) != copied.records.rxSeconds(slot))
            QFAIL(qPrintable(QStringLiteral("record %1 differs").arg(slot)));
    }
}

} // namespace

class TestMappedLog : public QObject
{
    Q_OBJECT

private slots:
    void sameAsCopied_data();
    void sameAsCopied();
    void stoppedAsReadingInTurn_data();
    void stoppedAsReadingInTurn();
    void severalLogsAndLiveFramesBetween();
    void truncatedWhileOpen_data();
    void truncatedWhileOpen();
    void readPagesLetGoKeepTheirBytes_data();
    void readPagesLetGoKeepTheirBytes();
    void readsBehindTheReaderFetchOnePage();
};

void TestMappedLog::sameAsCopied_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("framing");
    QTest::addColumn<qint64>("chunk");

    samplegen::Options text;
    text.beacons = 3000;
    samplegen::Options ms = text;
    ms.stamps = samplegen::StampStyle::Milliseconds;
    const int logRules = static_cast<int>(KissFraming::Log);
    const int liveRules = static_cast<int>(KissFraming::Live);
    QTest::newRow("sample log") << samplegen::generate(text) << logRules
                                << KissLogReader::kDefaultChunk;
    QTest::newRow("binary time stamps, frames across chunks")
        << samplegen::generate(ms) << logRules << qint64(1000);
    QTest::newRow("escapes everywhere") << escapeHeavyLog(7, 5000) << logRules << qint64(333);
    QTest::newRow("time stamps of every shape")
        << stampHeavyLog(10, 5000) << logRules << qint64(4096);
    QTest::newRow("escapes, live rules") << escapeHeavyLog(8, 5000) << liveRules << qint64(4096);
    QTest::newRow("ends inside a frame")
        << samplegen::generate(text) + QByteArray("\xC0\x00\x41\xDB", 4) << logRules
        << KissLogReader::kDefaultChunk;
    QTest::newRow("no FEND at all") << QByteArray(100'000, 'x') << logRules << qint64(777);
    QTest::newRow("one long frame")
        << QByteArray(1, '\xC0') + QByteArray(200'000, 'y') << logRules << qint64(4096);
    QTest::newRow("escapes, a byte at a time") << escapeHeavyLog(9, 300) << logRules << qint64(1);
}

void TestMappedLog::sameAsCopied()
{
    QFETCH(QByteArray, log);
    QFETCH(int, framing);
    QFETCH(qint64, chunk);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pass1.kss"));
    QVERIFY(writeFile(path, log));

    LogSession mapped;
    KissLogReader reader(mapped, static_cast<KissFraming>(framing));
    reader.setChunkSize(chunk);
    const ReadResult fromFile = reader.readFile(path);
    QVERIFY(fromFile.ok());

    LogSession copied;
    KissLogReader memoryReader(copied, static_cast<KissFraming>(framing));
    const ReadResult fromMemory = memoryReader.readBytes(log);
    QCOMPARE(fromFile.frames, fromMemory.frames);
    QCOMPARE(fromFile.beacons, fromMemory.beacons);
    QCOMPARE(fromFile.skippedBytes, fromMemory.skippedBytes);
    compareSessions(mapped, copied);
    // The mapped log's bytes are not in the program's own memory.
    // A log of beacons keeps next to nothing of its own: the few frames with escapes.
    if (QByteArray(QTest::currentDataTag()).startsWith("sample"))
        QVERIFY(mapped.rawFrames.memoryUsed() < copied.rawFrames.memoryUsed() / 4);
}

void TestMappedLog::stoppedAsReadingInTurn_data()
{
    QTest::addColumn<qint64>("chunk");
    QTest::addColumn<int>("chunksRead");
    QTest::newRow("after the first chunk") << qint64(4096) << 1;
    QTest::newRow("midway") << qint64(4096) << 20;
    QTest::newRow("after the last chunk, before the end") << qint64(100'000) << 100;
    QTest::newRow("small chunks") << qint64(61) << 333;
}

void TestMappedLog::stoppedAsReadingInTurn()
{
    // A mapped log is framed on a second thread ahead of the reading: stopped after a chunk, it
    // keeps the frames of the chunks before, exactly as a log read a chunk at a time keeps them.
    QFETCH(qint64, chunk);
    QFETCH(int, chunksRead);
    const QByteArray log = escapeHeavyLog(11, 3000);
    const qint64 stopAt = std::min<qint64>(chunk * chunksRead, log.size());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pass1.kss"));
    QVERIFY(writeFile(path, log));

    auto stopper = [stopAt](qint64 read) { return read < stopAt; };
    LogSession mapped;
    KissLogReader reader(mapped);
    reader.setChunkSize(chunk);
    reader.setChunkHook(stopper);
    const ReadResult fromFile = reader.readFile(path);

    LogSession inTurn;
    KissLogReader deviceReader(inTurn);
    deviceReader.setChunkSize(chunk);
    deviceReader.setChunkHook(stopper);
    QBuffer device;
    device.setData(log);
    QVERIFY(device.open(QIODevice::ReadOnly));
    const ReadResult fromDevice = deviceReader.readDevice(device, path);

    QVERIFY(fromFile.problem);
    QCOMPARE(fromFile.problem->kind, ReadProblem::Kind::Stopped);
    QCOMPARE(fromFile.problem->offset, stopAt);
    QCOMPARE(fromFile.bytes, fromDevice.bytes);
    QCOMPARE(fromFile.frames, fromDevice.frames);
    QCOMPARE(fromFile.beacons, fromDevice.beacons);
    QCOMPARE(fromFile.skippedBytes, fromDevice.skippedBytes);
    QVERIFY(fromFile.frames > 0);
    compareSessions(mapped, inTurn);
}

void TestMappedLog::severalLogsAndLiveFramesBetween()
{
    // Frames that do not come from the mapped log (received live while it is read) go between
    // its frames; the log's frames after them are still found.
    QTemporaryDir dir;
    const QByteArray first = escapeHeavyLog(1, 400);
    const QByteArray second = escapeHeavyLog(2, 400);
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.kss")), first));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("b.kss")), second));

    LogSession mapped;
    KissLogReader reader(mapped);
    reader.setChunkSize(500);
    int chunks = 0;
    reader.setChunkHook([&](qint64) {
        if (++chunks % 3 == 0)
            mapped.rawFrames.append(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t *>("\x00live"), 5));
        return true;
    });
    QVERIFY(reader.readFile(dir.filePath(QStringLiteral("a.kss"))).ok());
    QVERIFY(reader.readFile(dir.filePath(QStringLiteral("b.kss"))).ok());

    LogSession copied;
    KissLogReader memoryReader(copied);
    QVERIFY(memoryReader.readBytes(first).ok());
    QVERIFY(memoryReader.readBytes(second).ok());

    QList<QByteArray> expected = rawFrames(copied);
    QList<QByteArray> got;
    for (qsizetype i = 0; i < mapped.rawFrames.count(); ++i) {
        const QByteArray frame = mapped.rawFrames.frameBytes(i);
        if (frame != QByteArray("\x00live", 5))
            got << frame;
    }
    QVERIFY(chunks > 10);
    QCOMPARE(got, expected);
}

void TestMappedLog::truncatedWhileOpen_data()
{
    QTest::addColumn<bool>("touchFirst");
    QTest::newRow("cut, then the lost bytes touched") << true;
    QTest::newRow("cut, then looked at") << false;
}

void TestMappedLog::truncatedWhileOpen()
{
    QFETCH(bool, touchFirst);

    // A log much longer than a page, cut to its first quarter while open.
    samplegen::Options options;
    options.beacons = 20'000;
    const QByteArray log = samplegen::generate(options);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pass1.kss"));
    QVERIFY(writeFile(path, log));

    LogSession session;
    KissLogReader reader(session);
    QVERIFY(reader.readFile(path).ok());
    LogSession copied;
    KissLogReader memoryReader(copied);
    QVERIFY(memoryReader.readBytes(log).ok());
    const qsizetype frames = session.rawFrames.count();
    const int records = session.records.recordCount();

    const qint64 cut = log.size() / 4;
    QVERIFY(QFile::resize(path, cut));

    if (touchFirst) {
        // Reading pages the file no longer has: without a guard, SIGBUS ends the program here.
        double sum = 0;
        for (int slot = 1; slot <= records; ++slot)
            sum += session.records.value(slot, 3);
        QVERIFY(allLines(session).size() > 0);
        Q_UNUSED(sum);
    }

    const auto lost = session.rawFrames.checkLogs();
    QCOMPARE(lost.size(), std::size_t(1));
    QCOMPARE(lost.front().path, path);
    // The frames that end before the cut are still there, as they were; the others are missing.
    KissLogReader cutReader(copied);
    LogSession before;
    KissLogReader beforeReader(before);
    QVERIFY(beforeReader.readBytes(log.left(cut)).ok());
    // The last frame the cut leaves open is not whole.
    const qsizetype whole = before.rawFrames.count() - 1;
    QCOMPARE(lost.front().frames, frames - whole);
    for (qsizetype i = 0; i < frames; ++i) {
        if (i < whole) {
            QCOMPARE(session.rawFrames.line(i), copied.rawFrames.line(i));
            QVERIFY(!session.rawFrames.isMissing(i));
        } else {
            QVERIFY(session.rawFrames.isMissing(i));
            QCOMPARE(session.rawFrames.line(i), RawFrameList::missingLine());
            QCOMPARE(session.rawFrames.frameLength(i), std::uint64_t(0));
        }
    }
    // A second look finds nothing new.
    QVERIFY(session.rawFrames.checkLogs().empty());
}

void TestMappedLog::readPagesLetGoKeepTheirBytes_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("cut"); // -1: the file stays as it is
    QTest::newRow("small log") << qint64(100'000) << qint64(-1);
    QTest::newRow("log of megabytes") << qint64(5'000'000) << qint64(-1);
    // The page holding the last bytes before a cut is a copy of the program's own.
    QTest::newRow("cut within a page") << qint64(5'000'000) << qint64(3'000'123);
    QTest::newRow("cut on a page") << qint64(5'000'000) << qint64(3'002'368);
}

// Pages read through leave the program's memory, not its view of the log: the bytes read as they
// did, before and after a cut on disk.
void TestMappedLog::readPagesLetGoKeepTheirBytes()
{
    QFETCH(qint64, size);
    QFETCH(qint64, cut);
    const QByteArray bytes = randomBytes(size, 11);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pass1.kss"));
    QVERIFY(writeFile(path, bytes));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::unique_ptr<MappedLog> log = MappedLog::map(file.handle(), path);
    QVERIFY(log);
    QCOMPARE(log->size(), std::uint64_t(size));
    auto mapped = [&log](qint64 from, qint64 to) {
        return QByteArray(reinterpret_cast<const char *>(log->data()) + from, to - from);
    };
    QVERIFY(mapped(0, size) == bytes);
    if (cut >= 0) {
        QVERIFY(QFile::resize(path, cut));
        QVERIFY(log->check());
        QCOMPARE(log->intactBytes(), std::uint64_t(cut));
    }
    log->doneReading(std::uint64_t(size) / 2);
    log->doneReading(std::uint64_t(size));
    const qint64 intact = cut >= 0 ? cut : size;
    QVERIFY(mapped(0, intact) == bytes.left(intact));
    QVERIFY(mapped(intact, size) == QByteArray(size - intact, '\0'));
}

namespace {

// Bytes this process had the system read from disk so far; -1 when the system does not count them.
qint64 bytesReadFromDisk()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("read_bytes:"))
            return line.mid(11).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

// A log larger than the file cache: a view that reads one record behind the reader (a chart
// redrawn while the log is read) must not make the system read megabytes around it, or the
// reading of the rest crawls. The log's pages are put out of the cache to make the reads real.
void TestMappedLog::readsBehindTheReaderFetchOnePage()
{
    constexpr qint64 kSize = 64 << 20;
    const QByteArray bytes = randomBytes(kSize, 12);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pass1.kss"));
    QVERIFY(writeFile(path, bytes));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const int fd = file.handle();
    QCOMPARE(::fdatasync(fd), 0);
    const auto dropCache = [fd] { return ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0; };
    // Whether reads of this file are counted at all (not on a file system in memory).
    QVERIFY(dropCache());
    const qint64 before = bytesReadFromDisk();
    char probe[4096];
    QCOMPARE(::pread(fd, probe, sizeof probe, 40 << 20), qint64(sizeof probe));
    if (before < 0 || bytesReadFromDisk() - before < qint64(sizeof probe))
        QSKIP("the system does not count this file's reads from disk");

    const std::unique_ptr<MappedLog> log = MappedLog::map(fd, path);
    QVERIFY(log);
    log->doneReading(32 << 20);
    QVERIFY(dropCache());
    const qint64 start = bytesReadFromDisk();
    const auto *record = log->data() + (8 << 20) + 1000;
    QCOMPARE(*record, static_cast<std::uint8_t>(bytes.at((8 << 20) + 1000)));
    const qint64 fetched = bytesReadFromDisk() - start;
    QVERIFY2(fetched <= 64 * 1024, QByteArray::number(fetched).constData());

    // Once the reading is over the log is read in order again, with read-ahead.
    log->readingEnded();
    QVERIFY(dropCache());
    const qint64 again = bytesReadFromDisk();
    QCOMPARE(log->data()[20 << 20], static_cast<std::uint8_t>(bytes.at(20 << 20)));
    QVERIFY(bytesReadFromDisk() - again > 64 * 1024);
}

QTEST_GUILESS_MAIN(TestMappedLog)
#include "tst_mappedlog.moc"
