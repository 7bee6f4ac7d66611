// SPDX-License-Identifier: GPL-3.0-or-later

#include "LiveTestSupport.h"

#include "KissFrameServer.h"
#include "live/LiveReception.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

constexpr int kPatienceMs = 60000;                     // generous: the tests share a loaded machine
constexpr std::uint64_t kFirstArrival = 1550059200000; // 2019-02-13 12:00:00 UTC

} // namespace

// Each slot below builds its own server and reception, so no state carries from one test to the
// next; the `_data` slots feed rows to the slot of the same name.
class TestLiveReception : public QObject
{
    Q_OBJECT

private slots:
    void receivesWhatALogHolds_data();
    void receivesWhatALogHolds();
    void serverClosingEndsReceptionWithoutRetry();
    void failedAttempts_data();
    void failedAttempts();
    void retryDelays();
    void recordingFailureKeepsReceiving();
    void endpoints_data();
    void endpoints();
};

// `drops` lists byte counts after which the server cuts the connection; each entry costs one
// reconnection, so the row with {1501, 3007} expects three Connected states. The two zero-segment
// rows differ from the others only in how the same frames are cut into writes and paced.
void TestLiveReception::receivesWhatALogHolds_data()
{
    QTest::addColumn<int>("maxSegment");
    QTest::addColumn<int>("maxPauseMs");
    QTest::addColumn<bool>("shareFends");
    QTest::addColumn<int>("keepAliveEvery");
    QTest::addColumn<QList<qint64>>("drops");

    QTest::newRow("whole frames") << 0 << 0 << false << 0 << QList<qint64>{};
    QTest::newRow("1 to 40 bytes a segment, pauses, dropped twice mid-stream")
        << 40 << 2 << false << 0 << QList<qint64>{1501, 3007};
    QTest::newRow("shared FENDs and keep-alives, 1 to 3000 bytes a segment, dropped")
        << 3000 << 1 << true << 5 << QList<qint64>{2222};
    QTest::newRow("1 to 3 bytes a segment") << 3 << 0 << true << 0 << QList<qint64>{};
}

void TestLiveReception::receivesWhatALogHolds()
{
    QFETCH(int, maxSegment);
    QFETCH(int, maxPauseMs);
    QFETCH(bool, shareFends);
    QFETCH(int, keepAliveEvery);
    QFETCH(QList<qint64>, drops);

    const SampleLog log(120);
    kissserver::ServeOptions options;
    options.maxSegment = maxSegment;
    options.maxPauseMs = maxPauseMs;
    options.shareFends = shareFends;
    options.keepAliveEvery = keepAliveEvery;
    kissserver::KissFrameServer server(log.frames, options);
    // Set before `listen` so the very first client already meets the cuts.
    server.dropAfterBytes(drops);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    QTemporaryDir dir;
    const QString recordingPath = dir.filePath(QStringLiteral("live.kss"));
    LogSession live;
    LiveReception reception(live);
    std::uint64_t now = kFirstArrival;
    // Every reading adds 100 to the clock, so no two arrivals share a stamp and stamps only grow;
    // the first reading is kFirstArrival + 100.
    reception.setClock([&now] { return now += 100; });
    QString reason;
    // The file is opened before `start`, so frames from the first connection reach it too;
    // `reason` carries the failure text into the message.
    QVERIFY2(reception.record(recordingPath, &reason), qPrintable(reason));
    int connections = 0;
    // The bool adds as 0 or 1, counting only transitions into Connected and ignoring Connecting or
    // Waiting.
    connect(&reception, &LiveReception::stateChanged, this,
            [&](LiveReception::State s) { connections += s == LiveReception::State::Connected; });
    // Retry must be on here: without it the first cut would stop reception and the frame count
    // below could never be reached.
    reception.start({QStringLiteral("127.0.0.1"), server.port()}, true);

    // The wait is on frames taken in, not on a state, because with drops the state passes through
    // Connecting and Waiting several times before the last frame arrives.
    QTRY_COMPARE_WITH_TIMEOUT(reception.feed().framesReceived(), log.frames.size(), kPatienceMs);
    reception.stop();
    QCOMPARE(connections, drops.size() + 1);
    QCOMPARE(reception.feed().beaconsReceived(), log.session->records.recordCount());

    // The frames of the log, each once, with an arrival stamp before each beacon.
    QCOMPARE(sessionFrames(live, false), log.frames);
    const QList<QByteArray> all = sessionFrames(live);
    for (qsizetype i = 0; i < all.size(); ++i) {
        // A frame of 59 bytes at index 0 fails at once, since nothing precedes it; the index goes
        // into the failure message to point at the frame.
        if (all[i].size() == 59)
            QVERIFY2(i > 0 && isArrivalStamp(all[i - 1]), qPrintable(QString::number(i)));
    }

    // The records of the log, but received when they arrived.
    QCOMPARE(live.records.recordCount(), log.session->records.recordCount());
    QString lastRx;
    for (int slot = 1; slot <= live.records.recordCount(); ++slot) {
        BeaconRecord got = live.records.record(slot);
        BeaconRecord expected = log.session->records.record(slot);
        // The pattern only accepts the fixed-width `yyyy-MM-dd hh:mm:ss` form, and the days the
        // test clock can reach from kFirstArrival.
        QVERIFY2(QRegularExpression(QStringLiteral("^2019-02-1[3-9] \\d\\d:\\d\\d:\\d\\d$"))
                     .match(got.rxTime)
                     .hasMatch(),
                 qPrintable(got.rxTime));
        // A plain string comparison orders these fixed-width stamps the same way as the times they
        // show; equal stamps pass.
        QVERIFY(got.rxTime >= lastRx);
        lastRx = got.rxTime;
        // The arrival time is the one field expected to differ from the log, so it is cleared on
        // both sides before comparing the remaining fields.
        got.rxTime.clear();
        expected.rxTime.clear();
        QCOMPARE(got, expected);
    }

    // The recording read back is the session again, reception times included.
    LogSession reread;
    // Reading back compares stamps and CSV, so the recording must hold the arrival stamps and not
    // only the beacons.
    QVERIFY(KissLogReader(reread).readFile(recordingPath).ok());
    QCOMPARE(sessionFrames(reread), sessionFrames(live));
    QCOMPARE(csvOf(reread), csvOf(live));
}

