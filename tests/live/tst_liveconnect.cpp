// SPDX-License-Identifier: GPL-3.0-or-later

// torven1-decode --connect against a KISS TCP server in this process: the lines it streams are
// what the same command gives on the recording it made, they leave as the frames arrive, and it
// stops cleanly on TERM, when the server closes, or after a recording that failed. Whatever ends
// it (a signal, an output whose reader went away or stopped reading) the recording holds every
// frame received.

#include "LiveTestSupport.h"

#include "CliProcess.h"
#include "KissFrameServer.h"
#include "OutputPipe.h"
#include "TestFiles.h"

#include <csignal>
#include <functional>

#include <sys/resource.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace torven;
using namespace torven::testing;

namespace {

// Upper bound of 60 s for every wait below on the decoder, its output, a connection or a trace;
// each QTRY_ check and each wait gives up and fails once it passes, and the waits are only that
// long so a loaded machine still passes.
constexpr int kPatienceMs = 60000;

// A run of the decoder that the test's event loop keeps serving while it goes on.
struct LiveDecoder
{
    // Under strace when `trace` names a file for its calls.
    explicit LiveDecoder(const QStringList &arguments, qint64 fileSizeLimit = 0,
                         const QString &trace = {})
    {
        // Set before start so the child starts with this environment.
        process.setProcessEnvironment(programEnvironment());
        // Only a positive limit is applied to the child, through limitFileSize, before it starts;
        // the default 0 leaves the decoder with the file-size limit it inherits.
        if (fileSizeLimit > 0)
            limitFileSize(process, fileSizeLimit);
        const QString decoder = programPath(QStringLiteral("torven1-decode"));
        // An empty `trace` starts the decoder directly; otherwise straceProgram() is the program
        // started, and tracedArguments builds its command line around the decoder and the
        // decoder's own arguments.
        if (trace.isEmpty())
            process.start(decoder, arguments);
        else
            process.start(straceProgram(), tracedArguments(trace, decoder, arguments));
    }
    // `inChild` runs in the child before the decoder starts (async-signal-safe calls only).
    LiveDecoder(const QStringList &arguments, const std::function<void()> &inChild)
    {
        process.setProcessEnvironment(programEnvironment());
        // The modifier runs in the forked child before exec, so whatever it sets up (a pipe as
        // standard output, a resource limit) is in place before the decoder runs its first
        // instruction; it must be set before start.
        process.setChildProcessModifier(inChild);
        process.start(programPath(QStringLiteral("torven1-decode")), arguments);
    }

