// SPDX-License-Identifier: GPL-3.0-or-later

#include "HttpTestServer.h"
#include "UiTestSupport.h"

#include "ui/ForwardCommand.h"
#include "ui/ForwardingDialog.h"
#include "ui/LiveCommand.h"
#include "ui/StationDialog.h"
#include "ui/StatusLine.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

using namespace torven;
using namespace torven::testing;

namespace {

// Stands in for the dialog that asks where to connect: ask ignores its parent widget and the
// proposed request and returns whatever the test stored in answer.
class ScriptedConnectPrompt : public ui::ConnectPrompt
{
public:
    std::optional<ui::ConnectRequest> ask(QWidget *, const ui::ConnectRequest &) override
    {
        return answer;
    }
    std::optional<ui::ConnectRequest> answer;
};

// Builds a station with a callsign, a locator, a position worked out from that locator, a NORAD
// number and a single server marked enabled; stationDialog shows that forwarding stays off when a
// server or the NORAD number is missing.
forward::Station stationFor(const QString &url)
{
    forward::Station s;
    s.callsign = QStringLiteral("DL0TST");
    s.locator = QStringLiteral("JN58td");
    s.position = forward::maidenhead::toPosition(s.locator);
    s.noradId = 99901;
    // The true is the server's enabled flag, as ticked in the station dialog; enabledServers in
    // stationDialog lists only ticked ones.
    s.servers = {{url, true}};
    return s;
}

} // namespace

class TestForwarding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyLook(); }
    void liveFramesReachTheServer();
    void stationDialog();
    void rejectedFramesInTheDialog();
};

void TestForwarding::liveFramesReachTheServer()
{
    WindowFixture w;
    HttpTestServer http;
    http.answerAlways(201);
    ui::ForwardCommand &forward = w.window->forwardCommand();
    QVERIFY(forward.statusText().isEmpty()); // off until the station says otherwise
    QVERIFY(forward.applyStation(stationFor(http.url())));
    // applyStation also saves the station to config/station.ini under the fixture's user folder.
    QVERIFY(QFile::exists(w.userDir.filePath(QStringLiteral("config/station.ini"))));

    QTcpServer kiss;
    // Port 0 lets the system pick a free port, which serverPort then passes to the prompt's
    // answer.
    QVERIFY(kiss.listen(QHostAddress::LocalHost, 0));
    auto prompt = std::make_unique<ScriptedConnectPrompt>();
    prompt->answer = ui::ConnectRequest{QStringLiteral("127.0.0.1"), kiss.serverPort(),
                                        w.userDir.filePath(QStringLiteral("pass.kss"))};
    w.window->liveCommand().setPrompt(std::move(prompt));
    // Connecting makes the window the client of this local listener; the test then plays the KISS
    // side through the accepted socket.
    w.named<QAction>("MnuConnectServer")->trigger();
    QTRY_VERIFY(kiss.hasPendingConnections());
    QTcpSocket *client = kiss.nextPendingConnection();
    // Twelve beacons after text time stamps: the stamps are no radio frames and stay home.
    constexpr int kBeacons = 12;
    client->write(beaconLog(kBeacons, 1));
    client->flush();

    // The 20-second timeout leaves room for all twelve uploads to finish.
    QTRY_COMPARE_WITH_TIMEOUT(http.accepted().size(), kBeacons, 20000);
    for (const QByteArray &body : http.accepted()) {
        const QUrlQuery fields(QString::fromLatin1(body));
        // Each frame travels as hex, so a 58-byte frame is 116 characters.
        QCOMPARE(fields.queryItemValue(QStringLiteral("frame")).size(), 2 * 58);
        QCOMPARE(fields.queryItemValue(QStringLiteral("source")), QStringLiteral("DL0TST"));
        // The latitude is the one the locator JN58td gives, written with its hemisphere letter.
        QCOMPARE(fields.queryItemValue(QStringLiteral("latitude")), QStringLiteral("48.1458N"));
    }
    // The 24 frames are the twelve beacons plus their twelve time stamps; only the beacons are
    // forwarded, and none are left waiting.
    QTRY_VERIFY_WITH_TIMEOUT(w.window->statusLine().text().endsWith(QStringLiteral(
                                 " — 24 frames, 12 beacons — forwarded 12, waiting 0")),
                             5000);
    // Disconnects before the socket and the listener on the stack are destroyed.
    w.named<QAction>("MnuDisconnect")->trigger();
}

