// SPDX-License-Identifier: GPL-3.0-or-later

// torven1-decode run in process: what it writes for a command line, and how it refuses one.
// Signals, pipes and the exit status as the shell sees it are tried on the real program
// (tst_cli_output, tst_cli_streams, tst_program_arguments).

#include "CliProcess.h"
#include "SampleLogGenerator.h"
#include "TestFiles.h"

#include "cli/DecodeProgram.h"

#include <csignal>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

using namespace torven::testing;

namespace {

using Run = CliRun;

// One run of torven1-decode in this process, standard output and error caught in files.
Run decode(const QStringList &arguments, torven::cli::DecodeStreams &streams)
{
    QTemporaryFile out;
    QTemporaryFile err;
    Run run;
    if (!out.open() || !err.open())
        return run;
    streams.out = out.handle();
    streams.err = err.handle();
    run.exitCode = torven::cli::runDecodeProgram(arguments, streams);
    run.out = readAll(out.fileName());
    run.err = readAll(err.fileName());
    return run;
}

Run decode(const QStringList &arguments)
{
    torven::cli::DecodeStreams streams;
    return decode(arguments, streams);
}

const QString kData = QStringLiteral(TORVEN_TEST_DATA "/cli/");

QString fixture(const char *name)
{
    return kData + QLatin1String(name);
}

const QStringList kBatch{fixture("pass1.kss"), fixture("pass2.kss")};

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void csvMatchesTheHandCheckedFile_data();
    void csvMatchesTheHandCheckedFile();
    void framesMatchTheList();
    void outputFileHoldsWhatStandardOutputWould_data();
    void outputFileHoldsWhatStandardOutputWould();
    void failedRunLeavesTheOutputFileAlone_data();
    void failedRunLeavesTheOutputFileAlone();
    void unwritableOutput();
    void logThatCannotBeOpened_data();
    void logThatCannotBeOpened();
    void badArguments_data();
    void badArguments();
    void help_data();
    void help();
    void standardFramingReadsWhatTheLogRulesSkip_data();
    void standardFramingReadsWhatTheLogRulesSkip();
    void decimalCommaUnderAGermanLocale();
    void batchBeyondAThousandBeacons();
    void timeStampsThatCouldSplitARowOrRunAFormula();
    void interruptedRunNamesItsSignal_data();
    void interruptedRunNamesItsSignal();
};

void TestCli::csvMatchesTheHandCheckedFile_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("default format") << kBatch;
    QTest::newRow("--csv") << QStringList{"--csv"} + kBatch;
    QTest::newRow("--csv after the logs") << kBatch + QStringList{"--csv"};
}

void TestCli::csvMatchesTheHandCheckedFile()
{
    QFETCH(QStringList, arguments);
    const Run run = decode(arguments);
    QCOMPARE(run.exitCode, 0);
    // pass1.kss has a line end between two frames, and the frame after it goes with it.
    QCOMPARE(run.err, QByteArray("torven1-decode: 63 bytes outside frames skipped\n"));
    // Byte for byte: header, ";" after every field, CR LF, "." under LC_ALL=C, the time stamp
    // carried from the first log into the second.
    QCOMPARE(run.out, readAll(fixture("pass1-pass2.csv")));
}

void TestCli::framesMatchTheList()
{
    const Run run = decode(QStringList{"--frames"} + kBatch);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, readAll(fixture("pass1-pass2.frames")));
}

void TestCli::outputFileHoldsWhatStandardOutputWould_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("csv") << "--csv";
    QTest::newRow("frames") << "--frames";
    QTest::newRow("json") << "--json";
}

void TestCli::outputFileHoldsWhatStandardOutputWould()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString output = dir.filePath("out.txt");
    QVERIFY(writeFile(output, "an older, longer file that must be replaced whole\n"));

    const Run toStdout = decode(QStringList{format} + kBatch);
    const Run toFile = decode(QStringList{format, "-o", output} + kBatch);
    QCOMPARE(toFile.exitCode, 0);
    QCOMPARE(toFile.out, QByteArray());
    QCOMPARE(readAll(output), toStdout.out);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.txt"});
}

void TestCli::failedRunLeavesTheOutputFileAlone_data()
{
    QTest::addColumn<QStringList>("logs");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("missing log after a good one")
        << QStringList{fixture("pass1.kss"), "missing.kss"} << 1;
    QTest::newRow("log is a folder") << QStringList{"."} << 1;
    QTest::newRow("bad argument") << QStringList{"--bogus", fixture("pass1.kss")} << 2;
}