    // Serves the test's event loop (its server) until the decoder has ended.
    bool waitForEnd(int patienceMs = kPatienceMs)
    {
        // Polls with qWait instead of blocking in waitForFinished so the test's event loop keeps
        // running: a server living in this process can go on accepting and sending while the
        // decoder runs, and a blocking wait would stall it.
        const QDeadlineTimer deadline(patienceMs);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(20);
        // Drains both channels once the wait ends, so `out` and `err` also hold what arrived after
        // the last takeOut or takeErr.
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        // False when the deadline passed with the decoder still running; the process is left
        // running then, and the caller's check fails.
        return process.state() == QProcess::NotRunning;
    }
    // Appends what has arrived and returns the whole output so far, so a QTRY_ check calling it
    // again and again sees a growing total rather than the latest chunk.
    QByteArray takeOut()
    {
        out += process.readAllStandardOutput();
        return out;
    }
    // Same accumulation as takeOut, for standard error.
    QByteArray takeErr()
    {
        err += process.readAllStandardError();
        return err;
    }
    // A crash exit gives -1, so a decoder ended by a signal never compares equal to the exit codes
    // 0, 1 or 2 the tests expect.
    int exitCode() const
    {
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // The signal that ended the decoder, 0 when it ended by itself.
    int endedBySignal() const
    {
        // For a crash exit on Unix, QProcess reports the terminating signal's number as the exit
        // code; the tests compare it against SIGTERM or SIGINT.
        return process.exitStatus() == QProcess::CrashExit ? process.exitCode() : 0;
    }

    // Public so the tests can terminate the decoder, read its state or take its pid directly.
    QProcess process;
    // Everything read from standard output so far; only takeOut and waitForEnd append to it.
    QByteArray out;
    QByteArray err;
};

QString server(quint16 port)
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// Decodes the recording offline with --frames and counts occurrences of "59 | " in the output,
// each taken by these tests as one beacon.
qsizetype beaconsIn(const QString &recording)
{
    return runDecoder({QStringLiteral("--frames"), recording}).out.count("59 | ");
}

} // namespace

// QtTest runs the private slots in declaration order; each _data slot supplies the rows of the
// slot with the same name without that suffix.
class TestLiveConnect : public QObject
{
    Q_OBJECT

private slots:
    void streamEqualsTheRecordingRead_data();
    void streamEqualsTheRecordingRead();
    void linesLeaveAsFramesArrive();
    void retryConnectsAgain();
    void noServer();
    void recordingUnderAFileSizeLimit();
    void refusedRecordings_data();
    void refusedRecordings();
    void recordingRemovedDuringReception();
    void recordingIsSyncedAsItGoes();
    void outputReaderGoesAway_data();
    void outputReaderGoesAway();
    void signalEndsAWaitForTheOutput_data();
    void signalEndsAWaitForTheOutput();
    void endlessFrameUnderAMemoryLimit();
    void badArguments_data();
    void badArguments();
};

void TestLiveConnect::streamEqualsTheRecordingRead_data()
{
    QTest::addColumn<QString>("format");
    // One row per output format; the test checks each against the offline read of its own
    // recording.
    QTest::newRow("csv") << "--csv";
    QTest::newRow("frames") << "--frames";
    QTest::newRow("json") << "--json";
}

void TestLiveConnect::streamEqualsTheRecordingRead()
{
    QFETCH(QString, format);

    // 80 beacons, as the summary expects "80 beacons"; log.frames is the server's frame list, and
    // its size is what the summary gives as the frame count.
    const SampleLog log(80);
    // The live stream is served with the options below while the offline run reads only the
    // recording; equal outputs show that nothing those options change in the stream changes the
    // lines.
    kissserver::ServeOptions options;
    options.maxSegment = 200;
    options.shareFends = true;
    options.keepAliveEvery = 9;
    kissserver::KissFrameServer kiss(log.frames, options);
    // Port 0 lets the system choose a free port; kiss.port() reports the chosen one to the
    // decoder.
    QVERIFY(kiss.listen(QHostAddress::LocalHost, 0));
    // The server closes the connection after the last frame: the decoder ends there.
    connect(&kiss, &kissserver::KissFrameServer::finished, &kiss,
            &kissserver::KissFrameServer::dropClients);

    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("live.kss"));
    // --record writes the received stream to a file, which is decoded offline afterwards.
    LiveDecoder live({QStringLiteral("--connect"), server(kiss.port()), format,
                      QStringLiteral("--record"), recording});
    QVERIFY(live.waitForEnd());
    QCOMPARE(live.exitCode(), 0);
    // The decoder exits 0 when the server closes, and its closing summary on standard error gives
    // the server's frame count and the beacon count.
    QVERIFY2(live.err.contains("connection to " + server(kiss.port()).toLatin1() + " closed — " +
                               QByteArray::number(log.frames.size()) + " frames, 80 beacons"),
             live.err.constData());

    // The same format read from the recording is the reference the live output must equal byte for
    // byte.
    const CliRun offline = runDecoder({format, recording});
    QCOMPARE(offline.exitCode, 0);
    QCOMPARE(live.out, offline.out);
    // Without this, two empty outputs would pass the comparison above.
    QVERIFY(!live.out.isEmpty());
}

