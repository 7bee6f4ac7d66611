// SPDX-License-Identifier: GPL-3.0-or-later

#include "HttpTestServer.h"

#include "forward/Forwarder.h"
#include "forward/Outbox.h"

#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace torven::forward;
using torven::testing::HttpServerThread;
using torven::testing::HttpTestServer;

namespace {

// Tests Forwarder and Outbox in process against HttpTestServer instances on localhost: backoff
// times, what each kind of answer does to a frame, refused and untrusted connections, many frames
// across two servers, and outbox state that outlives a restart. Each test opens an Outbox on an
// SQLite file in a temporary folder, hands it to a Forwarder, sets a Station listing the servers,
// then calls start() and submit(); several call flush() before start() so a whole batch is in the
// outbox when delivery begins. Counters such as forwarded(), waiting() and rejected() and each
// server's lastAnswer are polled with QTRY macros, since delivery runs on the event loop. Two
// Forwarders on one file show that only the one started first delivers.
Station stationFor(const QStringList &urls)
{
    Station s;
    s.callsign = QStringLiteral("DL0ABC");
    s.position = GeoPosition{48.153, 11.586};
    s.noradId = 99901;
    for (const QString &url : urls)
        s.servers.append({url, true});
    return s;
}

// The server receives the bytes after the first one: answers() expects these ten bytes in
// upper-case hex.
const QByteArray kFrame = QByteArray::fromHex("00a4a6988ea6e060a8a49e");

std::span<const std::uint8_t> bytes(const QByteArray &b)
{
    // A view into b's storage, valid only while b lives unchanged; each call site passes it
    // straight to submit().
    return {reinterpret_cast<const std::uint8_t *>(b.constData()), std::size_t(b.size())};
}

// A port nothing listens on.
quint16 closedPort()
{
    // The listener closes when s goes out of scope on return, leaving its port without a listener.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace

class TestForwarder : public QObject
{
    Q_OBJECT

private slots:
    void backoff_data();
    void backoff();
    void answers_data();
    void answers();
    void connectionRefused();
    void manyFramesEachOnce();
    void answeredNotSentAgain();
    void answersWaitForAFullDisk();
    void retryAndDropRejected();
    void outboxAcrossRestart();
    void offStationSendsNothing();
    void twoProgramsOneDelivers();
    void untrustedCertificate();
    void queuedRequestsDoNotTimeOutEarly();
    void normalExitKeepsAnswersInFlight_data();
    void normalExitKeepsAnswersInFlight();
};

// The table expects the pause to double per failure from 1 s, 2^(n-1), up to 600 s: the tenth
// failure gives 2^9 = 512, the eleventh would give 1024 and is cut to 600.
void TestForwarder::backoff_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("seconds");
    QTest::newRow("first") << 1 << 1;
    QTest::newRow("second") << 2 << 2;
    QTest::newRow("third") << 3 << 4;
    QTest::newRow("tenth") << 10 << 512;
    QTest::newRow("eleventh: 10 minutes at most") << 11 << 600;
    QTest::newRow("thousandth") << 1000 << 600;
}

void TestForwarder::backoff()
{
    QFETCH(int, failures);
    QFETCH(int, seconds);
    QCOMPARE(Forwarder::backoffSeconds(failures), seconds);
}

// The first answer to a frame, then 201 for every later try.
void TestForwarder::answers_data()
{
    QTest::addColumn<int>("status"); // 0: no answer at all
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("retried");
    QTest::addColumn<int>("minPauseMs"); // between the first request and the second
    QTest::addColumn<QString>("answer"); // the last answer after the first, or the rejected reply

    QTest::newRow("201") << 201 << QByteArray() << QByteArray() << false << 0 << "201 Answer";
    // The reply's line break becomes a space in the stored reply: frame\nnot valid is kept as
    // frame not valid.
    QTest::newRow("400: rejected with the reply")
        << 400 << QByteArray() << QByteArray("frame\nnot valid") << false << 0
        << "400 Answer: frame not valid";
    QTest::newRow("404: rejected")
        << 404 << QByteArray() << QByteArray() << false << 0 << "404 Answer";
    // Retry-After: 3 asks for a 3 s pause; 2900 ms leaves room for timer slack.
    QTest::newRow("429: Retry-After honoured")
        << 429 << QByteArray("Retry-After: 3\r\n") << QByteArray("slow down") << true << 2900
        << "429 Answer: slow down";
    // 500 and 503 are retried after the first backoff step of 1 s; 900 ms leaves room for slack.
    QTest::newRow("500: retried after a second")
        << 500 << QByteArray() << QByteArray() << true << 900 << "500 Answer";
    QTest::newRow("503") << 503 << QByteArray() << QByteArray() << true << 900 << "503 Answer";
    // With the 300 ms time-out set below, the first request ends unanswered and the recorded text
    // names 0.3 s.
    QTest::newRow("no answer: timed out and retried")
        << 0 << QByteArray() << QByteArray() << true << 300 << "no answer within 0.3 s";
}

void TestForwarder::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, headers);
    QFETCH(QByteArray, body);
    QFETCH(bool, retried);
    QFETCH(int, minPauseMs);
    QFETCH(QString, answer);

    HttpTestServer server;
    // requests() does not yet hold the request being answered, so it is empty only for the first
    // one, which gets the row's answer.
    server.setAnswering([&](const HttpTestServer::Request &) {
        if (server.requests().isEmpty())
            return HttpTestServer::Answer{status, headers, body, status == 0};
        return HttpTestServer::Answer{201, {}, {}, false};
    });
    QTemporaryDir dir;
    Outbox outbox;
    QVERIFY(outbox.open(dir.filePath(QStringLiteral("outbox.sqlite")), nullptr));
    Forwarder forwarder(outbox);
    // 300 ms lets the no-answer row time out quickly.
    forwarder.setRequestTimeout(300);
    forwarder.setStation(stationFor({server.url()}));
    forwarder.start();
    // A lone Forwarder on its outbox is the delivering one once started.
    QVERIFY(forwarder.delivering());
    forwarder.submit(bytes(kFrame), 1550059205123);
    // The frame counts as waiting at once, before any request is made.
    QCOMPARE(forwarder.waiting(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 5000);
    const HttpTestServer::Request &first = server.requests().first();
    QCOMPARE(first.method, QByteArray("POST"));
    QCOMPARE(first.path, QByteArray("/telemetry/"));
    QCOMPARE(first.contentType, QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(QUrlQuery(QString::fromLatin1(first.body)).queryItemValue(QStringLiteral("frame")),
             QStringLiteral("A4A6988EA6E060A8A49E"));

    // Retried rows: the first answer is recorded as lastAnswer while the frame still waits, then
    // the second request, answered 201, delivers it.
    if (retried) {
        QTRY_COMPARE_WITH_TIMEOUT(forwarder.servers().first().lastAnswer, answer, 5000);
        QCOMPARE(forwarder.waiting(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(forwarder.forwarded(), 1, 10000);
        QCOMPARE(server.requests().size(), 2);
        // atMs is when the server received each request, so this is the pause the forwarder left
        // between tries.
        const qint64 pause = server.requests().at(1).atMs - first.atMs;
        QVERIFY2(pause >= minPauseMs, qPrintable(QString::number(pause)));
        QCOMPARE(forwarder.rejected(), 0);
    } else if (status < 300) {
        QTRY_COMPARE_WITH_TIMEOUT(forwarder.forwarded(), 1, 5000);
        QCOMPARE(forwarder.servers().first().lastAnswer, answer);
        QCOMPARE(forwarder.statusText(), QStringLiteral("forwarded 1, waiting 0"));
    } else {
        // Other 4xx: the frame moves to the rejected list with the status and reply body as its
        // reply text, and is not sent again.
        QTRY_COMPARE_WITH_TIMEOUT(forwarder.rejected(), 1, 5000);
        const QList<OutboxFrame> rejected = outbox.rejected(server.url());
        QCOMPARE(rejected.size(), 1);
        QCOMPARE(rejected.first().reply, answer);
        QCOMPARE(forwarder.statusText(), QStringLiteral("forwarded 0, waiting 0, rejected 1"));
        QTest::qWait(1500); // a rejected frame is not tried again
        QCOMPARE(server.requests().size(), 1);
    }
    QCOMPARE(forwarder.waiting(), 0);
    // The outbox on disk agrees: nothing waits for this server.
    QCOMPARE(outbox.counts().value(server.url()).waiting, 0);
}

void TestForwarder::connectionRefused()
{
    // closedPort gives a port with no listener, so the connection is refused.
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
    QTemporaryDir dir;
    Outbox outbox;
    QVERIFY(outbox.open(dir.filePath(QStringLiteral("outbox.sqlite")), nullptr));
    Forwarder forwarder(outbox);
    forwarder.setStation(stationFor({url}));
    forwarder.start();
    forwarder.submit(bytes(kFrame), 1);
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.servers().first().lastAnswer,
                              QStringLiteral("Connection refused"), 5000);
    // A refusal counts as a failure with a pause of at least 1 s, and the frame stays in the
    // outbox as waiting.
    QVERIFY(forwarder.servers().first().retryInSeconds >= 1);
    QCOMPARE(forwarder.waiting(), 1);
    // OutboxCounts holds waiting then rejected.
    QCOMPARE(outbox.counts().value(url), (OutboxCounts{1, 0}));
}

void TestForwarder::manyFramesEachOnce()
{
    // Two servers; the second is down for its first requests and then comes back: the frames
    // that failed together count as one failure, so it is tried again a second later.
    HttpTestServer a, b;
    a.answerAlways(201);
    int bRequests = 0;
    b.setAnswering([&](const HttpTestServer::Request &) {
        // The first three requests to b get 503, all later ones 200.
        return HttpTestServer::Answer{++bRequests <= 3 ? 503 : 200, {}, {}, false};
    });
    QTemporaryDir dir;
    Outbox outbox;
    QVERIFY(outbox.open(dir.filePath(QStringLiteral("outbox.sqlite")), nullptr));
    Forwarder forwarder(outbox);
    forwarder.setStation(stationFor({a.url(), b.url()}));
    forwarder.start();
    constexpr int kFrames = 300;
    QSet<QByteArray> sent;
    // Appending the decimal index makes each frame distinct.
    for (int i = 0; i < kFrames; ++i) {
        QByteArray frame = kFrame;
        frame += QByteArray::number(i);
        forwarder.submit(bytes(frame), 1550059205000 + i);
        // The frame field as the server receives it: every byte after the first, in upper-case
        // hex.
        sent << frame.sliced(1).toHex().toUpper();
        // A short wait every 50 frames lets delivery start while frames are still being submitted.
        if (i % 50 == 0)
            QTest::qWait(5);
    }
    // forwarded() counts deliveries per server, so 300 frames to two servers make 600.
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.forwarded(), 2 * kFrames, 20000);
    for (HttpTestServer *server : {&a, &b}) {
        const QList<QByteArray> accepted = server->accepted();
        QCOMPARE(accepted.size(), kFrames);
        QSet<QByteArray> frames;
        for (const QByteArray &body : accepted)
            frames << QUrlQuery(QString::fromLatin1(body))
                          .queryItemValue(QStringLiteral("frame"))
                          .toLatin1();
        QCOMPARE(frames, sent);
    }
    QCOMPARE(forwarder.statusText(), QStringLiteral("forwarded 600, waiting 0"));
    QVERIFY(forwarder.idle());
}

void TestForwarder::answeredNotSentAgain()
{
    // A failure among requests under way sends the frames after it again; those answered 2xx a
    // moment before (their answer not yet written to the outbox) must not be among them. A 429
    // with Retry-After: 0 tries again at once, before the answers are on disk.
    HttpTestServer server;
    int requests = 0;
    server.setAnswering([&](const HttpTestServer::Request &) {
        // The eighth request gets 429 with a zero pause; every other request gets 201.
        return ++requests == 8 ? HttpTestServer::Answer{429, "Retry-After: 0\r\n", {}, false}
                               : HttpTestServer::Answer{201, {}, {}, false};
    });
    QTemporaryDir dir;
    Outbox outbox;
    QVERIFY(outbox.open(dir.filePath(QStringLiteral("outbox.sqlite")), nullptr));
    Forwarder forwarder(outbox);
    forwarder.setStation(stationFor({server.url()}));
    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i)
        forwarder.submit(bytes(kFrame + QByteArray::number(i)), 1550059205000 + i);
    // flush() puts all 40 frames in the outbox before start(), so delivery begins with many
    // requests under way at once.
    QVERIFY(forwarder.flush());
    forwarder.start();
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.forwarded(), kFrames, 10000);
    QTest::qWait(100);
    const QList<QByteArray> accepted = server.accepted();
    QCOMPARE(accepted.size(), kFrames);
    QCOMPARE(QSet<QByteArray>(accepted.cbegin(), accepted.cend()).size(), kFrames);
    // One extra request: the frame answered 429 was sent again, and none of those answered 201.
    QCOMPARE(server.requests().size(), kFrames + 1);
}