// `finished` is tied to `dropClients`, so the server closes once everything is sent; with retry
// off, that close must end in Stopped with ConnectionLost rather than in Waiting.
void TestLiveReception::serverClosingEndsReceptionWithoutRetry()
{
    const SampleLog log(20);
    kissserver::KissFrameServer server(log.frames, {});
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    connect(&server, &kissserver::KissFrameServer::finished, &server,
            &kissserver::KissFrameServer::dropClients);

    LogSession live;
    LiveReception reception(live);
    reception.start({QStringLiteral("127.0.0.1"), server.port()}, false);
    QTRY_COMPARE_WITH_TIMEOUT(reception.state(), LiveReception::State::Stopped, kPatienceMs);
    QCOMPARE(reception.problem(), LiveReception::Problem::ConnectionLost);
    // Every byte sent before the close was taken in.
    QCOMPARE(reception.feed().framesReceived(), log.frames.size());
    QCOMPARE(live.records.recordCount(), log.session->records.recordCount());
}

void TestLiveReception::failedAttempts_data()
{
    QTest::addColumn<bool>("retry");
    QTest::newRow("with retry") << true;
    QTest::newRow("without retry") << false;
}

// `closedPort()` gives a port nothing listens on, so each attempt ends in a refused connection.
void TestLiveReception::failedAttempts()
{
    QFETCH(bool, retry);

    LogSession live;
    LiveReception reception(live);
    QSignalSpy states(&reception, &LiveReception::stateChanged);
    reception.start({QStringLiteral("127.0.0.1"), closedPort()}, retry);
    // `start` sets Connecting before returning; the refusal only arrives later through the event
    // loop.
    QCOMPARE(reception.state(), LiveReception::State::Connecting);
    QTRY_VERIFY_WITH_TIMEOUT(reception.state() != LiveReception::State::Connecting, kPatienceMs);
    QCOMPARE(reception.problem(), LiveReception::Problem::ConnectFailed);
    QCOMPARE(reception.reason(), QStringLiteral("Connection refused"));
    if (!retry) {
        QCOMPARE(reception.state(), LiveReception::State::Stopped);
        return;
    }
    QCOMPARE(reception.state(), LiveReception::State::Waiting);
    // First failure: 1 s by `retryDelaySeconds(1)`; the second failure, reached without any call
    // from the test, gives 2.
    QCOMPARE(reception.retryInSeconds(), 1);
    // The next attempt comes by itself, and fails again with a longer wait.
    QTRY_COMPARE_WITH_TIMEOUT(reception.retryInSeconds(), 2, kPatienceMs);
    QCOMPARE(reception.state(), LiveReception::State::Waiting);
    reception.stop();
    QCOMPARE(reception.state(), LiveReception::State::Stopped);
    // Stopped means stopped: no attempt follows.
    const qsizetype changes = states.size();
    // Waits 1.5 s with the event loop running and requires that `stop` left no attempt pending
    // that would emit another state change.
    QTest::qWait(1500);
    QCOMPARE(states.size(), changes);
}