void TestLiveConnect::linesLeaveAsFramesArrive()
{
    // A plain QTcpServer lets the test decide what is sent, and when, and keep the connection
    // open.
    QTcpServer tcp;
    QVERIFY(tcp.listen(QHostAddress::LocalHost, 0));
    LiveDecoder live(
        {QStringLiteral("--connect"), server(tcp.serverPort()), QStringLiteral("--csv")});
    // Blocking here is fine: the decoder connects by itself and nothing in this process needs to
    // run meanwhile.
    QVERIFY(tcp.waitForNewConnection(kPatienceMs));
    QTcpSocket *client = tcp.nextPendingConnection();

    // Three beacons after a line end that belongs to no frame, and the connection stays open:
    // their lines come all the same.
    const SampleLog log(3);
    // The leading "\r\n" lies before any FEND, so it belongs to no frame: the summary later
    // reports these 2 bytes as skipped.
    client->write("\r\n" + log.bytes);
    // Four line ends: the CSV header checked next plus one line per beacon, all arriving while the
    // connection is still open, so lines leave as frames arrive, not at the end.
    QTRY_COMPARE_WITH_TIMEOUT(live.takeOut().count("\r\n"), 4, kPatienceMs);
    QVERIFY(live.out.startsWith("time;OBC Mode;"));

    // On Unix QProcess::terminate sends SIGTERM; the decoder is expected to end by that signal yet
    // still print its summary.
    live.process.terminate();
    QVERIFY(live.waitForEnd());
    QCOMPARE(live.endedBySignal(), SIGTERM);
    // The summary counts 6 frames for the 3 beacons, then reports the 2 bytes that came outside
    // frames.
    QVERIFY2(live.err.endsWith("disconnected from " + server(tcp.serverPort()).toLatin1() +
                               " — 6 frames, 3 beacons\n"
                               "torven1-decode: 2 bytes outside frames skipped\n"),
             live.err.constData());
}

void TestLiveConnect::retryConnectsAgain()
{
    QTcpServer tcp;
    QVERIFY(tcp.listen(QHostAddress::LocalHost, 0));
    // --retry makes the decoder connect again after the connection is lost instead of ending.
    LiveDecoder live({QStringLiteral("--connect"), server(tcp.serverPort()),
                      QStringLiteral("--csv"), QStringLiteral("--retry")});
    const SampleLog first(2, 3);
    const SampleLog second(1, 4);

    QVERIFY(tcp.waitForNewConnection(kPatienceMs));
    QTcpSocket *client = tcp.nextPendingConnection();
    client->write(first.bytes);
    // Three lines: the CSV header and the first log's two beacons.
    QTRY_COMPARE_WITH_TIMEOUT(live.takeOut().count("\r\n"), 3, kPatienceMs);
    // Closing from the test's side is the decoder's lost connection; the server keeps listening
    // for the reconnect.
    client->disconnectFromHost();

    // The server went away and came back: the decoder is there again by itself.
    QTRY_VERIFY_WITH_TIMEOUT(tcp.hasPendingConnections() || tcp.waitForNewConnection(100),
                             kPatienceMs);
    client = tcp.nextPendingConnection();
    client->write(second.bytes);
    // Four in all: the second connection adds its one beacon and no second CSV header.
    QTRY_COMPARE_WITH_TIMEOUT(live.takeOut().count("\r\n"), 4, kPatienceMs);

    live.process.terminate();
    QVERIFY(live.waitForEnd());
    QCOMPARE(live.endedBySignal(), SIGTERM);
    // Standard error announces the retry with its one-second pause.
    QVERIFY2(live.err.contains("connection lost, retrying in 1 s"), live.err.constData());
}

void TestLiveConnect::noServer()
{
    // A port with nothing listening; 0 means none could be found, and the test stops there.
    const quint16 port = closedPort();
    QVERIFY(port != 0);

    LiveDecoder live({QStringLiteral("--connect"), server(port)});
    QVERIFY(live.waitForEnd());
    // A refused connection ends the run with exit code 1 and the system's reason at the end of
    // standard error.
    QCOMPARE(live.exitCode(), 1);
    QVERIFY2(live.err.endsWith("could not connect: Connection refused\n"), live.err.constData());
}

