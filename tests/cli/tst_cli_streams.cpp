// SPDX-License-Identifier: GPL-3.0-or-later

// torven1-decode reading standard input, pipes and FIFOs as streams, stopping early for --tlm,
// and listing frames too long to hold.

#include "CliProcess.h"
#include "SampleLogGenerator.h"
#include "TestFiles.h"

#include "export/TlmExport.h"
#include "intake/KissLogReader.h"
#include "intake/LogSession.h"

#include <thread>

#include <sys/stat.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

const QString kData = QStringLiteral(TORVEN_TEST_DATA "/cli/");
const QString kPass1 = kData + QStringLiteral("pass1.kss");
const QString kPass2 = kData + QStringLiteral("pass2.kss");

// What the window's reader makes of the logs, read as one batch.
struct WindowRead
{
    std::unique_ptr<LogSession> session = std::make_unique<LogSession>();

    explicit WindowRead(const QList<QByteArray> &logs)
    {
        KissLogReader reader(*session);
        for (const QByteArray &log : logs)
            reader.readBytes(log);
    }
    QByteArray frameLines() const
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        session->rawFrames.writeLines(out, "\n");
        return out.data();
    }
    QByteArray report(int beacon) const
    {
        // The decoder runs in the C locale.
        return tlm::bytes(viewTextsAfterNavigating(session->records, beacon, QLocale::c()),
                          "ANSI_X3.4-1968");
    }
};

} // namespace

class TestCliStreams : public QObject
{
    Q_OBJECT

private slots:
    void standardInputInItsPlace_data();
    void standardInputInItsPlace();
    void fifoIsReadAsAStream();
    void tlmStopsReadingAtBeaconN();
    void tlmOnALongLog_data();
    void tlmOnALongLog();
    void framesTooLongToHoldAreListedWhole_data();
    void framesTooLongToHoldAreListedWhole();
    void refusedWriteStopsTheReading_data();
    void refusedWriteStopsTheReading();
};

void TestCliStreams::standardInputInItsPlace_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    const QByteArray pass1 = readAll(kPass1);
    const QByteArray pass2 = readAll(kPass2);
    // The reception time of pass1 carries into pass2 whichever of them comes through the pipe.
    QTest::newRow("- first") << QStringList{"-", kPass2} << pass1;
    QTest::newRow("- last") << QStringList{kPass1, "-"} << pass2;
    QTest::newRow("/dev/stdin") << QStringList{kPass1, "/dev/stdin"} << pass2;
    QTest::newRow("both logs through the pipe") << QStringList{"-"} << pass1 + pass2;
}

void TestCliStreams::standardInputInItsPlace()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    const CliRun run = runDecoder(arguments, QStringLiteral("C"), {input});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, readAll(kData + QStringLiteral("pass1-pass2.csv")));
}

void TestCliStreams::fifoIsReadAsAStream()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("feed"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QByteArray pass2 = readAll(kPass2);
    // The writer: opens the FIFO once the decoder has it open, writes, and closes.
    std::thread writer([&] { writeFile(fifo, pass2); });
    const CliRun run = runDecoder({kPass1, fifo});
    writer.join();
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, readAll(kData + QStringLiteral("pass1-pass2.csv")));
}

void TestCliStreams::tlmStopsReadingAtBeaconN()
{
    // Standard input never ends here: the report comes once beacon 2 is read, or never.
    const QByteArray pass1 = readAll(kPass1);
    const CliRun run = runDecoder({"--tlm", "2", "-"}, QStringLiteral("C"), {pass1, true});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, WindowRead({pass1}).report(2));
}

void TestCliStreams::tlmOnALongLog_data()
{
    QTest::addColumn<int>("beacon");
    QTest::newRow("first") << 1;
    QTest::newRow("deep into the log") << 17001;
    QTest::newRow("last") << 20000;
}

void TestCliStreams::tlmOnALongLog()
{
    QFETCH(int, beacon);
    QTemporaryDir dir;
    samplegen::Options options;
    options.beacons = 20000;
    const QByteArray log = samplegen::generate(options);
    const QString path = dir.filePath(QStringLiteral("long.kss"));
    QVERIFY(writeFile(path, log));

    const CliRun run = runDecoder({"--tlm", QString::number(beacon), path});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, WindowRead({log}).report(beacon));

    const CliRun past = runDecoder({"--tlm", "20001", path});
    QCOMPARE(past.exitCode, 2);
    QCOMPARE(past.err,
             QByteArray("torven1-decode: no beacon 20001: the logs hold 20000 beacon(s)\n"));
}