// The delay doubles from 1 s per failure and is held at 30: the sixth failure would give 32, which
// becomes 30.
void TestLiveReception::retryDelays()
{
    QList<int> delays;
    for (int failures = 1; failures <= 8; ++failures)
        delays << LiveReception::retryDelaySeconds(failures);
    QCOMPARE(delays, (QList<int>{1, 2, 4, 8, 16, 30, 30, 30}));
}

// Reception must outlive the failed file: one `recordingFailed` signal only, however many writes
// fail, the connection kept, and every frame still in the session.
void TestLiveReception::recordingFailureKeepsReceiving()
{
    // A file system that is full: every write fails for want of space.
    const QTemporaryDir dir;
    const FullFileSystem fullFileSystem(dir.path());
    if (!fullFileSystem.mounted())
        QSKIP("mounting a small file system needs root");
    const QString full = fullFileSystem.filePath(QStringLiteral("live.kss"));
    const SampleLog log(30);
    kissserver::KissFrameServer server(log.frames, {});
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    LogSession live;
    LiveReception reception(live);
    QSignalSpy failures(&reception, &LiveReception::recordingFailed);
    QString reason;
    // Opening succeeds on the full file system; the failure only shows at the first write.
    QVERIFY(reception.record(full, &reason));
    reception.start({QStringLiteral("127.0.0.1"), server.port()}, true);
    QTRY_COMPARE_WITH_TIMEOUT(reception.feed().framesReceived(), log.frames.size(), kPatienceMs);
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures.first().first().toString(), QStringLiteral("No space left on device"));
    QVERIFY(reception.recording().hasFailed());
    QCOMPARE(reception.state(), LiveReception::State::Connected);
    QCOMPARE(sessionFrames(live, false), log.frames);
}

// Valid rows must also give back their own text from `text()`, so each is written in the one form
// that survives a round trip. IPv6 needs brackets, brackets only take IPv6, and the port is
// unsigned digits from 1 to 65535 with no blank.
void TestLiveReception::endpoints_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("address") << "127.0.0.1:8001" << true << "127.0.0.1" << 8001;
    QTest::newRow("name") << "localhost:52001" << true << "localhost" << 52001;
    QTest::newRow("IPv6 in brackets") << "[::1]:8001" << true << "::1" << 8001;
    QTest::newRow("highest port") << "h:65535" << true << "h" << 65535;
    QTest::newRow("IPv6 without brackets") << "::1:8001" << false << "" << 0;
    QTest::newRow("no port") << "localhost" << false << "" << 0;
    QTest::newRow("empty port") << "localhost:" << false << "" << 0;
    QTest::newRow("no host") << ":8001" << false << "" << 0;
    QTest::newRow("port 0") << "h:0" << false << "" << 0;
    QTest::newRow("port too high") << "h:65536" << false << "" << 0;
    QTest::newRow("signed port") << "h:+80" << false << "" << 0;
    QTest::newRow("port with blank") << "h: 80" << false << "" << 0;
    QTest::newRow("bracket never closed") << "[::1" << false << "" << 0;
    QTest::newRow("bracket never closed, port after") << "[::1:8001" << false << "" << 0;
    QTest::newRow("closing bracket only") << "::1]:8001" << false << "" << 0;
    QTest::newRow("text after the bracket") << "[::1]x:8001" << false << "" << 0;
    QTest::newRow("empty brackets") << "[]:8001" << false << "" << 0;
    QTest::newRow("brackets around a name") << "[h]:8001" << false << "" << 0;
}

void TestLiveReception::endpoints()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(int, port);

    const std::optional<Endpoint> parsed = parseEndpoint(text);
    QCOMPARE(parsed.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(parsed->host, host);
    QCOMPARE(int(parsed->port), port);
    // For `[::1]:8001` this means the brackets come back even though `host` holds `::1` without
    // them.
    QCOMPARE(parsed->text(), text);
}

QTEST_GUILESS_MAIN(TestLiveReception)
#include "tst_livereception.moc"