void TestLiveConnect::recordingUnderAFileSizeLimit()
{
    // The recording meets a real file-size limit partway; the output goes on to the end.
    const SampleLog log(60);
    // Default options: the limit here is on the recording, not on the stream's shape.
    kissserver::KissFrameServer kiss(log.frames, {});
    QVERIFY(kiss.listen(QHostAddress::LocalHost, 0));
    connect(&kiss, &kissserver::KissFrameServer::finished, &kiss,
            &kissserver::KissFrameServer::dropClients);

    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("live.kss"));
    // 3000 bytes, set on the decoder's process so its writes to the recording fail with "File too
    // large" partway through 60 beacons.
    constexpr qint64 kLimit = 3000;
    LiveDecoder live({QStringLiteral("--connect"), server(kiss.port()), QStringLiteral("--frames"),
                      QStringLiteral("--record"), recording},
                     kLimit);
    QVERIFY(live.waitForEnd());
    // The failed recording makes the exit code 1 even though the output went on to the end.
    QCOMPARE(live.exitCode(), 1);
    QVERIFY2(live.err.contains("stopped: File too large; the frames still go to the output"),
             live.err.constData());

    // Every frame reached the output; the file holds the first of them, each whole.
    const QList<QByteArray> lines = live.out.split('\n');
    // split('\n') gives one piece more than there are line ends, hence the minus one; the --frames
    // output has a line per frame plus one per beacon, 60 here.
    QCOMPARE(lines.size() - 1, log.frames.size() + 60);
    const QByteArray kept = readAll(recording);
    // At most the limit, and more than half of it (1500 bytes), so the recording stopped at the
    // limit and not long before.
    QVERIFY2(kept.size() <= kLimit && kept.size() > kLimit / 2, QByteArray::number(kept.size()));
    // Ending on a FEND (0xC0) shows the file stops after a whole frame, never inside one.
    QVERIFY(kept.endsWith('\xC0'));
    const CliRun offline = runDecoder({QStringLiteral("--frames"), recording});
    QVERIFY(!offline.out.isEmpty());
    // The offline read of the partial file is a prefix of the live output: the file holds the
    // first frames, in order.
    QVERIFY(live.out.startsWith(offline.out));
}

void TestLiveConnect::refusedRecordings_data()
{
    // A name relative to the temporary folder, or an absolute path used as it is.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("reason");
    // Nothing reads the FIFO: an open that waited for a reader would never come back.
    QTest::newRow("a FIFO") << "fifo" << QByteArray("not a regular file");
    // A character device; the expected reason is the same as for the FIFO.
    QTest::newRow("a device") << "/dev/null" << QByteArray("not a regular file");
    QTest::newRow("a folder") << "folder" << QByteArray("it is a folder");
    // An existing file that is not a KISS log must stay untouched, checked after the run.
    QTest::newRow("an existing CSV") << "report.csv" << QByteArray("it is not a KISS log");
    // The decoder's standard output is appended to stdout.kss, so recording into it, directly or
    // through link.kss, would mix the two streams.
    QTest::newRow("standard output redirected onto it")
        << "stdout.kss" << QByteArray("standard output goes to that file");
    QTest::newRow("standard output onto it, through a link")
        << "link.kss" << QByteArray("standard output goes to that file");
}

