// SPDX-License-Identifier: GPL-3.0-or-later

#include "LiveTestSupport.h"
#include "PseudoTerminal.h"
#include "UiTestSupport.h"

#include "base/DisplayText.h"
#include "live/LiveReception.h"
#include "ui/FramesWindow.h"
#include "ui/LiveCommand.h"
#include "ui/Navigator.h"
#include "ui/ParameterChart.h"
#include "ui/PlotStack.h"
#include "ui/RecentBatches.h"
#include "ui/RecordView.h"
#include "ui/SerialConnectDialog.h"
#include "ui/StatusLine.h"
#include "ui/TrendChart.h"
#include "ui/TrendsWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/stat.h>

using namespace torven;
using namespace torven::testing;

namespace {

// Same wait as in the reception tests; each QTRY wait below returns as soon as its condition
// holds, so this only bounds a failing run.
constexpr int kPatienceMs = 60000;

// Answers "Connect to KISS Server…" from a script, noting what the window proposed.
class ScriptedConnectPrompt : public ui::ConnectPrompt
{
public:
    // Counts calls so a test can tell whether the window asked at all; the scripted answer goes
    // back as is, empty included.
    std::optional<ui::ConnectRequest> ask(QWidget *, const ui::ConnectRequest &proposed) override
    {
        ++calls;
        lastProposal = proposed;
        return answer;
    }

    std::optional<ui::ConnectRequest> answer;
    ui::ConnectRequest lastProposal;
    int calls = 0;
};

// Answers "Connect to Serial TNC…" from a script, noting what the window proposed.
class ScriptedSerialPrompt : public ui::SerialPrompt
{
public:
    // Unlike the server prompt it keeps no count: the serial test only needs the answer and what
    // was proposed.
    std::optional<ui::SerialRequest> ask(QWidget *, const ui::SerialRequest &proposed) override
    {
        lastProposal = proposed;
        return answer;
    }

    std::optional<ui::SerialRequest> answer;
    ui::SerialRequest lastProposal;
};

// A server the test drives byte by byte: what it sends, and when the connection ends.
class HandServer
{
public:
    // Port 0 lets the system choose a free port; `port()` reads the chosen one back for the window
    // to connect to.
    HandServer() { m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }

    // Can be called more than once: a client already accepted is kept, and only the first call
    // blocks, for up to kPatienceMs, on a new connection.
    bool waitForClient()
    {
        if (!m_client && !m_server.waitForNewConnection(kPatienceMs))
            return false;
        if (!m_client)
            m_client = m_server.nextPendingConnection();
        return m_client != nullptr;
    }
    // Call only after `waitForClient` returned true, since the client pointer is used unchecked;
    // the flush pushes the bytes out without waiting for the event loop.
    void send(const QByteArray &bytes)
    {
        m_client->write(bytes);
        m_client->flush();
    }
    // Dropping the pointer makes the next `waitForClient` wait for a new connection, such as a
    // reconnection by the window.
    void closeClient()
    {
        m_client->disconnectFromHost();
        m_client = nullptr;
    }
    // Ends listening without touching a connected client; closing both makes every later attempt
    // by the window refused.
    void stopListening() { m_server.close(); }

private:
    QTcpServer m_server;
    QTcpSocket *m_client = nullptr;
};

// The prompts are handed to the window's live command as unique_ptr; the raw pointers kept here
// stay valid only as long as the window lives, which is the fixture's own lifetime.
struct LiveWindow : WindowFixture
{
    LiveWindow()
    {
        auto scripted = std::make_unique<ScriptedConnectPrompt>();
        prompt = scripted.get();
        window->liveCommand().setPrompt(std::move(scripted));
        auto serial = std::make_unique<ScriptedSerialPrompt>();
        serialPrompt = serial.get();
        window->liveCommand().setSerialPrompt(std::move(serial));
    }

    // The answer is set before the menu action fires, because the command asks the prompt inside
    // `trigger`; the tests check `isRunning` right after this returns.
    void connectTo(quint16 port, const QString &recording)
    {
        prompt->answer = ui::ConnectRequest{QStringLiteral("127.0.0.1"), port, recording};
        named<QAction>("MnuConnectServer")->trigger();
    }
    QString status() const { return window->statusLine().text(); }
    // The counter shows "#current / total" for the navigator, as in "#4 / 15".
    QString counter() const { return named<QLineEdit>("Text2")->text(); }
    QScrollBar *navigator() const { return named<QScrollBar>("HScroll1"); }