void TestCli::failedRunLeavesTheOutputFileAlone()
{
    QFETCH(QStringList, logs);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    const QString output = dir.filePath("out.csv");
    QVERIFY(writeFile(output, "the good file of an earlier run\r\n"));

    QStringList arguments{"-o", output};
    for (const QString &log : logs)
        arguments << (log == QLatin1String(".") || log.startsWith("missing") ? dir.filePath(log)
                                                                             : log);
    const Run run = decode(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(readAll(output), QByteArray("the good file of an earlier run\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.csv"}); // no leftovers
}

void TestCli::unwritableOutput()
{
    // A path under a regular file cannot be created, even as root.
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath("plain");
    QVERIFY(writeFile(notAFolder, "x"));
    const QString output = notAFolder + "/out.csv";
    const Run run = decode(QStringList{"-o", output} + kBatch);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.contains(output.toLocal8Bit()), run.err.constData());
    QCOMPARE(readAll(notAFolder), QByteArray("x"));
}

void TestCli::logThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.kss"
                             << "No such file or directory";
    QTest::newRow("folder") << ""
                            << "folder";
}

void TestCli::logThatCannotBeOpened()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString log = name.isEmpty() ? dir.path() : dir.filePath(name);

    // Second in the batch: nothing at all is written, not even the first log's beacons.
    const Run run = decode({fixture("pass1.kss"), log});
    QVERIFY(run.exitCode != 0);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.endsWith('\n') && run.err.count('\n') == 1, run.err.constData());
    QVERIFY2(run.err.contains(log.toLocal8Bit()), run.err.constData());
    QVERIFY2(run.err.contains(reason.toLocal8Bit()), run.err.constData());
}

void TestCli::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no log") << QStringList{};
    QTest::newRow("options but no log") << QStringList{"--csv"};
    QTest::newRow("unknown option") << QStringList{"--bogus", fixture("pass1.kss")};
    QTest::newRow("two formats") << QStringList{"--csv", "--json", fixture("pass1.kss")};
    QTest::newRow("-o without a file") << QStringList{fixture("pass1.kss"), "-o"};
    QTest::newRow("-o with an empty name") << QStringList{"-o", "", fixture("pass1.kss")};
    QTest::newRow("--output= with an empty name") << QStringList{"--output=", fixture("pass1.kss")};
    QTest::newRow("--standard-framing with --connect")
        << QStringList{"--connect", "127.0.0.1:1", "--standard-framing"};
}

void TestCli::badArguments()
{
    QFETCH(QStringList, arguments);
    const Run run = decode(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.endsWith("\nTry 'torven1-decode --help'.\n"), run.err.constData());
}

void TestCli::help_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("--help") << "--help";
    QTest::newRow("-h") << "-h";
}

void TestCli::help()
{
    QFETCH(QString, option);
    const Run run = decode({option});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith("Usage: torven1-decode"));
    for (const char *word : {"--csv", "--frames", "--json", "-o FILE", "--version"})
        QVERIFY2(run.out.contains(word), word);
}

void TestCli::standardFramingReadsWhatTheLogRulesSkip_data()
{
    QTest::addColumn<QStringList>("format");
    QTest::newRow("csv") << QStringList{"--csv"};
    QTest::newRow("json") << QStringList{"--json"};
    QTest::newRow("tlm of the last beacon") << QStringList{"--tlm", "30"};
}