void TestForwarder::answersWaitForAFullDisk()
{
    // The outbox's disk fills up while the server acknowledges frames: the answers cannot be
    // written, and the frames must not go to the server again meanwhile; once there is room the
    // answers are written and nothing was sent twice.
    if (::geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    QTemporaryDir dir;
    const QString disk = dir.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    // A 2 MiB tmpfs fills up quickly; the guard detaches it however the test ends.
    QVERIFY(::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=2m") == 0);
    const auto unmount =
        qScopeGuard([&] { ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });
    QFile filler(disk + QStringLiteral("/filler"));

    HttpTestServer server;
    server.setAnswering([&](const HttpTestServer::Request &) {
        // The first request opens the filler and writes pages until a write fails, so the disk is
        // full before that answer is given; later requests find the file open and skip this.
        if (!filler.isOpen() && filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            const QByteArray page(4096, 'x');
            while (filler.write(page) > 0) {
            }
        }
        return HttpTestServer::Answer{201, {}, {}, false};
    });
    Outbox outbox;
    QVERIFY(outbox.open(disk + QStringLiteral("/outbox.sqlite"), nullptr));
    Forwarder forwarder(outbox);
    // Catches the forwarder's signal once writing the answers to the outbox fails.
    QSignalSpy failed(&forwarder, &Forwarder::outboxFailed);
    forwarder.setStation(stationFor({server.url()}));
    constexpr int kFrames = 20; // all of them under way at once
    for (int i = 0; i < kFrames; ++i)
        forwarder.submit(bytes(kFrame + QByteArray::number(i)), 1550059205000 + i);
    QVERIFY(forwarder.flush());
    forwarder.start();

    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 5000);
    QTest::qWait(2500); // the answers are tried on disk again each second
    // Still 20 requests: the answered frames were not sent again while their answers waited, and
    // forwarded() stays 0 until the answers are written.
    QCOMPARE(server.requests().size(), kFrames);
    QCOMPARE(forwarder.forwarded(), 0);

    // Removing the filler frees the space, and the next attempt writes the answers.
    filler.remove();
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.forwarded(), kFrames, 5000);
    QCOMPARE(outbox.counts().value(server.url()).waiting, 0);
    QTest::qWait(500);
    // Half a second more shows no late resend.
    QCOMPARE(server.requests().size(), kFrames);
}

