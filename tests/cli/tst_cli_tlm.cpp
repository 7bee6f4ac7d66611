// SPDX-License-Identifier: GPL-3.0-or-later

#include "CliProcess.h"
#include "TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace torven::testing;

namespace {

using Run = CliRun;

// Every test here passes through this, so a test that names no locale always runs the decoder
// under C rather than whatever locale the machine has.
CliRun decode(const QStringList &arguments, const QString &locale = QStringLiteral("C"))
{
    return runDecoder(arguments, locale);
}

// The log holds three beacons; beaconOutsideTheLogs expects the message to say exactly "3
// beacon(s)".
const QString kData = QStringLiteral(TORVEN_TEST_DATA "/export/");
const QString kLog = kData + QStringLiteral("three_beacons.kss");

} // namespace

class TestCliTlm : public QObject
{
    Q_OBJECT

private slots:
    void reportOfBeaconN_data();
    void reportOfBeaconN();
    void reportIntoAFile();
    void reportInTheLocalesCharacterSet_data();
    void reportInTheLocalesCharacterSet();
    void beaconOutsideTheLogs_data();
    void beaconOutsideTheLogs();
    void badBeaconNumber_data();
    void badBeaconNumber();
};

// Each row gives the full argument list, the locale to run under and the fixture whose bytes
// stdout must equal; the two rows cover both the "--tlm N" and the "--tlm=N" spellings.
void TestCliTlm::reportOfBeaconN_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("fixture");
    // Beacon 2's mode has no name: the report gives its number.
    QTest::newRow("beacon 2, German") << QStringList{"--tlm", "2", kLog} << "de_DE.UTF-8"
                                      << "three_beacons_2_de.tlm";
    QTest::newRow("beacon 3, US English") << QStringList{"--tlm=3", kLog} << "en_US.UTF-8"
                                          << "three_beacons_3_en.tlm";
}

void TestCliTlm::reportOfBeaconN()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, locale);
    QFETCH(QString, fixture);
    const Run run = decode(arguments, locale);
    QCOMPARE(run.exitCode, 0);
    // A good report writes nothing to stderr, so any warning fails the row.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, readAll(kData + fixture));
}

void TestCliTlm::reportInTheLocalesCharacterSet_data()
{
    // Each row pairs a locale with a character its number or time formatting produces, which must
    // appear in the report.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("mark"); // a character the locale's numbers or times use
    QTest::newRow("Japanese, UTF-8: time separators") << "ja_JP.UTF-8" << QStringLiteral("\u6642");
    QTest::newRow("Arabic (Egypt), UTF-8: decimal separator")
        << "ar_EG.UTF-8" << QStringLiteral("\u066b");
}

void TestCliTlm::reportInTheLocalesCharacterSet()
{
    // Every character the locale's numbers and dates use reaches the report; none becomes "?".
    QFETCH(QString, locale);
    QFETCH(QString, mark);
    const Run run = decode({"--tlm", "3", kLog}, locale);
    QCOMPARE(run.exitCode, 0);
    // Stateless, so hasError reflects only this one buffer; bytes in any other encoding than UTF-8
    // would set it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(run.out);
    QVERIFY(!utf8.hasError());
    // A character the output encoding cannot hold would show up as '?', so the check relies on
    // beacon 3's report holding no literal question mark.
    QVERIFY2(!text.contains(QLatin1Char('?')), qPrintable(text));
    QVERIFY2(text.contains(mark), qPrintable(text));
    // The report ends its lines with CRLF, and its count of 27 lines does not change with the
    // locale.
    QCOMPARE(text.count(QStringLiteral("\r\n")), 27);
}

void TestCliTlm::reportIntoAFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("beacon2.tlm"));
    // The file is filled first with known text so the test can tell whether the decoder touched
    // it.
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older report");
    old.close();

    // A bad beacon number leaves the file alone; a good one replaces it.
    QCOMPARE(decode({"--tlm", "9", "-o", target, kLog}, "de_DE.UTF-8").exitCode, 2);
    QCOMPARE(readAll(target), QByteArray("an older report"));
    const Run run = decode({"--tlm", "2", "-o", target, kLog}, "de_DE.UTF-8");
    QCOMPARE(run.exitCode, 0);
    // With -o the report goes only to the file, leaving stdout empty.
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(readAll(target), readAll(kData + QStringLiteral("three_beacons_2_de.tlm")));
}

void TestCliTlm::beaconOutsideTheLogs_data()
{
    QTest::addColumn<QString>("beacon");
    // Zero, one past the last, negative, and a number too large for a 32-bit int all give the same
    // "no beacon" refusal.
    QTest::newRow("zero") << "0";
    QTest::newRow("past the last") << "4";
    QTest::newRow("negative") << "-1";
    QTest::newRow("huge") << "99999999999";
}

void TestCliTlm::beaconOutsideTheLogs()
{
    QFETCH(QString, beacon);
    const Run run = decode({"--tlm", beacon, kLog});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    // The message repeats the argument as typed, e.g. "no beacon -1", not a parsed or clamped
    // value.
    QCOMPARE(run.err,
             "torven1-decode: no beacon " + beacon.toLatin1() + ": the logs hold 3 beacon(s)\n");
}

void TestCliTlm::badBeaconNumber_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Usage errors: a word, a missing value, an empty value after "=", and --tlm combined with
    // another mode.
    QTest::newRow("not a number") << QStringList{"--tlm", "two", kLog};
    QTest::newRow("missing") << QStringList{kLog, "--tlm"};
    QTest::newRow("empty") << QStringList{"--tlm=", kLog};
    QTest::newRow("with --csv") << QStringList{"--csv", "--tlm", "1", kLog};
}

void TestCliTlm::badBeaconNumber()
{
    QFETCH(QStringList, arguments);
    const Run run = decode(arguments);
    // Exit 2 here is the same as for a beacon out of range, so the closing help hint is what tells
    // a usage error apart.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY(run.err.startsWith("torven1-decode: "));
    QVERIFY(run.err.endsWith("\nTry 'torven1-decode --help'.\n"));
}

QTEST_GUILESS_MAIN(TestCliTlm)
#include "tst_cli_tlm.moc"
