// SPDX-License-Identifier: GPL-3.0-or-later

#include "SampleLogGenerator.h"
#include "TestFiles.h"
#include "session/Session.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

// The sample log shipped with the examples. The tests expect it to hold 120 records.
const QString kSample = QStringLiteral(TORVEN_EXAMPLES "/sample.kss");

// Builds a beacon with default fields except its time, so beacons from different calls differ.
QByteArray beacon(std::uint32_t unixTime)
{
    samplegen::BeaconFields fields;
    fields.unixTime = unixTime;
    return samplegen::beaconFrame(fields);
}

// What the window shows of every record, for comparing one reading with another.
QStringList recordTexts(const RecordStore &records)
{
    QStringList texts;
    // Record slots are numbered from 1 to recordCount inclusive.
    for (int slot = 1; slot <= records.recordCount(); ++slot) {
        const BeaconRecord r = records.record(slot);
        texts << r.callSigns + u'|' + r.beaconText + u'|' + r.rxTime + u'|' +
                     QString::number(r.values[1]);
    }
    return texts;
}

} // namespace

// Covers Session batches: a repeated read of the same batch, the order of its signals, stopping
// from a progress report, reception time carried from one batch to the next, and the start of live
// reception.
class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void readingAgainReplacesTheBatch_data();
    void readingAgainReplacesTheBatch();
    void signalsOfABatch();
    void stopFromProgressKeepsWhatWasRead();
    void receptionTimeCarriesOverToTheNextBatch();
    void liveStartsOver();
};

// The same sample is read with the log framing and with the standard framing.
void TestSession::readingAgainReplacesTheBatch_data()
{
    QTest::addColumn<int>("framing");
    QTest::newRow("log framing") << int(KissFraming::Log);
    QTest::newRow("standard framing") << int(KissFraming::Live);
}

// Reading the same batch again must leave everything as the first read did. That includes memory
// use, which shows the earlier batch's frames and records are dropped, not kept next to the new
// ones.
void TestSession::readingAgainReplacesTheBatch()
{
    QFETCH(int, framing);
    Session session;
    QVERIFY(session.readBatch({kSample}, KissFraming(framing)).ok());
    const int records = session.records().recordCount();
    const qsizetype frames = session.frames().count();
    const std::uint64_t bytes = session.frames().totalBytes();
    const std::uint64_t memory = session.frames().memoryUsed();
    const std::size_t recordMemory = session.records().memoryUsed();
    const QStringList texts = recordTexts(session.records());
    QCOMPARE(records, 120);
    QVERIFY(bytes > 0);

    // Cancel in the Open dialog, Recent batches and a drop all read the batch again.
    for (int again = 0; again < 2; ++again) {
        QVERIFY(session.readBatch({kSample}, KissFraming(framing)).ok());
        QCOMPARE(session.records().recordCount(), records);
        QCOMPARE(session.frames().count(), frames);
        QCOMPARE(session.frames().totalBytes(), bytes);
        QCOMPARE(session.frames().memoryUsed(), memory);
        QCOMPARE(session.records().memoryUsed(), recordMemory);
        QCOMPARE(recordTexts(session.records()), texts);
    }
}

// Watches the signals of a two-file batch whose second file does not exist. The batch starts with
// the stores already empty. The missing file gets a start but no read, and the finish counts only
// the file that was read.
void TestSession::signalsOfABatch()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.kss"));
    const QString missing = dir.filePath(QStringLiteral("b.kss"));
    QVERIFY(writeFile(a, samplegen::kissWrap(beacon(1))));

    Session session;
    QVERIFY(session.readBatch({kSample}).ok());
    QStringList heard;
    connect(&session, &Session::recordsReplaced, this, [&] {
        // The records and frames are gone by then: a view starting over sees none.
        heard << QStringLiteral("replaced %1 %2")
                     .arg(session.records().recordCount())
                     .arg(session.frames().count());
    });
    connect(&session, &Session::logStarting, this, [&](const QString &path) {
        heard << QStringLiteral("starting ") + QFileInfo(path).fileName();
    });
    connect(&session, &Session::logRead, this, [&](const QString &path) {
        heard << QStringLiteral("read ") + QFileInfo(path).fileName() + u' ' +
                     QString::number(session.records().recordCount());
    });
    connect(&session, &Session::batchFinished, this, [&](const BatchResult &batch) {
        heard << QStringLiteral("finished %1").arg(batch.filesRead);
    });
    const BatchResult batch = session.readBatch({a, missing});
    // A file that cannot be read marks the batch with a problem. The file read before it is still
    // counted.
    QVERIFY(batch.problem);
    QCOMPARE(heard, (QStringList{"replaced 0 0", "starting a.kss", "read a.kss 1", "starting b.kss",
                                 "finished 1"}));
    // The current log path is the last file tried, even though it could not be read.
    QCOMPARE(session.currentLogPath(), missing);
    QVERIFY(!session.isReading());
}