    ScriptedConnectPrompt *prompt = nullptr;
    ScriptedSerialPrompt *serialPrompt = nullptr;
};

// Expected status while connected; both counts go through `displaytext::count`, as the window's
// own line does.
QString connectedText(quint16 port, qint64 frames, qint64 beacons)
{
    return QStringLiteral("connected to 127.0.0.1:%1 — %2 frames, %3 beacons")
        .arg(port)
        .arg(displaytext::count(frames), displaytext::count(beacons));
}

// The beacons are numbered from `first`, and the tests read that number back as parameter 1: after
// `beacons(11, 5)`, record 4 still shows "4". Each beacon comes with one other frame, so three
// beacons count as 6 frames.
QByteArray beacons(int first, int n)
{
    return beaconLog(n, static_cast<std::uint32_t>(first));
}

// n beacons, each after a time stamp ten seconds after the one before, from 12:00:00 plus `from`
// seconds.
QByteArray timedBeacons(int from, int n)
{
    // With `from` = 500 and i = 29: s = 790, giving hour 12 + 0, minute 790 / 60 % 60 = 13 and
    // second 790 % 60 = 10, so 12:13:10.
    QByteArray log;
    for (int i = 0; i < n; ++i) {
        const int s = from + i * 10;
        log += stampFrame(QStringLiteral("2019-02-13 %1:%2:%3")
                              .arg(12 + s / 3600, 2, 10, QChar('0'))
                              .arg(s / 60 % 60, 2, 10, QChar('0'))
                              .arg(s % 60, 2, 10, QChar('0'))
                              .toLatin1());
        log += beaconKiss(samplegen::BeaconFields{});
    }
    return log;
}

} // namespace

class TestLiveWindow : public QObject
{
    Q_OBJECT

private slots:
    // The look is applied once, before any window is built.
    void initTestCase() { applyLook(); }
    void receptionFillsTheWindow();
    void navigatorFollowsOnlyFromTheLastBeacon();
    void lostAndFailedConnectionsAreShown();
    void recordingFailureIsShownAndReceptionGoesOn();
    void recordingThatCannotBeOpened_data();
    void recordingThatCannotBeOpened();
    void recordingRemovedIsShownAndMadeAgain();
    void frameThatNeverEndsIsSkippedAndTold();
    void newerMessageOfAnotherCommandGetsItsWholeTime();
    void proposal();
    void trendsFollowsReception();
    void serialTncFillsTheWindowAndIsWaitedFor();
    void serialDialogGivesTheDevice_data();
    void serialDialogGivesTheDevice();
};