void TestCli::standardFramingReadsWhatTheLogRulesSkip()
{
    // A log with CR LF after every frame gives, read with standard framing, what the same log
    // without them gives; by the log rules it loses its beacons and says so.
    QFETCH(QStringList, format);
    QTemporaryDir dir;
    torven::samplegen::Options options;
    options.beacons = 30;
    const QByteArray clean = torven::samplegen::generate(options);
    QVERIFY(writeFile(dir.filePath("clean.kss"), clean));
    QVERIFY(writeFile(dir.filePath("crlf.kss"),
                      QByteArray(clean).replace("\xC0\xC0", "\xC0\r\n\xC0") + "\r\n"));

    const Run expected = decode(format + QStringList{dir.filePath("clean.kss")});
    QCOMPARE(expected.exitCode, 0);
    const Run run = decode(format + QStringList{"--standard-framing", dir.filePath("crlf.kss")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, expected.out);

    const Run byLogRules = decode(format + QStringList{dir.filePath("crlf.kss")});
    QVERIFY2(byLogRules.err.contains("bytes outside frames skipped"), byLogRules.err.constData());
}

void TestCli::decimalCommaUnderAGermanLocale()
{
    // Qt takes the separator from its own locale data, so this needs no locale installed on the
    // machine.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const Run run = decode(kBatch);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(run.exitCode, 0);
    // The fixture's only "." are decimal points: every one becomes ",".
    QByteArray expected = readAll(fixture("pass1-pass2.csv"));
    expected.replace('.', ',');
    QCOMPARE(run.out, expected);
}

void TestCli::batchBeyondAThousandBeacons()
{
    // Two generated logs of 700 beacons each, one with millisecond stamps: every beacon lands in
    // the file, none is dropped past the 1000th.
    QTemporaryDir dir;
    torven::samplegen::Options options;
    options.beacons = 700;
    QVERIFY(writeFile(dir.filePath("a.kss"), torven::samplegen::generate(options)));
    options.seed = 2;
    options.stamps = torven::samplegen::StampStyle::Milliseconds;
    options.firstUnixTime = 1730531289;
    QVERIFY(writeFile(dir.filePath("b.kss"), torven::samplegen::generate(options)));

    const Run run = decode({dir.filePath("a.kss"), dir.filePath("b.kss")});
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.split('\n');
    QCOMPARE(lines.size(), 1 + 1400 + 1);    // header, beacons, nothing after the last CR LF
    QVERIFY(lines[700].startsWith("2019-")); // the last beacon of the first log
    QVERIFY(lines[701].startsWith("2024-")); // the first of the second, a millisecond stamp
    for (int beacon : {1000, 1001, 1400}) {
        QVERIFY(lines[beacon].startsWith("2024-"));
        QCOMPARE(lines[beacon].count(';'), 23);
        QVERIFY(lines[beacon].endsWith('\r'));
    }
}

void TestCli::timeStampsThatCouldSplitARowOrRunAFormula()
{
    // Time-stamp text comes down from the satellite: a stamp holding ";", a quote or a line end
    // is quoted, one that starts like a formula is marked as text. The rest stays as it was.
    using namespace torven::samplegen;
    const QByteArray beacon = kissWrap(beaconFrame({}));
    auto stamp = [](const QByteArray &text) { return kissWrap(QByteArray(1, '\0') + text); };
    const QByteArray log = stamp("2024;11\r\n\"02\"") + beacon + stamp("=2024+1") + beacon +
                           stamp("@2024") + beacon + stamp("2024-11-02 07:08:09") + beacon;
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("pass.kss"), log));
    const Run run = decode({dir.filePath("pass.kss")});
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.split('\n');
    QCOMPARE(lines.size(), 1 + 4 + 1 + 1); // one quoted field holds a CR LF of its own
    QVERIFY2(lines[1].startsWith("\"2024;11\r"), lines[1].constData());
    QVERIFY2(lines[2].startsWith("\"\"02\"\"\";1;"), lines[2].constData());
    QVERIFY2(lines[3].startsWith("'=2024+1;1;"), lines[3].constData());
    QVERIFY2(lines[4].startsWith("'@2024;1;"), lines[4].constData());
    QVERIFY2(lines[5].startsWith("2024-11-02 07:08:09;1;"), lines[5].constData());
    for (int i = 2; i <= 5; ++i)
        QCOMPARE(lines[i].count(';'), 23);
}

void TestCli::interruptedRunNamesItsSignal_data()
{
    QTest::addColumn<QStringList>("format");
    QTest::newRow("csv") << QStringList{"--csv"};
    QTest::newRow("tlm") << QStringList{"--tlm", "1"};
    QTest::newRow("passes") << QStringList{"--passes"};
}

void TestCli::interruptedRunNamesItsSignal()
{
    // TERM before the first chunk is read: the run writes no output file and hands the signal
    // back for the program to end by; the signals are caught only once the run starts reading.
    QFETCH(QStringList, format);
    QTemporaryDir dir;
    const QString output = dir.filePath("out.txt");
    volatile std::sig_atomic_t interrupted = SIGTERM;
    int caught = 0;
    torven::cli::DecodeStreams streams;
    streams.interrupted = &interrupted;
    streams.catchInterrupts = [&caught] { ++caught; };
    const Run run = decode(format + QStringList{"-o", output} + kBatch, streams);
    QCOMPARE(run.exitCode, 128 + SIGTERM);
    QCOMPARE(streams.endedBySignal, SIGTERM);
    QCOMPARE(caught, 1);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());

    // A refused command line never gets that far.
    caught = 0;
    const Run refused = decode({"--bogus"}, streams);
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(streams.endedBySignal, 0);
    QCOMPARE(caught, 0);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