void TestForwarder::retryAndDropRejected()
{
    HttpTestServer server;
    bool accept = false;
    server.setAnswering([&](const HttpTestServer::Request &) {
        // 422 with the reply no while accept is false; the same function answers 201 once the test
        // sets accept.
        return HttpTestServer::Answer{accept ? 201 : 422, {}, QByteArray("no"), false};
    });
    QTemporaryDir dir;
    Outbox outbox;
    QVERIFY(outbox.open(dir.filePath(QStringLiteral("outbox.sqlite")), nullptr));
    Forwarder forwarder(outbox);
    forwarder.setStation(stationFor({server.url()}));
    forwarder.start();
    for (int i = 0; i < 3; ++i)
        forwarder.submit(bytes(kFrame + char(i)), 1000 + i);
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.rejected(), 3, 5000);
    const QList<OutboxFrame> rejected = outbox.rejected(server.url());
    QCOMPARE(rejected.size(), 3);

    // Drops only the first by id, leaving two rejected.
    QVERIFY(forwarder.dropRejected(server.url(), {rejected.at(0).id}));
    QCOMPARE(forwarder.rejected(), 2);
    accept = true;
    // retryRejected puts the other two back to waiting; with accept now set they are delivered, so
    // 3 + 2 = 5 requests in all.
    QVERIFY(forwarder.retryRejected(server.url()));
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.forwarded(), 2, 5000);
    QCOMPARE(forwarder.rejected(), 0);
    QCOMPARE(server.requests().size(), 5);
    QCOMPARE(outbox.counts().value(server.url()), (OutboxCounts{0, 0}));
}