void TestForwarding::stationDialog()
{
    // An empty station still lists one server, the SatNOGS telemetry URL, left unticked, so
    // nothing is forwarded.
    ui::StationDialog dialog(forward::Station{});
    auto *servers = dialog.findChild<QTableWidget *>(QStringLiteral("servers"));
    QCOMPARE(servers->rowCount(), 1);
    QCOMPARE(servers->item(0, 0)->text(), QString::fromLatin1(forward::kSatnogsTelemetryUrl));
    QCOMPARE(servers->item(0, 0)->checkState(), Qt::Unchecked);
    auto *state = dialog.findChild<QLabel *>(QStringLiteral("state"));
    QCOMPARE(state->text(), QStringLiteral("Nothing is forwarded: no server is turned on."));

    QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("callsign")),
                     QStringLiteral("DL0TST"));
    QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("locator")),
                     QStringLiteral("JN58td"));
    // Typing the locator fills latitude and longitude with the position of that square.
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("latitude"))->text(),
             QStringLiteral("48.1458"));
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("longitude"))->text(),
             QStringLiteral("11.6250"));
    QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("newServer")),
                     QStringLiteral("http://127.0.0.1:9/t"));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("addServer")), Qt::LeftButton);
    // The added server is ticked at once, so the one thing still missing is the NORAD number.
    QCOMPARE(state->text(),
             QStringLiteral("Nothing is forwarded: no NORAD catalogue number is set."));
    QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("norad")),
                     QStringLiteral("99901"));
    QCOMPARE(state->text(),
             QStringLiteral("Every frame received live is forwarded to the servers ticked."));

    forward::Station s = dialog.station();
    QCOMPARE(s.locator, QStringLiteral("JN58td"));
    QCOMPARE(s.noradId, 99901);
    // Only the added server is listed; the default one stays unticked.
    QCOMPARE(s.enabledServers(), QStringList{QStringLiteral("http://127.0.0.1:9/t")});

    // Typing a position replaces the locator by the square it lies in.
    auto *latitude = dialog.findChild<QLineEdit *>(QStringLiteral("latitude"));
    latitude->clear();
    QTest::keyClicks(latitude, QStringLiteral("-33.8688"));
    auto *longitude = dialog.findChild<QLineEdit *>(QStringLiteral("longitude"));
    longitude->clear();
    QTest::keyClicks(longitude, QStringLiteral("151.2093"));
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("locator"))->text(),
             QStringLiteral("QF56od"));
    s = dialog.station();
    // Once a position has been typed, the locator field only shows the square it lies in:
    // station() returns an empty locator and the typed position.
    QVERIFY(s.locator.isEmpty());
    QCOMPARE(s.position->latitude, -33.8688);
}

void TestForwarding::rejectedFramesInTheDialog()
{
    WindowFixture w;
    HttpTestServer http;
    // Every request now gets status 400 with that text as its body, so the frame is rejected and
    // not forwarded.
    http.answerAlways(400, {}, QByteArray("unknown satellite"));
    ui::ForwardCommand &forward = w.window->forwardCommand();
    QVERIFY(forward.applyStation(stationFor(http.url())));
    const QByteArray frame = QByteArray::fromHex("00a4a6988ea6e060");
    forward.takeFrame(
        {reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size())},
        1000);
    // Waits until the rejection is counted, since the upload runs asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(forward.forwarder().rejected(), 1, 5000);

    ui::ForwardingDialog dialog(forward.forwarder(), forward.outbox());
    auto *servers = dialog.findChild<QTableWidget *>(QStringLiteral("servers"));
    QCOMPARE(servers->rowCount(), 1);
    // Column 1 shows the server's last answer as the status code followed by its body; column 4
    // counts the single rejection.
    QCOMPARE(servers->item(0, 1)->text(), QStringLiteral("400 Answer: unknown satellite"));
    QCOMPARE(servers->item(0, 4)->text(), QStringLiteral("1"));
    auto *rejected = dialog.findChild<QTableWidget *>(QStringLiteral("rejected"));
    QCOMPARE(rejected->rowCount(), 1);
    QCOMPARE(rejected->item(0, 1)->text(), QStringLiteral("400 Answer: unknown satellite"));
    // The rejected table shows the frame without its leading 00 byte.
    QCOMPARE(rejected->item(0, 2)->text(), QStringLiteral("A4A6988EA6E060"));

    // Switching the server to 201 before the retry lets the resent frame be accepted.
    http.answerAlways(201);
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("retry")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(forward.forwarder().forwarded(), 1, 5000);
    QTRY_COMPARE(rejected->rowCount(), 0);
    // Exactly two requests arrive, the first attempt and the retry, so nothing was resent in
    // between.
    QCOMPARE(http.requests().size(), 2);
}

QTEST_MAIN(TestForwarding)
#include "tst_forwarding.moc"
