// SPDX-License-Identifier: GPL-3.0-or-later

// torven1-decode --violations and --passes, run as a station's cron job would run them.

#include "CliProcess.h"
#include "TestFiles.h"

#include "SampleLogGenerator.h"

#include <QTemporaryDir>
#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

// A beacon with the battery voltage and OBC temperature given, after a reception time (none when
// empty).
struct Beacon
{
    // When empty, logOf writes no time frame before this beacon, so it takes the latest time
    // written before it, or none.
    QByteArray rxTime;
    // Tenths of a volt: 69 appears in the output as 6.9, and the default of 78 (7.8 V) sits inside
    // every limit in kBatteryLimits.
    std::uint8_t voltTenths = 78;
    int obcTemperature = 20;
};

// Each beacon becomes one KISS frame, preceded, when it has a reception time, by a frame made of a
// zero byte and the time text; that order puts the time before the beacon it belongs to.
QByteArray logOf(const QList<Beacon> &beacons)
{
    QByteArray log;
    for (const Beacon &b : beacons) {
        if (!b.rxTime.isEmpty())
            log += samplegen::kissWrap(QByteArray(1, '\0') + b.rxTime);
        samplegen::BeaconFields f;
        // Index 3 is the one reported as eps_battery_volt_v in the expected lines.
        f.voltages[3] = b.voltTenths;
        // The offset keeps temperatures from -128 to 127 within one byte, e.g. 20 becomes 148.
        f.temperatures[0] = static_cast<std::uint8_t>(128 + b.obcTemperature);
        log += samplegen::kissWrap(samplegen::beaconFrame(f));
    }
    return log;
}

// Runs the decoder with XDG_CONFIG_HOME set, as a user's own cron job would.
CliRun runWithConfig(const QStringList &arguments, const QString &configHome)
{
    QProcess process;
    QProcessEnvironment env = programEnvironment();
    // The decoder looks for its default limits file under this directory, so the test never reads
    // or writes the real user's configuration.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    process.setProcessEnvironment(env);
    process.start(programPath(QStringLiteral("torven1-decode")), arguments);
    // A timeout or an abnormal exit yields a default CliRun, so the test's comparisons fail
    // instead of hanging or reading a dead process.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// The bounds are inclusive: the first row's 7.3 V and 8.2 V, which sit exactly on the yellow
// bounds, produce no lines.
const QByteArray kBatteryLimits = "[eps_battery_volt_v]\nred_low = 7.0\nyellow_low = 7.3\n"
                                  "yellow_high = 8.2\nred_high = 8.4\n";

} // namespace

class TestCliTrends : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reportsValuesOutsideTheirLimits_data();
    void reportsValuesOutsideTheirLimits();
    void readsTheUsersLimitsFileByDefault();
    void refusesAFaultyLimitsFile();
    void listsPasses_data();
    void listsPasses();
    void refusesMixedModes_data();
    void refusesMixedModes();

private:
    // All tests share this directory and overwrite the same file names in it, so no test may
    // depend on files another test left behind.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

void TestCliTrends::initTestCase()
{
    // Runs once before every test; if the directory cannot be made, no test runs.
    QVERIFY(m_dir.isValid());
}

void TestCliTrends::reportsValuesOutsideTheirLimits_data()
{
    QTest::addColumn<QByteArray>("limits");
    QTest::addColumn<QList<Beacon>>("beacons");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("exitCode");
    const QByteArray t0 = "2019-02-13 12:00:00";
    QTest::newRow("all inside, on the limits too")
        << kBatteryLimits << QList<Beacon>{{t0, 73}, {t0, 78}, {t0, 82}} << QByteArray() << 0;
    // 6.9 V is below red_low 7.0, so the line gives level red, limit red_low and bound 7.0;
    // records are counted from 1, and any line found makes the exit status 3.
    QTest::newRow("red low, as the README shows it")
        << kBatteryLimits << QList<Beacon>{{t0, 78}, {t0, 69}}
        << QByteArray(
               "{\"record\":2,\"rx_time\":\"2019-02-13 12:00:00\",\"parameter\":"
               "\"eps_battery_volt_v\",\"value\":6.9,\"level\":\"red\",\"limit\":\"red_low\","
               "\"bound\":7.0}\n")
        << 3;
    // Record 1 has no time before it, so its rx_time is null. Its 41 °C is above yellow_high 40
    // and its 8.5 V above red_high 8.4; the temperature line comes first even though its section
    // comes later in the file. Record 2's 7.2 V falls between 7.0 and 7.3, so it is yellow.
    QTest::newRow("record order, then the order of the keys; no time is null")
        << kBatteryLimits + "[obc_temperature_c]\nyellow_high = 40\n"
        << QList<Beacon>{{{}, 85, 41}, {t0, 72, 20}}
        << QByteArray(
               "{\"record\":1,\"rx_time\":null,\"parameter\":\"obc_temperature_c\","
               "\"value\":41,\"level\":\"yellow\",\"limit\":\"yellow_high\",\"bound\":40.0}\n"
               "{\"record\":1,\"rx_time\":null,\"parameter\":\"eps_battery_volt_v\","
               "\"value\":8.5,\"level\":\"red\",\"limit\":\"red_high\",\"bound\":8.4}\n"
               "{\"record\":2,\"rx_time\":\"2019-02-13 12:00:00\",\"parameter\":"
               "\"eps_battery_volt_v\",\"value\":7.2,\"level\":\"yellow\",\"limit\":"
               "\"yellow_low\",\"bound\":7.3}\n")
        << 3;
    // With no sections there is nothing to check, so even 0 V gives no lines and exit 0.
    QTest::newRow("an empty limits file finds nothing")
        << QByteArray("# none yet\n") << QList<Beacon>{{t0, 0}} << QByteArray() << 0;
}

