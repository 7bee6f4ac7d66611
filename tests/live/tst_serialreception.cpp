// SPDX-License-Identifier: GPL-3.0-or-later

#include "LiveTestSupport.h"
#include "PseudoTerminal.h"

#include "intake/KissEncoder.h"
#include "live/LiveReception.h"
#include "live/LiveStatus.h"
#include "live/SerialDevice.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

// This is an upper bound for the QTRY waits. A passing check returns as soon as its condition
// holds, so the size only matters when something is stuck.
constexpr int kPatienceMs = 60000; // generous: the tests share a loaded machine

// Encodes one frame with appendKissFrame into a new array. This lets a test build a stream frame
// by frame, or cut a single encoded frame short.
QByteArray kissFrame(const QByteArray &frame)
{
    QByteArray out;
    appendKissFrame(out, std::span(reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                   static_cast<std::size_t>(frame.size())));
    return out;
}

} // namespace

// Drives LiveReception over a pseudo-terminal standing in for a TNC. It covers reception by the
// terminal's own name or a link to it, losing and finding the device again, a device missing at
// start, and parsing of device texts.
class TestSerialReception : public QObject
{
    Q_OBJECT

private slots:
    void framesArriveAsFromAServer_data();
    void framesArriveAsFromAServer();
    void deviceGoesAwayAndComesBack_data();
    void deviceGoesAwayAndComesBack();
    void deviceMissingAtStart_data();
    void deviceMissingAtStart();
    void deviceTexts_data();
    void deviceTexts();
};

// The rows open the terminal by its own name at one speed, and through a symbolic link at another.
void TestSerialReception::framesArriveAsFromAServer_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<qint32>("baud");
    QTest::newRow("the terminal's own name, 9600 baud") << false << 9600;
    QTest::newRow("a link to it, 115200 baud") << true << 115200;
}

// A sample log is written into the terminal. Reception must yield the same frames and records as
// the log, with the status text before and after. Its recording must read back as the same
// session, the same CSV included.
void TestSerialReception::framesArriveAsFromAServer()
{
    QFETCH(bool, throughLink);
    QFETCH(qint32, baud);

    PseudoTerminal tnc;
    QVERIFY(tnc.isOpen());
    QTemporaryDir dir;
    QString device = tnc.slaveName();
    if (throughLink) {
        device = dir.filePath(QStringLiteral("tnc"));
        QVERIFY(pointLink(device, tnc.slaveName()));
    }
    const SampleLog log(60);
    const QString recordingPath = dir.filePath(QStringLiteral("live.kss"));
    LogSession live;
    LiveReception reception(live);
    QString reason;
    // The recording is set before the port is opened, so the file can be compared with the whole
    // live session afterwards.
    QVERIFY2(reception.record(recordingPath, &reason), qPrintable(reason));
    // The false argument turns off retrying, as in deviceMissingAtStart. The device exists here,
    // so it does not come into play.
    reception.startSerial(SerialDevice{device, baud}, false);
    // This is checked without waiting: startSerial has already opened the port by the time it
    // returns.
    QCOMPARE(reception.state(), LiveReception::State::Connected);
    QCOMPARE(liveStatusText(reception),
             QStringLiteral("receiving from serial port %1 at %2 baud — 0 frames, 0 beacons")
                 .arg(device)
                 .arg(baud));

    QVERIFY(tnc.write(log.bytes));
    // Frames arrive through the event loop. The count is polled until it reaches the log's frame
    // count.
    QTRY_COMPARE_WITH_TIMEOUT(reception.feed().framesReceived(), log.frames.size(), kPatienceMs);
    reception.stop();
    QCOMPARE(liveStatusText(reception),
             QStringLiteral("disconnected from serial port %1 — %2 frames, %3 beacons")
                 .arg(device)
                 .arg(log.frames.size())
                 .arg(log.session->records.recordCount()));

    // As from a server: the log's frames, an arrival stamp before each beacon, and the
    // recording read back is the session again.
    QCOMPARE(sessionFrames(live, false), log.frames);
    QCOMPARE(live.records.recordCount(), log.session->records.recordCount());
    const QList<QByteArray> all = sessionFrames(live);
    for (qsizetype i = 0; i < all.size(); ++i) {
        // A frame of 59 bytes must come right after an arrival stamp. The i > 0 test keeps the
        // look back inside the list.
        if (all[i].size() == 59)
            QVERIFY2(i > 0 && isArrivalStamp(all[i - 1]), qPrintable(QString::number(i)));
    }
    LogSession reread;
    // The recording is parsed from disk into a new session. Its frames and its CSV must match the
    // live session, arrival stamps included.
    QVERIFY(KissLogReader(reread).readFile(recordingPath).ok());
    QCOMPARE(sessionFrames(reread), sessionFrames(live));
    QCOMPARE(csvOf(reread), csvOf(live));
}