void TestLiveWindow::receptionFillsTheWindow()
{
    LiveWindow w;
    const SampleLog log(60);
    HandServer server;
    const QString recording = w.userDir.filePath(QStringLiteral("pass.kss"));
    w.connectTo(server.port(), recording);

    // Connecting puts the window into live mode before any byte arrives: opening a file and a
    // second connection are refused until Disconnect.
    QVERIFY(w.window->liveCommand().isRunning());
    QVERIFY(!w.named<QAction>("MenuFileOpen")->isEnabled());
    QVERIFY(!w.named<QAction>("MnuConnectServer")->isEnabled());
    QVERIFY(w.named<QAction>("MnuDisconnect")->isEnabled());
    QCOMPARE(w.window->session().currentLogPath, recording);
    // As after a log: parameter 3 on the chart.
    QCOMPARE(w.window->parameterChart().selectedParameter(), 3);

    QVERIFY(server.waitForClient());
    server.send(log.bytes);
    const int n = log.session->records.recordCount();
    // The counter keeps to the newest record while the navigator has not been moved.
    QTRY_COMPARE_WITH_TIMEOUT(w.counter(), QStringLiteral("#%1 / %1").arg(n), kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), connectedText(server.port(), log.frames.size(), n),
                              kPatienceMs);
    QCOMPARE(w.window->parameterChart().chart()->rowCount(), n);
    // The Frames window lists what arrived as the recording holds it: every frame, each beacon
    // after the time stamp of its arrival.
    QCOMPARE(w.window->framesWindow().list()->model()->rowCount(), log.frames.size() + n);
    QCOMPARE(w.window->recordView().valueBox(1)->text(),
             QString::number(log.session->records.value(n, 1)));

    // Exports work while connected, named after the recording.
    w.named<QAction>("WriteCSVFile")->trigger();
    // The CSV takes the recording's base name: pass.kss gives pass.csv, in the same folder.
    QVERIFY(QFileInfo::exists(w.userDir.filePath(QStringLiteral("pass.csv"))));

    w.named<QAction>("MnuDisconnect")->trigger();
    QVERIFY(!w.window->liveCommand().isRunning());
    // The status line names the recording, and Recent batches offers it at the top.
    QCOMPARE(
        w.status(),
        QStringLiteral("disconnected from 127.0.0.1:%1 — %2 frames, %3 beacons — recorded in %4")
            .arg(server.port())
            .arg(displaytext::count(log.frames.size()), displaytext::count(n), recording));
    QCOMPARE(w.window->recentBatches().batches().value(0), QStringList{recording});
    QCOMPARE(w.window->menu().recent->actions().value(0)->text(), "&1 " + recording);
    QVERIFY(w.named<QAction>("MenuFileOpen")->isEnabled());
    QVERIFY(w.named<QAction>("MnuConnectServer")->isEnabled());
    QVERIFY(!w.named<QAction>("MnuDisconnect")->isEnabled());

    // Opened later, the recording gives the same records, reception times included.
    w.open({recording});
    QCOMPARE(w.counter(), QStringLiteral("#%1 / %1").arg(n));
    LogSession reread;
    QVERIFY(KissLogReader(reread).readFile(recording).ok());
    QCOMPARE(csvOf(w.window->session()), csvOf(reread));
    QCOMPARE(w.window->session().records.recordCount(), n);
}

void TestLiveWindow::navigatorFollowsOnlyFromTheLastBeacon()
{
    LiveWindow w;
    // Records of an earlier batch: connecting starts the count afresh.
    const QString earlier = w.userDir.filePath(QStringLiteral("earlier.kss"));
    QVERIFY(writeFile(earlier, beaconLog(30)));
    w.open({earlier});
    // Moving within the earlier batch must not carry into the live count: after connecting, the
    // ten new beacons show as "#10 / 10".
    w.window->navigator().moveTo(12);

    HandServer server;
    w.connectTo(server.port(), w.userDir.filePath(QStringLiteral("live.kss")));
    QVERIFY(server.waitForClient());
    server.send(beacons(1, 10));
    QTRY_COMPARE_WITH_TIMEOUT(w.counter(), QStringLiteral("#10 / 10"), kPatienceMs);

    // Moved back by the user: it stays while beacons come in.
    w.window->navigator().moveTo(4);
    server.send(beacons(11, 5));
    QTRY_COMPARE_WITH_TIMEOUT(w.window->navigator().maximum(), 15, kPatienceMs);
    QCOMPARE(w.counter(), QStringLiteral("#4 / 15"));
    QCOMPARE(w.window->recordView().valueBox(1)->text(), QStringLiteral("4"));

    // Back on the last one: it moves on with the newest.
    w.window->navigator().moveTo(15);
    server.send(beacons(16, 3));
    QTRY_COMPARE_WITH_TIMEOUT(w.counter(), QStringLiteral("#18 / 18"), kPatienceMs);
    QCOMPARE(w.window->recordView().valueBox(1)->text(), QStringLiteral("18"));
    w.named<QAction>("MnuDisconnect")->trigger();
}