// Stopping from inside a progress handler must end the batch there and keep the records read so
// far. A later batch must not inherit the stop.
void TestSession::stopFromProgressKeepsWhatWasRead()
{
    Session session;
    int progress = 0;
    const QMetaObject::Connection stopper = connect(&session, &Session::batchProgress, this,
                                                    [&](const QString &, qint64 read, qint64 all) {
                                                        // Progress is reported only while reading is under
                                                        // way, never at zero or at the full size.
                                                        QVERIFY(read > 0 && read < all);
                                                        if (++progress == 2)
                                                            session.stopReading();
                                                    });
    // Small pieces: the log ends after its second.
    const BatchResult batch = session.readBatch({kSample}, KissFraming::Log, 1024);
    QCOMPARE(progress, 2);
    // The result marks the batch as stopped, and some but not all of the 120 records are kept.
    QVERIFY(batch.stopped);
    QVERIFY(session.records().recordCount() > 0);
    QVERIFY(session.records().recordCount() < 120);
    disconnect(stopper);

    // The next batch is not stopped by the request of the last.
    QVERIFY(session.readBatch({kSample}).ok());
    QCOMPARE(session.records().recordCount(), 120);
}

// One file holds a text arrival stamp before a beacon, one a binary stamp before a beacon, and one
// only beacons. Each later batch replaces the records, but the last stamp's time still reaches
// beacons that come before any stamp of their own.
void TestSession::receptionTimeCarriesOverToTheNextBatch()
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("text.kss"));
    const QString binary = dir.filePath(QStringLiteral("binary.kss"));
    const QString none = dir.filePath(QStringLiteral("none.kss"));
    using samplegen::kissWrap;
    QVERIFY(writeFile(text,
                      kissWrap(QByteArray(1, '\0') + "2019-02-13 12:00:00") + kissWrap(beacon(1))));
    QVERIFY(writeFile(binary,
                      kissWrap(QByteArray::fromHex("0900000192EBB3E823")) + kissWrap(beacon(2))));
    QVERIFY(writeFile(none, kissWrap(beacon(3)) + kissWrap(beacon(4))));

    // The stamp's bytes go with the frames of its batch; the next batch's beacons before a stamp
    // of their own still get its time.
    Session session;
    QVERIFY(session.readBatch({text}).ok());
    QVERIFY(session.readBatch({none}).ok());
    // After "none" is read, its two beacons are records 1 and 2. Both take the time of the stamp
    // read in the previous batch.
    QCOMPARE(session.records().rxTime(1).toString(), QStringLiteral("2019-02-13 12:00:00"));
    QCOMPARE(session.records().rxTime(2).toString(), QStringLiteral("2019-02-13 12:00:00"));
    QCOMPARE(session.records().rxSeconds(2), std::optional<double>(1550059200));

    QVERIFY(session.readBatch({binary}).ok());
    QVERIFY(session.readBatch({none}).ok());
    QVERIFY(session.readBatch({none}).ok());
    // Each reading replaced the records, so only the last "none" file's two beacons remain. They
    // still carry the binary stamp's time from two batches earlier.
    QCOMPARE(session.records().recordCount(), 2);
    QCOMPARE(session.records().rxTime(2).toString(), QStringLiteral("2024-11-02 07:08:09"));
    QCOMPARE(session.records().rxSeconds(1), std::optional<double>(1730531289));
}

// Starting live reception empties the stores, tells views once through recordsReplaced, and takes
// the recording path as the current log.
void TestSession::liveStartsOver()
{
    Session session;
    QVERIFY(session.readBatch({kSample}).ok());
    QSignalSpy replaced(&session, &Session::recordsReplaced);
    QSignalSpy appended(&session, &Session::recordsAppended);
    session.beginLive(QStringLiteral("/tmp/recording.kss"));
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(session.records().recordCount(), 0);
    QCOMPARE(session.frames().count(), 0);
    QCOMPARE(session.currentLogPath(), QStringLiteral("/tmp/recording.kss"));
    // Ending tells at once of whatever came last.
    session.endLive();
    // Ending emits recordsAppended once.
    QCOMPARE(appended.count(), 1);
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