void TestForwarder::outboxAcrossRestart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("outbox.sqlite"));
    // No Forwarder runs here, so nothing connects to this URL; it only names the server the outbox
    // rows belong to.
    const QString server = QStringLiteral("http://127.0.0.1:1/");
    {
        Outbox outbox;
        QVERIFY(outbox.open(path, nullptr));
        // Each entry is server, frame bytes, time and key; the unkeyed a and the keyed b and c are
        // all added.
        QCOMPARE(outbox.add(
                     {{server, "a", 1, {}}, {server, "b", 2, "key-b"}, {server, "c", 3, "key-c"}}),
                 3);
        // A keyed frame is added once per server.
        QCOMPARE(outbox.add({{server, "b again", 2, "key-b"},
                             {QStringLiteral("http://other/"), "b", 2, "key-b"}}),
                 1);
        // All three frames wait for this server.
        const QList<OutboxFrame> waiting = outbox.waiting(server, 0, 10);
        QCOMPARE(waiting.size(), 3);
        // Settling records a and b as delivered and c as rejected with its reply text.
        QVERIFY(outbox.settle(
            {{waiting.at(0).id, Settlement::Outcome::Delivered, {}},
             {waiting.at(1).id, Settlement::Outcome::Delivered, {}},
             {waiting.at(2).id, Settlement::Outcome::Rejected, QStringLiteral("400 no")}}));
    }
    // A new Outbox on the same file sees what the first one wrote.
    Outbox outbox;
    QVERIFY(outbox.open(path, nullptr));
    // Only c, rejected, is left for this server; the other server still has b waiting.
    QCOMPARE(outbox.counts().value(server), (OutboxCounts{0, 1}));
    QCOMPARE(outbox.counts().value(QStringLiteral("http://other/")), (OutboxCounts{1, 0}));
    QCOMPARE(outbox.rejected(server).first().reply, QStringLiteral("400 no"));
    // Delivered before the restart: the same beacon is not added again.
    QCOMPARE(outbox.add({{server, "b", 2, "key-b"}}), 0);
    // Dropped: not offered again either.
    QVERIFY(outbox.dropRejected(server));
    QCOMPARE(outbox.add({{server, "c", 3, "key-c"}}), 0);
    QCOMPARE(outbox.counts().value(server), (OutboxCounts{0, 0}));
}