void TestLiveConnect::refusedRecordings()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, reason);

    QTemporaryDir dir;
    // Every row builds all the targets, though each row uses only one.
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600) ==
            0);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QByteArray csv = "time;OBC Mode;\r\n";
    QVERIFY(writeFile(dir.filePath(QStringLiteral("report.csv")), csv));
    // link.kss is a symbolic link to stdout.kss, which does not exist yet; the process's standard
    // output creates it.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("stdout.kss")),
                        dir.filePath(QStringLiteral("link.kss"))));
    // /dev/null is absolute and used as given; the other targets sit in the temporary folder.
    const QString path = QDir::isAbsolutePath(target) ? target : dir.filePath(target);

    // Refused before any connection: the port is closed, and the message is not about it.
    QProcess process;
    process.setProcessEnvironment(programEnvironment());
    // Append mode opens without truncating and creates the file if missing.
    process.setStandardOutputFile(dir.filePath(QStringLiteral("stdout.kss")), QIODevice::Append);
    process.start(
        programPath(QStringLiteral("torven1-decode")),
        {QStringLiteral("--connect"), server(closedPort()), QStringLiteral("--record"), path});
    QVERIFY(process.waitForFinished(kPatienceMs));
    QCOMPARE(process.exitCode(), 1);
    // The whole of standard error must be this one message, nothing before or after it.
    QCOMPARE(process.readAllStandardError(),
             "torven1-decode: cannot record to " + path.toUtf8() + ": " + reason + "\n");
    // The existing CSV keeps its contents, and standard output received nothing.
    QCOMPARE(readAll(dir.filePath(QStringLiteral("report.csv"))), csv);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("stdout.kss"))), QByteArray());
}

void TestLiveConnect::recordingRemovedDuringReception()
{
    QTcpServer tcp;
    QVERIFY(tcp.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("live.kss"));
    LiveDecoder live({QStringLiteral("--connect"), server(tcp.serverPort()),
                      QStringLiteral("--frames"), QStringLiteral("--record"), recording});
    QVERIFY(tcp.waitForNewConnection(kPatienceMs));
    QTcpSocket *client = tcp.nextPendingConnection();
    const SampleLog first(3, 3);
    const SampleLog second(2, 4);

    client->write(first.bytes);
    // The first log's lines (a line per frame plus its 3 beacons) have reached the output, so the
    // decoder has the recording open.
    QTRY_VERIFY_WITH_TIMEOUT(live.takeOut().count('\n') >= first.frames.size() + 3, kPatienceMs);
    // The decoder still holds the file open while its name disappears from the folder.
    QVERIFY(QFile::remove(recording));
    // Noticed while nothing arrives, and said.
    QTRY_VERIFY_WITH_TIMEOUT(
        live.takeErr().contains(
            recording.toUtf8() +
            " was removed or moved away: recording into a new file of that name\n"),
        kPatienceMs);
    // The output size at this point; what follows it is the second log's lines, which the new file
    // must reproduce.
    const qsizetype before = live.takeOut().size();
    client->write(second.bytes);
    QTRY_VERIFY_WITH_TIMEOUT(
        live.takeOut().count('\n') >= first.frames.size() + second.frames.size() + 5, kPatienceMs);
    client->disconnectFromHost();
    QVERIFY(live.waitForEnd());
    QCOMPARE(live.exitCode(), 0);

    // The new file holds what came after the removal, as it was streamed.
    const CliRun offline = runDecoder({QStringLiteral("--frames"), recording});
    QCOMPARE(offline.exitCode, 0);
    // The new file decodes to exactly the lines streamed after the removal.
    QCOMPARE(offline.out, live.out.mid(before));
    // It holds the second log only: a line per frame plus its 2 beacons.
    QCOMPARE(offline.out.count('\n'), second.frames.size() + 2);
}