void TestLiveWindow::lostAndFailedConnectionsAreShown()
{
    LiveWindow w;
    HandServer server;
    const quint16 port = server.port();
    w.connectTo(port, w.userDir.filePath(QStringLiteral("live.kss")));
    QVERIFY(server.waitForClient());
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), connectedText(port, 0, 0), kPatienceMs);

    // Listening stops first, so every reconnection is refused; that gives the "could not connect"
    // lines that follow the "connection lost" one.
    server.stopListening();
    server.closeClient();
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("connection lost, retrying in 1 s"),
                              kPatienceMs);
    // While it waits for the next attempt the line says so, counting the seconds down.
    QTRY_COMPARE_WITH_TIMEOUT(
        w.status(), QStringLiteral("could not connect: Connection refused — retrying in 2 s"),
        kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        w.status(), QStringLiteral("could not connect: Connection refused — retrying in 1 s"),
        kPatienceMs);
    QVERIFY(w.window->liveCommand().isRunning());
    QCOMPARE(w.window->liveCommand().reception().retryInSeconds(), 2);

    w.named<QAction>("MnuDisconnect")->trigger();
    // Even with nothing received, the disconnected line names the recording file.
    QCOMPARE(w.status(),
             QStringLiteral("disconnected from 127.0.0.1:%1 — 0 frames, 0 beacons — recorded in %2")
                 .arg(port)
                 .arg(w.userDir.filePath(QStringLiteral("live.kss"))));
}

void TestLiveWindow::recordingFailureIsShownAndReceptionGoesOn()
{
    // A file system that is full: the first write fails for want of space.
    LiveWindow w;
    const FullFileSystem full(w.userDir.path());
    if (!full.mounted())
        QSKIP("mounting a small file system needs root");
    HandServer server;
    w.connectTo(server.port(), full.filePath(QStringLiteral("live.kss")));
    QVERIFY(server.waitForClient());
    server.send(beacons(1, 3));
    // Three beacons give 6 frames; the recording failure is added after the counts instead of
    // replacing them.
    QTRY_COMPARE_WITH_TIMEOUT(w.status(),
                              connectedText(server.port(), 6, 3) +
                                  QStringLiteral(" — recording stopped: No space left on device"),
                              kPatienceMs);
    server.send(beacons(4, 2));
    QTRY_COMPARE_WITH_TIMEOUT(w.counter(), QStringLiteral("#5 / 5"), kPatienceMs);
    // The note stays on the line as the counts grow to five beacons.
    QVERIFY(w.status().endsWith(
        QStringLiteral("5 beacons — recording stopped: No space left on device")));
    w.named<QAction>("MnuDisconnect")->trigger();
}

void TestLiveWindow::recordingThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    // An empty target stands for the user folder itself; absolute paths are used as given, other
    // names are taken inside the user folder.
    QTest::newRow("a folder") << ""
                              << "it is a folder";
    QTest::newRow("a device") << "/dev/full"
                              << "not a regular file";
    // Nothing reads the FIFO: an open that waited for a reader would freeze the window.
    QTest::newRow("a FIFO") << "fifo"
                            << "not a regular file";
    QTest::newRow("a CSV") << "earlier.csv"
                           << "it is not a KISS log";
}

void TestLiveWindow::recordingThatCannotBeOpened()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);

    LiveWindow w;
    const QString earlier = w.userDir.filePath(QStringLiteral("earlier.kss"));
    QVERIFY(writeFile(earlier, beaconLog(3)));
    QVERIFY(writeFile(w.userDir.filePath(QStringLiteral("earlier.csv")), "time;OBC Mode;\r\n"));
    // The FIFO is made before the window opens anything, so the "a FIFO" row finds it in place.
    QVERIFY(::mkfifo(QFile::encodeName(w.userDir.filePath(QStringLiteral("fifo"))).constData(),
                     0600) == 0);
    w.open({earlier});

    const QString path = target.isEmpty()               ? w.userDir.path()
                         : QDir::isAbsolutePath(target) ? target
                                                        : w.userDir.filePath(target);
    // Port 1 is never reached: the recording is refused before anything starts, which is why no
    // server is set up here.
    w.connectTo(1, path);
    // The path in the message is written with native separators, as given to the user.
    QCOMPARE(w.status(), QStringLiteral("%1 could not be opened for recording: %2")
                             .arg(QDir::toNativeSeparators(path), reason));
    // Nothing started, nothing reset.
    QVERIFY(!w.window->liveCommand().isRunning());
    QVERIFY(w.named<QAction>("MnuConnectServer")->isEnabled());
    QCOMPARE(w.window->session().records.recordCount(), 3);
    QCOMPARE(w.window->session().currentLogPath, earlier);
}