void TestForwarder::offStationSendsNothing()
{
    HttpTestServer server;
    QTemporaryDir dir;
    Outbox outbox;
    QVERIFY(outbox.open(dir.filePath(QStringLiteral("outbox.sqlite")), nullptr));
    Forwarder forwarder(outbox);
    Station off = stationFor({server.url()});
    // With the only server disabled, a submitted frame is neither stored nor sent.
    off.servers.first().enabled = false;
    forwarder.setStation(off);
    forwarder.start();
    forwarder.submit(bytes(kFrame), 1);
    QTest::qWait(200);
    QCOMPARE(forwarder.waiting(), 0);
    QVERIFY(outbox.counts().isEmpty());
    QVERIFY(server.requests().isEmpty());
}

void TestForwarder::twoProgramsOneDelivers()
{
    // The window and torven1-decode on one outbox: the first to start delivers, the other only
    // adds, and what it adds is delivered all the same, once.
    HttpTestServer server;
    server.answerAlways(201);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("outbox.sqlite"));
    // Two Outbox objects on one file, one for each program.
    Outbox first, second;
    QVERIFY(first.open(path, nullptr));
    QVERIFY(second.open(path, nullptr));
    Forwarder delivering(first), adding(second);
    delivering.setStation(stationFor({server.url()}));
    adding.setStation(stationFor({server.url()}));
    // Order of start() decides: delivering started first, so adding does not deliver.
    delivering.start();
    adding.start();
    QVERIFY(delivering.delivering());
    QVERIFY(!adding.delivering());

    adding.submit(bytes(kFrame), 1);
    QVERIFY(adding.flush());
    QTRY_COMPARE_WITH_TIMEOUT(server.accepted().size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(adding.waiting(), 0, 10000); // seen from the counts on disk
    // The other forwarder made the delivery, so adding's own count stays 0.
    QCOMPARE(adding.forwarded(), 0);

    // The first one ends: the other takes over.
    delivering.stop();
    // Once the delivering one stops, adding takes over delivery within 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(adding.delivering(), 10000);
    adding.submit(bytes(kFrame + 'x'), 2);
    QTRY_COMPARE_WITH_TIMEOUT(adding.forwarded(), 1, 10000);
    // Two requests in all: the first frame was not sent again by the new deliverer.
    QCOMPARE(server.requests().size(), 2);
}