void TestLiveConnect::recordingIsSyncedAsItGoes()
{
    // A power cut costs at most the last second: the recording reaches the disk while reception
    // goes on, not only when it ends, and a new file's folder entry with it.
    if (straceProgram().isEmpty())
        QSKIP("needs strace, allowed to trace");
    QTcpServer tcp;
    QVERIFY(tcp.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    // The trace shows descriptors as <path> with the path resolved, so the expected path is
    // canonical in case the temporary folder is reached through a symbolic link.
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QByteArray recording = (folder + QStringLiteral("/live.kss")).toUtf8();
    const QString trace = dir.filePath(QStringLiteral("trace"));
    // Traced with a file-size limit of 0, which leaves the limit alone.
    LiveDecoder live({QStringLiteral("--connect"), server(tcp.serverPort()),
                      QStringLiteral("--frames"), QStringLiteral("--record"),
                      QString::fromUtf8(recording)},
                     0, trace);
    QVERIFY(tcp.waitForNewConnection(kPatienceMs));
    QTcpSocket *client = tcp.nextPendingConnection();
    const SampleLog log(3);

    client->write(log.bytes);
    // A data sync of the recording shows up while the connection is still open, not only at the
    // end.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(trace).contains("fdatasync(") &&
                                 readAll(trace).contains("<" + recording + ">)"),
                             kPatienceMs);
    // The folder itself is synced too, so the new file's entry in it survives a power cut.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(trace).contains("fsync(") &&
                                 readAll(trace).contains("<" + folder.toUtf8() + ">)"),
                             kPatienceMs);
    client->write(log.bytes);
    // Waits until both sends are out: twice the frame lines plus 3 beacons.
    QTRY_VERIFY_WITH_TIMEOUT(live.takeOut().count('\n') >= 2 * (log.frames.size() + 3),
                             kPatienceMs);
    client->disconnectFromHost();
    QVERIFY(live.waitForEnd());
    QCOMPARE(live.exitCode(), 0);

    // What was written last was synced before the end.
    qsizetype lastWrite = -1;
    qsizetype lastSync = -1;
    const QList<QByteArray> calls = readAll(trace).split('\n');
    // Only calls on the recording's descriptor count; the last write and the last sync of any kind
    // ("sync(" matches fsync and fdatasync) are kept by position.
    for (qsizetype i = 0; i < calls.size(); ++i) {
        if (!calls[i].contains("<" + recording + ">"))
            continue;
        if (calls[i].contains(" write("))
            lastWrite = i;
        if (calls[i].contains("sync("))
            lastSync = i;
    }
    // The final sync must come after the final write, so nothing written was left unsynced at the
    // end.
    QVERIFY2(lastWrite >= 0 && lastSync > lastWrite, readAll(trace).constData());
}

void TestLiveConnect::outputReaderGoesAway_data()
{
    QTest::addColumn<bool>("retry");
    QTest::newRow("the run ends") << false;
    QTest::newRow("with --retry reception goes on into the recording") << true;
}

void TestLiveConnect::outputReaderGoesAway()
{
    // A thousand beacons at once, and the output's reader takes two lines and goes (`| head -2`).
    QFETCH(bool, retry);
    const SampleLog log(1000);
    kissserver::KissFrameServer kiss(log.frames, {});
    QVERIFY(kiss.listen(QHostAddress::LocalHost, 0));
    if (!retry) // with --retry a closed connection would be made again, and served again
        connect(&kiss, &kissserver::KissFrameServer::finished, &kiss,
                &kissserver::KissFrameServer::dropClients);
    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("live.kss"));
    QStringList arguments{QStringLiteral("--connect"), server(kiss.port()), QStringLiteral("--csv"),
                          QStringLiteral("--record"), recording};
    if (retry)
        arguments << QStringLiteral("--retry");
    // A pipe whose write end the child takes as its standard output in the modifier.
    OutputPipe out;
    QVERIFY(out.isValid());
    LiveDecoder live(arguments, [&out] { out.becomeStandardOutput(); });
    // The test's own write end is closed so that, once the reader closes too, no process keeps the
    // pipe open for reading and the decoder's writes fail with a broken pipe.
    out.closeWriter();
    // Reads at least two lines, then closes the reading end.
    QVERIFY(out.readLines(2, kPatienceMs).count('\n') >= 2);
    out.closeReader();

    if (retry) {
        // With --retry the decoder keeps receiving into the recording after the output failed,
        // until all 1000 beacons are in it and it is still running.
        QTRY_COMPARE_WITH_TIMEOUT(beaconsIn(recording), 1000, kPatienceMs);
        QCOMPARE(live.process.state(), QProcess::Running);
        live.process.terminate();
    }
    QVERIFY(live.waitForEnd());
    if (retry) {
        QCOMPARE(live.endedBySignal(), SIGTERM);
        QVERIFY2(live.err.contains(
                     "cannot write to standard output: Broken pipe; the frames still go to " +
                     recording.toUtf8() + "\n"),
                 live.err.constData());
    } else {
        // Without --retry the failed output ends the run with exit code 1.
        QCOMPARE(live.exitCode(), 1);
    }
    // The output failure is reported once, not for every line that could not be written.
    QCOMPARE(live.err.count("cannot write to standard output"), 1);
    // In both rows the recording holds every beacon received.
    QCOMPARE(beaconsIn(recording), 1000);
}

