// SPDX-License-Identifier: GPL-3.0-or-later

#include "CliProcess.h"
#include "HttpTestServer.h"

#include "SampleLogGenerator.h"

#include <csignal>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace torven;
using torven::testing::HttpTestServer;

namespace {

// Runs torven1-decode as a separate process with --forward against a local HttpTestServer, each
// test with its own temporary folder, a sample log of kBeacons beacons and a station file. The XDG
// folders point into that folder, so the outbox the program keeps between runs belongs to the test
// and carries over from one run to the next within it. Tests check exit codes, stderr texts and
// which frames the server accepted, including after the process is killed with SIGKILL mid-run,
// when each beacon must still end up accepted exactly once.
constexpr int kBeacons = 20;

// The frames the server took (2xx), by their frame field.
QMap<QString, int> acceptedFrames(const HttpTestServer &server)
{
    // Counts accepted bodies by their frame value; a count above 1 means the same frame was
    // delivered twice.
    QMap<QString, int> frames;
    for (const QByteArray &body : server.accepted())
        ++frames[QUrlQuery(QString::fromLatin1(body)).queryItemValue(QStringLiteral("frame"))];
    return frames;
}

} // namespace

// torven1-decode --forward as a station runs it: a real process, a local server, its own folders.
class TestForwardCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void dryRunPrintsAndKeepsNothing();
    void refusedCommandLines_data();
    void refusedCommandLines();
    void forwardingOff();
    void outageThenDeliveryEachOnce();
    void beaconsWithoutReceptionTime();
    void killedWhileFramesWait();
    void killedWhileDelivering();

private:
    QProcessEnvironment environment() const;
    QStringList forward(const HttpTestServer &server, const QStringList &more) const;
    testing::CliRun run(const QStringList &arguments);
    // Starts the decoder and leaves it running.
    void start(QProcess &process, const QStringList &arguments) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_log;
    QString m_station;
};

void TestForwardCli::init()
{
    // Runs before every test: a fresh folder, so no outbox from an earlier test is found.
    m_dir = std::make_unique<QTemporaryDir>();
    samplegen::Options options;
    // Each beacon in the sample log becomes one POST.
    options.beacons = kBeacons;
    m_log = m_dir->filePath(QStringLiteral("pass.kss"));
    QFile log(m_log);
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write(samplegen::generate(options));
    log.close();
    m_station = m_dir->filePath(QStringLiteral("station.ini"));
    QFile station(m_station);
    QVERIFY(station.open(QIODevice::WriteOnly));
    // With norad_id set forwarding is on; forwardingOff rewrites this file without it.
    station.write("callsign = DL0TST\nlocator = JN58td\nnorad_id = 99901\n");
}

QProcessEnvironment TestForwardCli::environment() const
{
    QProcessEnvironment env = testing::programEnvironment();
    // Config and data go under the test folder; the dry run checks data/torven1/outbox.sqlite
    // there.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(QStringLiteral("data")));
    return env;
}

QStringList TestForwardCli::forward(const HttpTestServer &server, const QStringList &more) const
{
    // Extra arguments go last, after the station file and the test server's URL.
    return QStringList{QStringLiteral("--forward"), QStringLiteral("--station"), m_station,
                       QStringLiteral("--server"), server.url()} +
           more;
}

void TestForwardCli::start(QProcess &process, const QStringList &arguments) const
{
    process.setProcessEnvironment(environment());
    process.start(testing::programPath(QStringLiteral("torven1-decode")), arguments);
    // Uses the same environment as run(), so a process started here shares the test's outbox.
    QVERIFY(process.waitForStarted());
}