void TestCliStreams::framesTooLongToHoldAreListedWhole_data()
{
    QTest::addColumn<bool>("throughAPipe");
    QTest::newRow("file") << false;
    QTest::newRow("pipe") << true;
}

void TestCliStreams::framesTooLongToHoldAreListedWhole()
{
    // A 300 KB frame with escapes between ordinary ones, and a log that ends 200 KB into a frame
    // whose closing FEND was lost: both listed whole, as the window lists them.
    QFETCH(bool, throughAPipe);
    QByteArray longFrame;
    for (int i = 0; i < 300000; ++i)
        longFrame += static_cast<char>(i % 251);
    QByteArray log = readAll(kPass1) + samplegen::kissWrap(longFrame) + readAll(kPass2) + '\xC0' +
                     longFrame.left(200000).replace('\xC0', '\x01').replace('\xDB', '\x02');
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lost-fend.kss"));
    QVERIFY(writeFile(path, log));

    const CliRun run = throughAPipe ? runDecoder({"--frames", "-"}, QStringLiteral("C"), {log})
                                    : runDecoder({"--frames", path});
    QCOMPARE(run.exitCode, 0);
    const QByteArray expected = WindowRead({log}).frameLines();
    QCOMPARE(run.out.size(), expected.size());
    QVERIFY(run.out == expected);
}

void TestCliStreams::refusedWriteStopsTheReading_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<qint64>("fileSizeLimit");
    QTest::addColumn<QByteArray>("skipped"); // as counted up to the end of the chunk it stopped in

    QTest::newRow("csv, first chunk") << "--csv" << qint64(51200) << QByteArray("48,660");
    QTest::newRow("csv, third chunk") << "--csv" << qint64(3072000) << QByteArray("145,928");
    QTest::newRow("frames, first chunk") << "--frames" << qint64(51200) << QByteArray("48,660");
    QTest::newRow("frames, second chunk") << "--frames" << qint64(3072000) << QByteArray("97,276");
    QTest::newRow("json, first chunk") << "--json" << qint64(3072000) << QByteArray("48,660");
    // The last write before the log's end fails: the writer may still be behind the reading.
    QTest::newRow("csv, last write of the log")
        << "--csv" << qint64(3926016) << QByteArray("162,394");
    QTest::newRow("frames, last write of the log")
        << "--frames" << qint64(6813696) << QByteArray("162,394");
}

// The output is refused part way (a file-size limit): reading ends at the chunk where the writing
// stopped, the bytes outside frames are those counted so far, and the next log is never opened
// (a FIFO without a writer, whose opening would wait for good).
void TestCliStreams::refusedWriteStopsTheReading()
{
    QFETCH(QString, format);
    QFETCH(qint64, fileSizeLimit);
    QFETCH(QByteArray, skipped);

    samplegen::Options options;
    options.beacons = 40000;
    // A byte between every two frames, skipped with the FEND that ends it.
    const QByteArray log = samplegen::generate(options).replace(QByteArray("\xC0\xC0", 2),
                                                                QByteArray("\xC0X\xC0\xC0", 4));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.kss"));
    QVERIFY(writeFile(path, log));
    const QString fifo = dir.filePath(QStringLiteral("never-written"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QProcess process;
    process.setProcessEnvironment(programEnvironment());
    limitFileSize(process, fileSizeLimit);
    process.setStandardOutputFile(dir.filePath(QStringLiteral("out")));
    process.start(programPath(QStringLiteral("torven1-decode")), {format, path, fifo});
    const bool ended = process.waitForFinished(20000);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    QVERIFY2(ended, "it opened the next log");
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(),
             "torven1-decode: " + skipped +
                 " bytes outside frames skipped\n"
                 "torven1-decode: cannot write standard output: File too large\n");
}

QTEST_GUILESS_MAIN(TestCliStreams)
#include "tst_cli_streams.moc"