void TestForwarder::untrustedCertificate()
{
    // An HTTPS server on 127.0.0.1 with a certificate of its own making, which no store trusts:
    // the check fails, says so, and the frame waits; nothing is sent past it.
    QTemporaryDir dir;
    QProcess openssl;
    openssl.setWorkingDirectory(dir.path());
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out",
                   "cert.pem", "-days", "1", "-subj", "/CN=127.0.0.1"});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        QSKIP("openssl could not make a certificate");
    QFile certFile(dir.filePath(QStringLiteral("cert.pem"))),
        keyFile(dir.filePath(QStringLiteral("key.pem")));
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    QSslServer server;
    server.setSslConfiguration(tls);
    int connections = 0;
    // Counts connections that reached the TLS handshake, showing the forwarder did connect before
    // failing the certificate check.
    connect(&server, &QSslServer::startedEncryptionHandshake, this, [&] { ++connections; });
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    const QString url = QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort());
    Outbox outbox;
    QVERIFY(outbox.open(dir.filePath(QStringLiteral("outbox.sqlite")), nullptr));
    Forwarder forwarder(outbox);
    forwarder.setStation(stationFor({url}));
    forwarder.start();
    forwarder.submit(bytes(kFrame), 1);
    QTRY_VERIFY_WITH_TIMEOUT(forwarder.servers().first().lastAnswer.startsWith(
                                 QStringLiteral("certificate check failed: ")),
                             10000);
    QVERIFY(connections >= 1);
    QCOMPARE(forwarder.waiting(), 1);
    QCOMPARE(forwarder.forwarded(), 0);
    // The frame stays waiting on disk.
    QCOMPARE(outbox.counts().value(url), (OutboxCounts{1, 0}));
}

void TestForwarder::queuedRequestsDoNotTimeOutEarly()
{
    // A slow server and many frames: each request's time-out counts from when it is under way,
    // not from when it was handed to the network and waited there for a free connection. Four
    // rounds of the server's answers are longer than the time-out, one is well within it.
    HttpTestServer server;
    // Every answer comes after 300 ms.
    server.setAnswering([](const HttpTestServer::Request &) {
        return HttpTestServer::Answer{201, {}, {}, false, 300};
    });
    QTemporaryDir dir;
    Outbox outbox;
    QVERIFY(outbox.open(dir.filePath(QStringLiteral("outbox.sqlite")), nullptr));
    Forwarder forwarder(outbox);
    // A time-out counted from when the request was queued would expire for frames that waited
    // behind more than two rounds of 300 ms answers.
    forwarder.setRequestTimeout(800);
    forwarder.setStation(stationFor({server.url()}));
    // A request that timed out before it was sent never reaches the server: it shows as the
    // server's answer and its pause.
    QStringList failures;
    // changed fires on status changes; a positive retryInSeconds means the server is pausing after
    // a failure, so its lastAnswer is kept as a failure.
    connect(&forwarder, &Forwarder::changed, this, [&] {
        const Forwarder::ServerStatus s = forwarder.servers().first();
        if (s.retryInSeconds > 0)
            failures << s.lastAnswer;
    });
    constexpr int kFrames = 36;
    for (int i = 0; i < kFrames; ++i)
        forwarder.submit(bytes(kFrame + QByteArray::number(i)), 1550059205000 + i);
    QVERIFY(forwarder.flush());
    forwarder.start();
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.forwarded(), kFrames, 20000);
    // No failure at all, and exactly one request per frame.
    QCOMPARE(failures, QStringList());
    QCOMPARE(server.requests().size(), kFrames);
}