// Runs the decoder to its end while the test's server answers.
testing::CliRun TestForwardCli::run(const QStringList &arguments)
{
    QProcess process;
    start(process, arguments);
    // qWaitFor processes events while waiting up to 60 s, so the in-process server keeps
    // answering; a hung process is killed and yields a default CliRun.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A crash also yields a default CliRun rather than whatever output was read.
    if (process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

void TestForwardCli::dryRunPrintsAndKeepsNothing()
{
    HttpTestServer server;
    // --dry-run prints each request instead of sending it.
    const testing::CliRun r = run(forward(server, {QStringLiteral("--dry-run"), m_log}));
    QCOMPARE(r.exitCode, 0);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    // One printed line per beacon, so 20 lines.
    QCOMPARE(lines.size(), kBeacons);
    QVERIFY(lines.first().startsWith("POST " + server.url().toLatin1() +
                                     " noradID=99901&source=DL0TST&"));
    // The centre of the Maidenhead square JN58td: longitude 10 + 19/12 + 1/24 = 11.6250, latitude
    // 48 + 3/24 + 1/48 = 48.1458.
    QVERIFY(
        lines.first().contains("&locator=longLat&longitude=11.6250E&latitude=48.1458N&version="));
    QVERIFY(server.requests().isEmpty());
    // A dry run creates no outbox either.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("data/torven1/outbox.sqlite"))));
}

void TestForwardCli::refusedCommandLines_data()
{
    // Every row must be refused while the command line is read: exit code 2, the message on stderr
    // and nothing on stdout.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("--server not a URL")
        << QStringList{"--forward", "--server", "ftp://x/"}
        << QByteArray("--server needs an http or https URL, not ftp://x/");
    QTest::newRow("--wait not a number") << QStringList{"--forward", "--wait", "soon"}
                                         << QByteArray("--wait needs a number of seconds");
    QTest::newRow("--forward with a format")
        << QStringList{"--forward", "--csv"}
        << QByteArray("--forward takes --station, --server, --wait and --dry-run only");
    QTest::newRow("--forward with --connect")
        << QStringList{"--forward", "--connect", "127.0.0.1:1"}
        << QByteArray("--forward and --connect or --serial go separately");
    QTest::newRow("--dry-run alone")
        << QStringList{"--dry-run", "a.kss"}
        << QByteArray("--server, --wait and --dry-run go with --forward");
    QTest::newRow("--station for decoding")
        << QStringList{"--station", "s.ini", "a.kss"}
        << QByteArray("--station goes with --forward, --connect or --serial");
}

void TestForwardCli::refusedCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    const testing::CliRun r = run(arguments);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), r.err.constData());
    QVERIFY(r.out.isEmpty());
}

void TestForwardCli::forwardingOff()
{
    QFile station(m_station);
    QVERIFY(station.open(QIODevice::WriteOnly));
    // The same station without norad_id: the program must refuse to forward, with exit code 1.
    station.write("callsign = DL0TST\nlocator = JN58td\n");
    station.close();
    HttpTestServer server;
    const testing::CliRun r = run(forward(server, {m_log}));
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("nothing forwarded: no NORAD catalogue number is set"),
             r.err.constData());
    QVERIFY(server.requests().isEmpty());
}

void TestForwardCli::outageThenDeliveryEachOnce()
{
    HttpTestServer server;
    // Every request fails; --wait 2 bounds how long the run keeps trying before it exits with 4,
    // leaving the frames in the outbox.
    server.answerAlways(503);
    testing::CliRun r =
        run(forward(server, {QStringLiteral("--wait"), QStringLiteral("2"), m_log}));
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(r.err.contains("20 frames still waiting in the outbox"), r.err.constData());
    QVERIFY(server.accepted().isEmpty());

    // The server is back: the next run, without logs, delivers what waits.
    server.answerAlways(201);
    r = run(forward(server, {}));
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains("forwarded 20, waiting 0"), r.err.constData());
    // Each of the 20 frames was accepted exactly once across both runs.
    const QMap<QString, int> frames = acceptedFrames(server);
    QCOMPARE(frames.size(), kBeacons);
    for (int n : frames)
        QCOMPARE(n, 1);

    // The same log again: every beacon was delivered, none is sent again.
    const qsizetype before = server.requests().size();
    // Not even a request is made, so delivered beacons are recognised before anything is sent.
    r = run(forward(server, {m_log}));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(server.requests().size(), before);
}