void TestLiveWindow::recordingRemovedIsShownAndMadeAgain()
{
    LiveWindow w;
    HandServer server;
    const QString recording = w.userDir.filePath(QStringLiteral("live.kss"));
    w.connectTo(server.port(), recording);
    QVERIFY(server.waitForClient());
    server.send(beacons(1, 3));
    QTRY_COMPARE_WITH_TIMEOUT(w.counter(), QStringLiteral("#3 / 3"), kPatienceMs);

    // Removing the file while connected must be noticed without any new data arriving; the wait is
    // on the status line alone.
    QVERIFY(QFile::remove(recording));
    QTRY_COMPARE_WITH_TIMEOUT(
        w.status(),
        QDir::toNativeSeparators(recording) +
            QStringLiteral(" was removed or moved away: recording into a new file of that name"),
        kPatienceMs);
    server.send(beacons(4, 2));
    QTRY_COMPARE_WITH_TIMEOUT(w.counter(), QStringLiteral("#5 / 5"), kPatienceMs);
    w.named<QAction>("MnuDisconnect")->trigger();

    // The new file holds the two beacons received after the removal.
    LogSession reread;
    QVERIFY(KissLogReader(reread).readFile(recording).ok());
    // Only the two beacons sent after the removal are in the file: the three before it went with
    // the removed one.
    QCOMPARE(reread.records.recordCount(), 2);
}

void TestLiveWindow::frameThatNeverEndsIsSkippedAndTold()
{
    // Between beacons a sender opens a frame and floods it without ever closing it: the window
    // holds none of it, says so at once, and keeps the beacons before and after.
    LiveWindow w;
    HandServer server;
    const QString recording = w.userDir.filePath(QStringLiteral("live.kss"));
    w.connectTo(server.port(), recording);
    QVERIFY(server.waitForClient());
    server.send(beacons(1, 2));
    QTRY_COMPARE_WITH_TIMEOUT(w.counter(), QStringLiteral("#2 / 2"), kPatienceMs);
    // 0xC0 is the KISS frame delimiter, so it opens a frame that the 1 << 20 bytes of 'A' never
    // close; 1 << 20 = 1,048,576, the count the status line reports.
    server.send(QByteArray("\xC0") + QByteArray(1 << 20, 'A'));
    QTRY_COMPARE_WITH_TIMEOUT(
        w.status(),
        connectedText(server.port(), 4, 2) +
            QStringLiteral(" — 1,048,576 bytes outside frames skipped (frames over 64 KiB)"),
        kPatienceMs);
    server.send(beacons(3, 3));
    QTRY_COMPARE_WITH_TIMEOUT(w.counter(), QStringLiteral("#5 / 5"), kPatienceMs);
    w.named<QAction>("MnuDisconnect")->trigger();
    QCOMPARE(w.window->session().records.recordCount(), 5);
    // The flood alone is a megabyte; five beacons with their stamps stay far below 4096 bytes.
    QVERIFY(readAll(recording).size() < 4096); // the flood is not recorded either
}

void TestLiveWindow::newerMessageOfAnotherCommandGetsItsWholeTime()
{
    // Another command's message stays 5 s before the counts come back while frames arrive; a
    // second message 3 s after the first gets its own 5 s.
    LiveWindow w;
    HandServer server;
    w.connectTo(server.port(), w.userDir.filePath(QStringLiteral("rec.kss")));
    QVERIFY(server.waitForClient());
    server.send(beacons(1, 1));
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), connectedText(server.port(), 2, 1), kPatienceMs);
    int next = 2;
    // Keeps frames arriving, one beacon every 100 ms with the next number, so the status line has
    // counts to bring back while a message is shown.
    const auto sendFor = [&](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (!clock.hasExpired(ms)) {
            server.send(beacons(next++, 1));
            QTest::qWait(100);
        }
    };
    w.window->statusLine().show(QStringLiteral("first message"));
    sendFor(3000);
    // At about 3 s the first message is still within its 5 s.
    QCOMPARE(w.status(), QStringLiteral("first message"));
    w.window->statusLine().show(QStringLiteral("second message"));
    sendFor(3000);
    // At about 6 s the first message's 5 s have passed, but the second, shown at 3 s, still holds
    // the line.
    QCOMPARE(w.status(), QStringLiteral("second message"));
    sendFor(3000); // 6 s after the second message: the counts are back
    QVERIFY2(w.status().startsWith(QStringLiteral("connected to ")), qPrintable(w.status()));
    w.named<QAction>("MnuDisconnect")->trigger();
}

