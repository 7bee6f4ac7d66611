// SPDX-License-Identifier: GPL-3.0-or-later

#include "IntakeTestSupport.h"

#include "SampleLogGenerator.h"
#include "intake/BatchLoader.h"

#include <QTest>

#include <sys/stat.h>

using namespace torven;
using namespace torven::testing;

namespace {

// Three beacons, each after a text time stamp: frames of 20 and 59 bytes, 22 and 61 on disk.
QByteArray threeBeacons()
{
    QByteArray log;
    for (std::uint32_t n = 1; n <= 3; ++n) {
        samplegen::BeaconFields fields;
        // readErrorMidFile expects value(r, 1) of record r to read back r, which ties each kept
        // record to its beacon.
        fields.obcResets = n;
        log +=
            samplegen::kissWrap(QByteArray(1, '\0') + "2019-02-13 12:00:0" + QByteArray::number(n));
        log += samplegen::kissWrap(samplegen::beaconFrame(fields));
    }
    return log;
}

// One stamp and its beacon as they lie on disk: 83 bytes. Failure offsets are counted in these
// pairs.
constexpr qint64 kPairBytes = 22 + 61;

} // namespace

// Each case checks what a read keeps when it fails, and that a failed open leaves the session as
// it was.
class TestReadFailures : public QObject
{
    Q_OBJECT

private slots:
    void readErrorMidFile_data();
    void readErrorMidFile();
    void cannotOpen_data();
    void cannotOpen();
    void batchEndsAtALogThatCannotBeOpened();
};

void TestReadFailures::readErrorMidFile_data()
{
    QTest::addColumn<qint64>("failAt");
    QTest::addColumn<int>("beaconsKept");
    QTest::addColumn<int>("framesKept");

    // The failure lands at 2 × 83 = 166, just after the second beacon: 2 records and their 4
    // frames stay.
    QTest::newRow("between two frames") << 2 * kPairBytes << 2 << 4;
    // The third time stamp was read whole; the beacon the failure cut short is not a frame.
    QTest::newRow("inside a beacon frame") << 2 * kPairBytes + 22 + 30 << 2 << 5;
    QTest::newRow("at the first byte") << qint64(0) << 0 << 0;
}

void TestReadFailures::readErrorMidFile()
{
    QFETCH(qint64, failAt);
    QFETCH(int, beaconsKept);
    QFETCH(int, framesKept);

    const QByteArray log = threeBeacons();
    // Reads of a few bytes each, then a failure that would repeat for ever if retried.
    ScriptedDevice device(log, failAt, 50);
    // Unbuffered keeps QIODevice from reading ahead into its own buffer. delivered() then counts
    // only the bytes the reader actually asked for.
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    LogSession session;
    const ReadResult result =
        KissLogReader(session).readDevice(device, QStringLiteral("/logs/pass.kss"));

    QVERIFY(result.problem.has_value());
    QCOMPARE(result.problem->kind, ReadProblem::Kind::ReadFailed);
    QCOMPARE(result.problem->path, QStringLiteral("/logs/pass.kss"));
    // The reason is the system's text for an I/O error.
    QCOMPARE(result.problem->reason, QStringLiteral("Input/output error"));
    QCOMPARE(result.problem->offset, failAt);
    // The reader stopped at the failure and read nothing past it.
    QCOMPARE(device.delivered(), failAt);

    // Everything before the failure stays read.
    QCOMPARE(session.records.recordCount(), beaconsKept);
    for (int r = 1; r <= beaconsKept; ++r) {
        QCOMPARE(session.records.value(r, 1), double(r));
        QCOMPARE(session.records.record(r).rxTime, QStringLiteral("2019-02-13 12:00:0%1").arg(r));
    }
    QCOMPARE(session.rawFrames.count(), framesKept);
    for (int i = 0; i < framesKept; ++i)
        QCOMPARE(session.rawFrames.frameLength(i), std::uint64_t(i % 2 == 0 ? 20 : 59));
}

// A name starting with '/' is used as it is. Any other name is looked up in the case's temporary
// folder.
void TestReadFailures::cannotOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << "missing.kss"
                                  << "No such file or directory";
    QTest::newRow("folder") << "folder"
                            << "it is a folder";
    // A FIFO without a writer would block the open for ever, /dev/zero never ends.
    QTest::newRow("FIFO without a writer") << "fifo.kss"
                                           << "not a regular file";
    QTest::newRow("character device") << "/dev/zero"
                                      << "not a regular file";
    // zero.kss is a link to /dev/zero. It gets the same reason as the device itself, so the link
    // is followed before the type check.
    QTest::newRow("link to a character device") << "zero.kss"
                                                << "not a regular file";
}

void TestReadFailures::cannotOpen()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // Every row builds all three entries in its own fresh temporary folder, though it opens only
    // one of them.
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo.kss")).constData(), 0600), 0);
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir.filePath("zero.kss")));
    const QString path = name.startsWith(u'/') ? name : dir.filePath(name);

    LogSession session;
    // The session is filled beforehand so that the checks below can show a failed open changed
    // none of it.
    const QByteArray earlier(600, '\x5A');
    session.frameBuffer.load(reinterpret_cast<const std::uint8_t *>(earlier.constData()), 600);
    session.lastTimeStamp.set("2019-01-01 00:00:00");

    const ReadResult result = KissLogReader(session).readFile(path);
    QVERIFY(result.problem.has_value());
    QCOMPARE(result.problem->kind, ReadProblem::Kind::CannotOpen);
    QCOMPARE(result.problem->path, path);
    QCOMPARE(result.problem->reason, reason);
    QCOMPARE(result.frames, 0);

    // Nothing of the session moved.
    QCOMPARE(session.rawFrames.count(), 0);
    QCOMPARE(session.records.recordCount(), 0);
    QCOMPARE(session.lastTimeStamp.text(), QByteArrayView("2019-01-01 00:00:00"));
    // 0x5A is 90. Slots 1 and 512 still read 90.0, so the 600 loaded bytes were left as they were.
    QCOMPARE(session.frameBuffer.slot(1), 90.0);
    QCOMPARE(session.frameBuffer.slot(512), 90.0);
}

void TestReadFailures::batchEndsAtALogThatCannotBeOpened()
{
    QTemporaryDir dir;
    const QString first = dir.filePath("a.kss");
    const QString missing = dir.filePath("b.kss");
    const QString after = dir.filePath("c.kss");
    QVERIFY(writeFile(first, threeBeacons()));
    QVERIFY(writeFile(after, threeBeacons()));

    LogSession session;
    // The three paths are read in order: a.kss is present, b.kss was never written, c.kss is
    // present.
    const BatchResult batch = loadBatch(session, {first, missing, after});
    QVERIFY(!batch.ok());
    QCOMPARE(batch.problem->kind, ReadProblem::Kind::CannotOpen);
    QCOMPARE(batch.problem->path, missing);
    QCOMPARE(batch.filesRead, 1);
    // The log before it stays decoded, the one after it is not read, and the failed one is the
    // log the exports name.
    QCOMPARE(session.records.recordCount(), 3);
    QCOMPARE(session.rawFrames.count(), 6);
    // The session's current log is the path that failed, not a.kss, the last one read.
    QCOMPARE(session.currentLogPath, missing);
}

QTEST_GUILESS_MAIN(TestReadFailures)
#include "tst_readfailures.moc"