void TestForwardCli::beaconsWithoutReceptionTime()
{
    // Two beacons with no time stamp before them, then the sample log's.
    QFile log(m_log);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The sample log as generated, whose beacons all have a time stamp.
    const QByteArray stamped = log.readAll();
    log.close();
    const QByteArray beacon = samplegen::kissWrap(samplegen::beaconFrame({}));
    QVERIFY(log.open(QIODevice::WriteOnly));
    // The two unstamped beacons go first, so no earlier time stamp exists to give them.
    log.write(beacon + beacon + stamped);
    log.close();

    HttpTestServer server;
    server.answerAlways(201);
    const testing::CliRun r = run(forward(server, {m_log}));
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains("2 beacons without a reception time skipped"), r.err.constData());
    // Skipping them leaves exactly the sample log's 20 accepted.
    QCOMPARE(server.accepted().size(), kBeacons);
}

void TestForwardCli::killedWhileFramesWait()
{
    HttpTestServer server;
    // A 500 on every try keeps all frames waiting in the outbox.
    server.answerAlways(500);
    QProcess process;
    start(process, forward(server, {m_log}));
    // Once the server has been asked, the frames are in the outbox.
    QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), 20000);
    ::kill(pid_t(process.processId()), SIGKILL);
    // SIGKILL gives the program no chance to tidy up, so only what it had already written to the
    // outbox survives.
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    // Requests the program sent before it died and the server has not read yet are answered as
    // the others were: a 2xx to one of them would be a frame sent again, which is allowed.
    QTest::qWait(200);

    server.answerAlways(201);
    // The run without logs delivers from the outbox alone, so all 20 must have been stored before
    // the first request went out.
    const testing::CliRun r = run(forward(server, {}));
    QCOMPARE(r.exitCode, 0);
    const QMap<QString, int> frames = acceptedFrames(server);
    QCOMPARE(frames.size(), kBeacons);
    for (int n : frames)
        QCOMPARE(n, 1);
}

void TestForwardCli::killedWhileDelivering()
{
    // The program dies the moment the server holds its seventh request: what was acknowledged
    // before is not sent again, only what was in flight may be.
    HttpTestServer server;
    QProcess process;
    // Runs while the server handles a request; the size is 6 when the seventh arrives, and that
    // request is still given a 201.
    server.setAnswering([&](const HttpTestServer::Request &) {
        if (server.requests().size() == 6)
            ::kill(pid_t(process.processId()), SIGKILL);
        return HttpTestServer::Answer{201, {}, {}, false};
    });
    start(process, forward(server, {m_log}));
    // The program dies from inside the server's answer, so it never exits on its own.
    QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    const qsizetype beforeRestart = server.requests().size();
    // Fewer than 20 requests so far, so some frames were still waiting when it died.
    QVERIFY(beforeRestart < kBeacons);

    const testing::CliRun r = run(forward(server, {}));
    QCOMPARE(r.exitCode, 0);
    const QMap<QString, int> frames = acceptedFrames(server);
    QCOMPARE(frames.size(), kBeacons);
    int again = 0;
    // Sums the extra deliveries per frame: a frame accepted n times adds n - 1.
    for (int n : frames)
        again += n - 1;
    // At most the requests in flight at the kill, 24 to a server, plus the one being answered.
    QVERIFY2(again <= 25, qPrintable(QString::number(again)));

    // And nothing more on a later run.
    const qsizetype delivered = server.requests().size();
    // A third run with the log must send nothing.
    QCOMPARE(run(forward(server, {m_log})).exitCode, 0);
    QCOMPARE(server.requests().size(), delivered);
}

QTEST_GUILESS_MAIN(TestForwardCli)
#include "tst_forward_cli.moc"