// The device can go away because the terminal closed, because the link naming it was removed, or
// both.
void TestSerialReception::deviceGoesAwayAndComesBack_data()
{
    QTest::addColumn<bool>("closeTerminal");
    QTest::addColumn<bool>("removeLink");
    QTest::newRow("unplugged: the terminal closed") << true << false;
    QTest::newRow("its name gone: the link removed") << false << true;
    QTest::newRow("both") << true << true;
}

// The first half of the log arrives, then a cut frame, then the device goes away. Reception must
// wait quietly, reconnect when a new terminal appears under the same name, and end with exactly
// the log's frames.
void TestSerialReception::deviceGoesAwayAndComesBack()
{
    QFETCH(bool, closeTerminal);
    QFETCH(bool, removeLink);

    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyUSB0"));
    // The terminals are held by unique_ptr so the first can be closed here while a second is made
    // later.
    auto tnc = std::make_unique<PseudoTerminal>();
    QVERIFY(tnc->isOpen());
    QVERIFY(pointLink(device, tnc->slaveName()));

    const SampleLog log(40);
    const qsizetype half = log.frames.size() / 2;
    QByteArray first, second;
    for (qsizetype i = 0; i < log.frames.size(); ++i)
        (i < half ? first : second) += kissFrame(log.frames[i]);

    LogSession live;
    LiveReception reception(live);
    // Every stateChanged emission is counted, so the quiet wait below can be checked.
    QSignalSpy states(&reception, &LiveReception::stateChanged);
    reception.startSerial(SerialDevice{device, 9600}, false);
    QVERIFY(tnc->write(first));
    QTRY_COMPARE_WITH_TIMEOUT(reception.feed().framesReceived(), half, kPatienceMs);

    // Half a frame, then the device goes: the cut frame is no frame.
    QVERIFY(tnc->write(kissFrame(log.frames[half]).left(20)));
    // This gives the half frame time to be read before the device is taken away.
    QTest::qWait(50);
    if (closeTerminal)
        tnc->close();
    if (removeLink)
        QVERIFY(QFile::remove(device));
    QTRY_COMPARE_WITH_TIMEOUT(reception.state(), LiveReception::State::Waiting, kPatienceMs);
    QCOMPARE(reception.problem(), LiveReception::Problem::ConnectionLost);
    QVERIFY2(liveStatusText(reception).startsWith(
                 QStringLiteral("serial port %1 lost, waiting for it").arg(device)),
             qPrintable(liveStatusText(reception)));

    // Looked for each second without a word while it stays away.
    const qsizetype told = states.size();
    // The wait spans more than two of the once-a-second looks. Any look that changed the state
    // would show up in the spy.
    QTest::qWait(2500);
    QCOMPARE(states.size(), told);
    QCOMPARE(reception.state(), LiveReception::State::Waiting);

    // Plugged in again: a new terminal behind the same name.
    auto again = std::make_unique<PseudoTerminal>();
    QVERIFY(again->isOpen());
    QVERIFY(pointLink(device, again->slaveName()));
    QTRY_COMPARE_WITH_TIMEOUT(reception.state(), LiveReception::State::Connected, kPatienceMs);
    QVERIFY(again->write(second));
    // The target is the log's own frame count. The cut frame from the first terminal must not have
    // been counted as a frame.
    QTRY_COMPARE_WITH_TIMEOUT(reception.feed().framesReceived(), log.frames.size(), kPatienceMs);
    reception.stop();
    // The frames match the log exactly, so nothing of the cut frame was kept.
    QCOMPARE(sessionFrames(live, false), log.frames);
    QCOMPARE(live.records.recordCount(), log.session->records.recordCount());
}