void TestLiveConnect::signalEndsAWaitForTheOutput_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("TERM") << SIGTERM;
    QTest::newRow("Ctrl-C") << SIGINT;
}

void TestLiveConnect::signalEndsAWaitForTheOutput()
{
    // The output's reader reads nothing (`| sleep 60`): the decoder waits on a full pipe with
    // beacons received, when the signal comes.
    QFETCH(int, signal);
    const SampleLog log(1000);
    kissserver::KissFrameServer kiss(log.frames, {});
    QVERIFY(kiss.listen(QHostAddress::LocalHost, 0));
    bool allSent = false;
    // Set once the server has sent the whole log, so the decoder has everything it will receive.
    connect(&kiss, &kissserver::KissFrameServer::finished, &kiss, [&allSent] { allSent = true; });
    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("live.kss"));
    OutputPipe out;
    QVERIFY(out.isValid());
    LiveDecoder live({QStringLiteral("--connect"), server(kiss.port()), QStringLiteral("--csv"),
                      QStringLiteral("--record"), recording},
                     [&out] { out.becomeStandardOutput(); });
    out.closeWriter();
    // Everything is sent and the pipe no longer takes bytes: the decoder must be waiting to write.
    QTRY_VERIFY_WITH_TIMEOUT(allSent && out.isFull(), kPatienceMs);
    // A short pause so the decoder is blocked in its write when the signal comes, not still
    // reading.
    QTest::qWait(200);
    QCOMPARE(live.process.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(live.process.processId()), signal);
    // Within a second on an idle machine; the patience is for a loaded one.
    QVERIFY2(live.waitForEnd(10000), "the decoder still waits for its output");
    // The decoder ends by the signal itself.
    QCOMPARE(live.endedBySignal(), signal);
    // The recording is complete although the output had stalled: all 1000 beacons.
    QCOMPARE(beaconsIn(recording), 1000);
}

void TestLiveConnect::endlessFrameUnderAMemoryLimit()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer needs more address space than the limit leaves");
#endif
    // One FEND, then 96 MB without another, then three beacons. Holding that frame would take
    // far more than the address-space limit leaves; skipped, it takes nothing.
    constexpr rlim_t kLimit = 120 << 20;
    // 96 MiB, 100,663,296 bytes, the figure the expected messages give.
    constexpr qint64 kFlood = 96 << 20;
    QTcpServer tcp;
    QVERIFY(tcp.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("live.kss"));
    LiveDecoder live({QStringLiteral("--connect"), server(tcp.serverPort()),
                      QStringLiteral("--csv"), QStringLiteral("--record"), recording},
                     [] {
                         // A 120 MiB address-space limit set in the child before exec; setrlimit
                         // may be called there.
                         const rlimit limit{kLimit, kLimit};
                         ::setrlimit(RLIMIT_AS, &limit);
                     });
    QVERIFY(tcp.waitForNewConnection(kPatienceMs));
    QTcpSocket *client = tcp.nextPendingConnection();
    // One FEND opens a frame the flood never closes.
    client->write("\xC0");
    const QByteArray block(1 << 20, 'A');
    // 1 MiB blocks, never more than 4 MiB queued in the socket; while more is queued, wait up to
    // 100 ms for it to drain, and stop early if the connection drops.
    for (qint64 sent = 0; sent < kFlood && client->state() == QAbstractSocket::ConnectedState;) {
        if (client->bytesToWrite() > 4 * block.size()) {
            client->waitForBytesWritten(100);
            continue;
        }
        client->write(block);
        sent += block.size();
    }
    const SampleLog log(3);
    // The three beacons follow the flood, then the test closes the connection.
    client->write(log.bytes);
    client->disconnectFromHost();

    QVERIFY(live.waitForEnd());
    QCOMPARE(live.exitCode(), 0);
    // The CSV header plus one line per beacon: reception recovers after the skipped frame.
    QCOMPARE(live.takeOut().count("\r\n"), 4);
    QVERIFY2(live.err.contains(
                 "a frame longer than 64 KiB was skipped: its bytes count as outside frames\n"),
             live.err.constData());
    // The closing summary counts every flooded byte as outside frames, naming frames over 64 KiB
    // as the cause.
    QVERIFY2(
        live.err.contains(" — 100,663,296 bytes outside frames skipped (frames over 64 KiB)\n"),
        live.err.constData());
    // The final line gives the same total.
    QVERIFY2(live.err.endsWith("torven1-decode: 100,663,296 bytes outside frames skipped\n"),
             live.err.constData());
    // Nothing but the decoder's own lines (no warning of the network layer at the close).
    for (const QByteArray &line : live.err.trimmed().split('\n'))
        QVERIFY2(line.startsWith("torven1-decode: "), line.constData());
    // The recording holds only the three beacons.
    QCOMPARE(beaconsIn(recording), 3);
}