void TestCliTrends::reportsValuesOutsideTheirLimits()
{
    QFETCH(QByteArray, limits);
    QFETCH(QList<Beacon>, beacons);
    QFETCH(QByteArray, lines);
    QFETCH(int, exitCode);
    QVERIFY(writeFile(path("limits.ini"), limits));
    QVERIFY(writeFile(path("pass.kss"), logOf(beacons)));
    const CliRun run =
        runDecoder({"--violations", "--limits", path("limits.ini"), path("pass.kss")});
    // Violations never go to stderr; only the exit status and the lines show them.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, lines);
    QCOMPARE(run.exitCode, exitCode);
    // -o writes the same lines, with the same exit status.
    const CliRun toFile = runDecoder({"--violations", "--limits", path("limits.ini"), "-o",
                                      path("out.jsonl"), path("pass.kss")});
    QCOMPARE(toFile.exitCode, exitCode);
    QCOMPARE(readAll(path("out.jsonl")), lines);
}

void TestCliTrends::readsTheUsersLimitsFileByDefault()
{
    // A separate, empty configuration home, so at first the default limits file is missing.
    QTemporaryDir config;
    QVERIFY(writeFile(path("pass.kss"), logOf({{"2019-02-13 12:00:00", 60}})));
    // None there: told so, and how to give one.
    CliRun run = runWithConfig({"--violations", path("pass.kss")}, config.path());
    // A missing default file is exit 1, and the message names the exact path it looked for.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith("torven1-decode: no limits: " +
                                config.filePath("torven1/limits.ini").toUtf8()),
             run.err.constData());
    QVERIFY(run.err.contains("--limits FILE"));
    QVERIFY(QDir(config.path()).mkpath(QStringLiteral("torven1")));
    QVERIFY(writeFile(config.filePath(QStringLiteral("torven1/limits.ini")), kBatteryLimits));
    run = runWithConfig({"--violations", path("pass.kss")}, config.path());
    // Once the file exists, the same command reads it: 6.0 V is below red_low 7.0, which gives
    // exit 3.
    QCOMPARE(run.exitCode, 3);
    QVERIFY(run.out.contains("\"limit\":\"red_low\""));
}