void TestSerialReception::deviceMissingAtStart_data()
{
    QTest::addColumn<bool>("retry");
    QTest::newRow("without retry: ends") << false;
    QTest::newRow("with retry: waited for") << true;
}

// The device name is never created before startSerial. The first open fails either way. The retry
// flag alone decides whether reception stops or waits.
void TestSerialReception::deviceMissingAtStart()
{
    QFETCH(bool, retry);

    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyUSB0"));
    LogSession live;
    LiveReception reception(live);
    reception.startSerial(SerialDevice{device, 9600}, retry);
    // The problem is set as startSerial returns, with or without retry.
    QCOMPARE(reception.problem(), LiveReception::Problem::ConnectFailed);
    if (!retry) {
        QCOMPARE(reception.state(), LiveReception::State::Stopped);
        QCOMPARE(
            liveStatusText(reception),
            QStringLiteral("could not open serial port %1: No such file or directory").arg(device));
        return;
    }
    QCOMPARE(reception.state(), LiveReception::State::Waiting);
    QCOMPARE(
        liveStatusText(reception),
        QStringLiteral("could not open serial port %1: No such file or directory; waiting for it")
            .arg(device));
    // The terminal appears only after reception is already waiting. The link gives it the name
    // being looked for.
    PseudoTerminal tnc;
    QVERIFY(pointLink(device, tnc.slaveName()));
    QTRY_COMPARE_WITH_TIMEOUT(reception.state(), LiveReception::State::Connected, kPatienceMs);
    // Connecting clears the earlier ConnectFailed.
    QCOMPARE(reception.problem(), LiveReception::Problem::None);
}

// An empty "path" means parseSerialDevice must refuse the text. The rows show that the text after
// the last colon is the speed, and that a name alone gets 9600. The speed must be one of the known
// TNC rates from 1200 to 115200.
void TestSerialReception::deviceTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path"); // empty: refused
    QTest::addColumn<qint32>("baud");

    QTest::newRow("device alone: 9600") << "/dev/ttyUSB0"
                                        << "/dev/ttyUSB0" << 9600;
    QTest::newRow("lowest speed") << "/dev/ttyS0:1200"
                                  << "/dev/ttyS0" << 1200;
    QTest::newRow("highest speed") << "/dev/ttyACM0:115200"
                                   << "/dev/ttyACM0" << 115200;
    // Only the last colon splits off a speed, so colons earlier in the name stay part of the path.
    QTest::newRow("a colon in the name") << "/dev/serial/by-path/pci-0:1.2:57600"
                                         << "/dev/serial/by-path/pci-0:1.2" << 57600;
    QTest::newRow("no speed after the colon") << "/dev/ttyUSB0:"
                                              << "" << 0;
    QTest::newRow("a speed no TNC has") << "/dev/ttyUSB0:9601"
                                        << "" << 0;
    QTest::newRow("too fast") << "/dev/ttyUSB0:230400"
                              << "" << 0;
    QTest::newRow("too slow") << "/dev/ttyUSB0:300"
                              << "" << 0;
    QTest::newRow("a speed alone") << ":9600"
                                   << "" << 0;
    QTest::newRow("nothing") << ""
                             << "" << 0;
}

void TestSerialReception::deviceTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, path);
    QFETCH(qint32, baud);

    // A refusal is an empty optional, not a device with empty fields.
    const std::optional<SerialDevice> device = parseSerialDevice(text);
    if (path.isEmpty()) {
        QVERIFY(!device);
        return;
    }
    QVERIFY(device);
    QCOMPARE(device->path, path);
    QCOMPARE(device->baud, baud);
}

QTEST_GUILESS_MAIN(TestSerialReception)
#include "tst_serialreception.moc"