void TestLiveWindow::proposal()
{
    LiveWindow w;
    // Fixed instant in UTC; the proposed name is its UTC time as `yyyyMMdd-HHmmss` with the `.kss`
    // suffix.
    const QDateTime at(QDate(2024, 3, 9), QTime(22, 5, 7), Qt::UTC);
    // The first time: the usual local server, a recording in the home folder.
    ui::ConnectRequest first = w.window->liveCommand().proposal(at);
    QCOMPARE(first.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(first.port, quint16(8001));
    QCOMPARE(first.recordingPath, QDir::home().filePath(QStringLiteral("20240309-220507.kss")));

    // After a batch and a connection: that server, and the batch's folder.
    QTemporaryDir logs;
    const QString log = logs.filePath(QStringLiteral("pass.kss"));
    QVERIFY(writeFile(log, beaconLog(1)));
    w.open({log});
    HandServer server;
    w.connectTo(server.port(), w.userDir.filePath(QStringLiteral("live.kss")));
    w.named<QAction>("MnuDisconnect")->trigger();
    // The folder proposed is that of the opened batch, not that of the recording just made in the
    // user folder, while the server is the one last connected to.
    const ui::ConnectRequest next =
        w.window->liveCommand().proposal(QDateTime(QDate(2024, 3, 10), QTime(1, 2, 3), Qt::UTC));
    QCOMPARE(next.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(next.port, server.port());
    QCOMPARE(next.recordingPath, logs.filePath(QStringLiteral("20240310-010203.kss")));
    // The time is UTC whatever the zone of the date given.
    QCOMPARE(ui::LiveCommand::recordingName(at.toTimeZone(QTimeZone(3600 * 5))),
             QStringLiteral("20240309-220507.kss"));
}

void TestLiveWindow::trendsFollowsReception()
{
    LiveWindow w;
    w.named<QAction>("MnuTrends")->trigger();
    ui::TrendsWindow *trends = w.window->trendsWindow();
    trends->show();
    trends->setFollowMinutes(5);
    trends->followBox()->setChecked(true);
    HandServer server;
    w.connectTo(server.port(), w.userDir.filePath(QStringLiteral("pass.kss")));
    QVERIFY(server.waitForClient());

    // Beacons received are stamped with their arrival: the newest five minutes stay in view.
    auto newestInView = [&] {
        const TimeIndex &index = trends->timeIndex();
        const QCPRange view = trends->plots()->view();
        return index.size() > 0 && view.contains(index.timeAt(index.size() - 1)) &&
               view.lower > index.timeAt(index.size() - 1) - 301;
    };
    // Stamps 0 to 490 s after 12:00; the second batch goes on from 500 s, ten seconds apart as
    // before, up to 790 s.
    server.send(timedBeacons(0, 50));
    QTRY_COMPARE_WITH_TIMEOUT(trends->timeIndex().size(), 50, kPatienceMs);
    QVERIFY(newestInView());
    server.send(timedBeacons(500, 30));
    QTRY_COMPARE_WITH_TIMEOUT(trends->timeIndex().size(), 80, kPatienceMs);
    QVERIFY(newestInView());
    // Following is still checked after the view has been moved by reception, not by the user.
    QVERIFY(trends->followBox()->isChecked());
    w.named<QAction>("MnuDisconnect")->trigger();
}

void TestLiveWindow::serialTncFillsTheWindowAndIsWaitedFor()
{
    LiveWindow w;
    // With no earlier serial connection, 9600 baud is proposed.
    QCOMPARE(w.window->liveCommand().serialProposal(QDateTime::currentDateTimeUtc()).baud, 9600);
    const QString device = w.userDir.filePath(QStringLiteral("ttyUSB0"));
    auto tnc = std::make_unique<PseudoTerminal>();
    QVERIFY(tnc->isOpen());
    // The device is a link to the pseudo-terminal, so it can later point to a new one under the
    // same name.
    QVERIFY(pointLink(device, tnc->slaveName()));
    const QString recording = w.userDir.filePath(QStringLiteral("serial.kss"));
    w.serialPrompt->answer = ui::SerialRequest{device, 19200, recording};
    w.named<QAction>("MnuConnectSerial")->trigger();
    QVERIFY(w.window->liveCommand().isRunning());
    QVERIFY(!w.named<QAction>("MnuConnectSerial")->isEnabled());
    QVERIFY(!w.named<QAction>("MnuConnectServer")->isEnabled());
    QCOMPARE(w.window->session().currentLogPath, recording);

    QVERIFY(tnc->write(beacons(1, 3)));
    QTRY_COMPARE_WITH_TIMEOUT(w.counter(), QStringLiteral("#3 / 3"), kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        w.status(),
        QStringLiteral("receiving from serial port %1 at 19200 baud — 6 frames, 3 beacons")
            .arg(device),
        kPatienceMs);

    // Unplugged: told, and taken up again when it is back.
    tnc->close();
    QTRY_COMPARE_WITH_TIMEOUT(
        w.status(),
        QStringLiteral("serial port %1 lost, waiting for it — 6 frames, 3 beacons").arg(device),
        kPatienceMs);
    tnc = std::make_unique<PseudoTerminal>();
    // The same link now points to a new pseudo-terminal; reception must take it up without any
    // action in the window.
    QVERIFY(pointLink(device, tnc->slaveName()));
    QTRY_VERIFY_WITH_TIMEOUT(w.status().startsWith(QStringLiteral("receiving from")), kPatienceMs);
    QVERIFY(tnc->write(beacons(4, 2)));
    QTRY_COMPARE_WITH_TIMEOUT(w.counter(), QStringLiteral("#5 / 5"), kPatienceMs);

    w.named<QAction>("MnuDisconnect")->trigger();
    QVERIFY(w.named<QAction>("MnuConnectSerial")->isEnabled());
    // The recording holds what the window shows.
    LogSession reread;
    QVERIFY(KissLogReader(reread).readFile(recording).ok());
    QCOMPARE(reread.records.recordCount(), 5);
    // The recording spans both pseudo-terminals: five records, with the same CSV as the window.
    QCOMPARE(csvOf(reread), csvOf(w.window->session()));
    // The next time, the same TNC is proposed.
    const ui::SerialRequest next =
        w.window->liveCommand().serialProposal(QDateTime::currentDateTimeUtc());
    QCOMPARE(next.device, device);
    QCOMPARE(next.baud, 19200);
}

void TestLiveWindow::serialDialogGivesTheDevice_data()
{
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("typed"); // empty: left as proposed
    QTest::addColumn<QString>("device");

    // A listed port is shown with its description but must come back as the bare path.
    QTest::newRow("a listed port, shown with its description") << "/dev/ttyUSB0"
                                                               << ""
                                                               << "/dev/ttyUSB0";
    QTest::newRow("a device the system does not list") << "/dev/pts/7"
                                                       << ""
                                                       << "/dev/pts/7";
    // Typed text replaces the proposal and is trimmed: " /tmp/tnc " gives /tmp/tnc.
    QTest::newRow("typed over a listed port") << "/dev/ttyUSB0"
                                              << " /tmp/tnc "
                                              << "/tmp/tnc";
}

void TestLiveWindow::serialDialogGivesTheDevice()
{
    QFETCH(QString, proposed);
    QFETCH(QString, typed);
    QFETCH(QString, device);

    const QList<ui::SerialPortChoice> ports{
        {QStringLiteral("/dev/ttyACM0"), QString()},
        {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("USB-Serial Controller")}};
    ui::SerialConnectDialog dialog({proposed, 4800, QStringLiteral("/tmp/live.kss")}, ports);
    auto *box = dialog.findChild<QComboBox *>(QStringLiteral("device"));
    QVERIFY(box);
    // Only the given ports are listed; a proposed device outside the list does not add an item.
    QCOMPARE(box->count(), 2);
    // A port with a description is shown as path, dash, description; /dev/ttyACM0 has none.
    QCOMPARE(box->itemText(1), QStringLiteral("/dev/ttyUSB0 — USB-Serial Controller"));
    if (!typed.isEmpty())
        box->setEditText(typed);
    const ui::SerialRequest request = dialog.request();
    QCOMPARE(request.device, device);
    // Baud and recording path come back as proposed, whatever is done to the device box.
    QCOMPARE(request.baud, 4800);
    QCOMPARE(request.recordingPath, QStringLiteral("/tmp/live.kss"));
}

QTEST_MAIN(TestLiveWindow)
#include "tst_livewindow.moc"