void TestCliTrends::refusesAFaultyLimitsFile()
{
    QVERIFY(writeFile(path("pass.kss"), logOf({{"2019-02-13 12:00:00", 60}})));
    QVERIFY(
        writeFile(path("bad.ini"), kBatteryLimits + "\n[obc_temperature_c]\nred_high = 40 C\n"));
    // Filled first so the test can show that a refused limits file leaves the -o target untouched.
    QVERIFY(writeFile(path("old.jsonl"), "old\n"));
    const CliRun run = runDecoder(
        {"--violations", "--limits", path("bad.ini"), "-o", path("old.jsonl"), path("pass.kss")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err,
             "torven1-decode: " + path("bad.ini").toUtf8() +
                 ":8: red_high = \"40 C\" is not a number (numbers are written like 7.3)\n");
    QCOMPARE(readAll(path("old.jsonl")), QByteArray("old\n"));
}

void TestCliTrends::listsPasses_data()
{
    QTest::addColumn<QList<Beacon>>("beacons");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("err");
    // The gaps are 570 s, 5730 s (12:09:30 to 13:45:00) and 120 s.
    const QList<Beacon> twoOrbits{{"2019-02-13 12:00:00"},
                                  {"2019-02-13 12:09:30"},
                                  {"2019-02-13 13:45:00"},
                                  {"2019-02-13 13:47:00"}};
    const QByteArray split =
        "{\"pass\":1,\"start\":\"2019-02-13 12:00:00\",\"end\":\"2019-02-13 12:09:30\","
        "\"duration_s\":570,\"beacons\":2}\n"
        "{\"pass\":2,\"start\":\"2019-02-13 13:45:00\",\"end\":\"2019-02-13 13:47:00\","
        "\"duration_s\":120,\"beacons\":2}\n";
    // The default splits at the 5730 s gap but joins the 570 s one, so it is at least 570 and
    // below 5730 seconds.
    QTest::newRow("two orbits, default gap") << twoOrbits << QStringList{} << split << QByteArray();
    // A gap equal to --gap joins, making one pass from 12:00:00 to 13:47:00: 6420 s.
    QTest::newRow("a gap as long as the threshold joins")
        << twoOrbits << QStringList{"--gap", "5730"}
        << QByteArray(
               "{\"pass\":1,\"start\":\"2019-02-13 12:00:00\",\"end\":\"2019-02-13 13:47:00\","
               "\"duration_s\":6420,\"beacons\":4}\n")
        << QByteArray();
    // Sorting by time gives the same split as in order. "13.02.2019 13:47" reads as 13:47:00 and
    // is printed in that form. The first beacon has no earlier time, so it belongs to no pass and
    // is counted on stderr.
    QTest::newRow("out of order, other text shapes, no time")
        << QList<Beacon>{{{}},
                         {"13.02.2019 13:47"},
                         {"2019-02-13 12:09:30"},
                         {"2019-02-13 13:45:00"},
                         {"2019-02-13 12:00:00"}}
        << QStringList{} << split
        << QByteArray("torven1-decode: 1 beacon(s) without reception time in no pass\n");
    // No beacons gives no lines, no message and exit 0.
    QTest::newRow("no beacons") << QList<Beacon>{} << QStringList{} << QByteArray() << QByteArray();
}

void TestCliTrends::listsPasses()
{
    QFETCH(QList<Beacon>, beacons);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, err);
    // A beacon takes the latest time stamp before it: only one before any has none.
    QVERIFY(writeFile(path("a.kss"), logOf(beacons)));
    // Extra options go between --passes and the log.
    const CliRun run = runDecoder(QStringList{"--passes"} + options + QStringList{path("a.kss")});
    QCOMPARE(run.err, err);
    QCOMPARE(run.out, lines);
    // Beacons without a time only add a message; the exit status stays 0.
    QCOMPARE(run.exitCode, 0);
}

void TestCliTrends::refusesMixedModes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("two modes")
        << QStringList{"--passes", "--violations", "a.kss"}
        << QByteArray("choose one of --csv, --frames, --json, --tlm, --violations and --passes");
    QTest::newRow("with --json")
        << QStringList{"--json", "--passes", "a.kss"}
        << QByteArray("choose one of --csv, --frames, --json, --tlm, --violations and --passes");
    QTest::newRow("--limits alone") << QStringList{"--limits", "x.ini", "a.kss"}
                                    << QByteArray("--limits goes with --violations");
    QTest::newRow("--gap with --violations") << QStringList{"--violations", "--gap", "60", "a.kss"}
                                             << QByteArray("--gap goes with --passes");
    QTest::newRow("negative gap") << QStringList{"--passes", "--gap", "-1", "a.kss"}
                                  << QByteArray("--gap needs a number of seconds");
    QTest::newRow("gap not a number") << QStringList{"--passes", "--gap", "10min", "a.kss"}
                                      << QByteArray("--gap needs a number of seconds");
    QTest::newRow("--limits without its file") << QStringList{"--violations", "a.kss", "--limits"}
                                               << QByteArray("--limits needs a file name");
    // --connect allows only the three line formats, so --passes is refused with it.
    QTest::newRow("live") << QStringList{"--connect", "127.0.0.1:8001", "--passes"}
                          << QByteArray("--connect writes --csv, --frames or --json");
}

void TestCliTrends::refusesMixedModes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    // a.kss is never written, so the exact expected stderr shows each refusal comes before any log
    // would be opened.
    const CliRun run = runDecoder(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    // Every usage refusal is exit 2 with nothing on stdout, and ends with the help hint.
    QCOMPARE(run.err, "torven1-decode: " + message + "\nTry 'torven1-decode --help'.\n");
}

QTEST_GUILESS_MAIN(TestCliTrends)
#include "tst_cli_trends.moc"