void TestLiveConnect::badArguments_data()
{
    // Each row's arguments and a message that standard error must contain.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("no port") << QStringList{"--connect", "localhost"}
                             << QByteArray("--connect needs HOST:PORT");
    QTest::newRow("bracket never closed")
        << QStringList{"--connect", "[::1"} << QByteArray("--connect needs HOST:PORT, not [::1");
    QTest::newRow("and a log") << QStringList{"--connect", "h:1", "pass.kss"}
                               << QByteArray("--connect reads no log files");
    QTest::newRow("and --tlm") << QStringList{"--connect", "h:1", "--tlm", "1"}
                               << QByteArray("--connect writes --csv, --frames or --json");
    QTest::newRow("and -o") << QStringList{"--connect", "h:1", "-o", "x.csv"}
                            << QByteArray("--connect writes to standard output");
    QTest::newRow("--record alone") << QStringList{"--record", "x.kss", "pass.kss"}
                                    << QByteArray("--record and --retry go with --connect");
    QTest::newRow("--retry alone") << QStringList{"--retry", "pass.kss"}
                                   << QByteArray("--record and --retry go with --connect");
    QTest::newRow("--record without a name")
        << QStringList{"--connect", "h:1", "--record"} << QByteArray("--record needs a file name");
    // 9601 is not one of the speeds the decoder accepts, so the whole DEVICE:BAUD is refused.
    QTest::newRow("serial: a speed no TNC has")
        << QStringList{"--serial", "/dev/ttyUSB0:9601"}
        << QByteArray("--serial needs DEVICE or DEVICE:BAUD");
    QTest::newRow("serial: no speed after the colon")
        << QStringList{"--serial", "/dev/ttyUSB0:"}
        << QByteArray("--serial needs DEVICE or DEVICE:BAUD");
    QTest::newRow("serial: without a device")
        << QStringList{"--serial"} << QByteArray("--serial needs a DEVICE[:BAUD]");
    QTest::newRow("serial and a server")
        << QStringList{"--serial", "/dev/ttyUSB0", "--connect", "h:1"}
        << QByteArray("choose one of --connect and --serial");
    QTest::newRow("serial and a log") << QStringList{"--serial", "/dev/ttyUSB0", "pass.kss"}
                                      << QByteArray("--serial reads no log files");
    QTest::newRow("serial and -o") << QStringList{"--serial", "/dev/ttyUSB0", "-o", "x.csv"}
                                   << QByteArray("--serial writes to standard output");
}

// Argument errors exit with code 2 and write nothing on standard output.
void TestLiveConnect::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);

    const CliRun run = runDecoder(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QVERIFY(run.out.isEmpty());
}

// Runs the tests with a QCoreApplication and no GUI; including the generated moc file gives the
// Q_OBJECT class in this file its meta-object.
QTEST_GUILESS_MAIN(TestLiveConnect)
#include "tst_liveconnect.moc"