void TestForwarder::normalExitKeepsAnswersInFlight_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("graceMs");
    // Answered a second later, within the wait: kept, and not sent again at the next start.
    QTest::newRow("slow answers") << false << int(Forwarder::kExitGraceMs);
    // Never answered: the exit waits no longer than it said, and the frames wait on.
    QTest::newRow("no answers") << true << 500;
}

void TestForwarder::normalExitKeepsAnswersInFlight()
{
    QFETCH(bool, silent);
    QFETCH(int, graceMs);
    std::atomic<bool> quick = false; // after the exit: every request answered at once
    // The answer comes after 1000 ms, or, when silent, never; once quick is set, at once.
    HttpServerThread server([&](const HttpTestServer::Request &) {
        return quick ? HttpTestServer::Answer{201, {}, {}, false, 0}
                     : HttpTestServer::Answer{201, {}, {}, silent, 1000};
    });
    const QString url = server.url();
    QTemporaryDir dir;
    Outbox outbox;
    QVERIFY(outbox.open(dir.filePath(QStringLiteral("outbox.sqlite")), nullptr));
    constexpr int kFrames = 10;
    // kMaxConnectionsPerHost requests are under way when finish() is called.
    const int underWay = Forwarder::kMaxConnectionsPerHost;
    {
        Forwarder forwarder(outbox);
        forwarder.setStation(stationFor({url}));
        forwarder.start();
        for (int i = 0; i < kFrames; ++i)
            forwarder.submit(bytes(kFrame + QByteArray::number(i)), 1550059205000 + i);
        // Waits until the server holds as many requests as may run at once.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), underWay, 5000);
        QElapsedTimer took;
        took.start();
        // finish() waits for the answers in flight, for at most graceMs.
        forwarder.finish(graceMs);
        // A silent server must not keep it waiting past the grace time; the 2 s margin is for
        // slack.
        QVERIFY2(took.elapsed() < graceMs + 2000, qPrintable(QString::number(took.elapsed())));
        QVERIFY(!forwarder.delivering());
        QCOMPARE(forwarder.forwarded(), silent ? 0 : underWay);
        // No request was started once the exit began.
        QCOMPARE(server.requests().size(), underWay);
    }
    // Answered frames left the outbox; unanswered ones still wait.
    QCOMPARE(outbox.counts().value(url).waiting, silent ? kFrames : kFrames - underWay);

    // The next start sends what is still waiting, and nothing the server took.
    quick = true;
    Forwarder forwarder(outbox);
    forwarder.setStation(stationFor({url}));
    forwarder.start();
    QTRY_VERIFY_WITH_TIMEOUT(forwarder.idle(), 10000);
    QList<QByteArray> accepted;
    for (const HttpTestServer::Request &r : server.requests()) {
        if (r.status == 201)
            accepted << r.body;
    }
    // Silent: the unanswered frames are sent again along with the rest, so kFrames more requests;
    // slow answers: only the frames never sent go out, kFrames requests in all.
    QCOMPARE(server.requests().size(), silent ? underWay + kFrames : kFrames);
    // The distinct 201 bodies cover every frame.
    QCOMPARE(QSet<QByteArray>(accepted.cbegin(), accepted.cend()).size(), kFrames);
}

QTEST_GUILESS_MAIN(TestForwarder)
#include "tst_forwarder.moc"
