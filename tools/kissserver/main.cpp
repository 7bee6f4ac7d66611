// SPDX-License-Identifier: GPL-3.0-or-later

// torven1-kissserver: serves the frames of a KISS log as a KISS TCP server, at a chosen rate, so
// the decoder's live mode can be watched without a radio.

#include "KissFrameServer.h"

#include "base/ProgramArguments.h"
#include "intake/KissLogReader.h"
#include "intake/LogSession.h"

#include <torven/version.h>

#include <cstdio>
#include <memory>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>

using namespace torven;

namespace {

// Reads every frame of one KISS log into memory, checks the command line, and hands both to a
// KissFrameServer listening on the chosen address and port. Progress goes to stderr through the
// server's three signals. When the server reports that the last frame went out, the program stops
// taking connections, ends the open ones, and polls until no socket is left before leaving the
// event loop. With --loop that signal never comes, so the program runs until it is stopped from
// outside.
const QString kProgram = QStringLiteral("torven1-kissserver");

void fail(const QString &message)
{
    programargs::printError(kProgram, message);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(kProgram);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves the frames of a KISS log over TCP, as a ground station's demodulator serves what "
        "it receives. Frames wait for a client; after the last one the server closes the "
        "connection and ends, unless --loop is given."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listenOption(
        QStringLiteral("listen"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("TCP port (default 8001)."),
                                        QStringLiteral("port"), QStringLiteral("8001"));
    const QCommandLineOption rateOption(
        QStringLiteral("rate"),
        QStringLiteral("Frames per second (default 2; 0 = as fast as possible)."),
        QStringLiteral("frames"), QStringLiteral("2"));
    const QCommandLineOption segmentOption(
        QStringLiteral("segments"),
        QStringLiteral("Send in pieces of 1 to N bytes, cutting and packing frames."),
        QStringLiteral("N"));
    const QCommandLineOption pauseOption(
        QStringLiteral("pause"), QStringLiteral("With --segments: pause 0 to N ms between pieces."),
        QStringLiteral("ms"));
    const QCommandLineOption shareOption(
        QStringLiteral("share-fends"),
        QStringLiteral("One FEND closes a frame and opens the next."));
    const QCommandLineOption keepAliveOption(
        QStringLiteral("keepalive"), QStringLiteral("A FEND FEND keep-alive after every N frames."),
        QStringLiteral("N"));
    const QCommandLineOption loopOption(
        QStringLiteral("loop"), QStringLiteral("Start again after the last frame, forever."));
    parser.addOptions({listenOption, portOption, rateOption, segmentOption, pauseOption,
                       shareOption, keepAliveOption, loopOption});
    parser.addPositionalArgument(QStringLiteral("log"),
                                 QStringLiteral("The KISS log whose frames are served."));
    // Read as bytes first, as the other programs read them, so that a refusal shows what was
    // typed; Qt's own reading then answers --help and gives the values, as it always has.
    if (!parser.parse(QStringList{kProgram} + programargs::fromArgv(argc, argv)))
        return programargs::usageError(kProgram, programargs::parserError(parser));
    parser.process(app);

    const QStringList logs = parser.positionalArguments();
    if (logs.size() != 1)
        return programargs::usageError(kProgram, QStringLiteral("give one log"));
    QString problem; // the first usage error, if any
    // Only the first bad value is kept in problem, so the message names the earliest faulty
    // option. The value is returned even when it is bad: `--port 70000` sets the problem but still
    // returns 70000. That is harmless because the usage error is returned before port is used.
    // Text that is not a number reads as 0 with good false, so it also fails the range check.
    auto number = [&](const QCommandLineOption &option, double low, double high) {
        bool good = false;
        const double v = parser.value(option).toDouble(&good);
        if ((!good || v < low || v > high) && problem.isEmpty())
            problem = QStringLiteral("--%1 takes a number from %2 to %3")
                          .arg(option.names().first())
                          .arg(low)
                          .arg(high);
        return v;
    };
    kissserver::ServeOptions options;
    const QHostAddress address(parser.value(listenOption));
    const auto port = static_cast<quint16>(number(portOption, 1, 65535));
    // The rate is always checked, since it has a default of 2. The next three options are checked
    // only when given, and otherwise keep the ServeOptions defaults of 0 (off).
    options.framesPerSecond = number(rateOption, 0, 1e7);
    if (parser.isSet(segmentOption))
        options.maxSegment = static_cast<int>(number(segmentOption, 1, 1 << 20));
    if (parser.isSet(pauseOption))
        options.maxPauseMs = static_cast<int>(number(pauseOption, 0, 60000));
    if (parser.isSet(keepAliveOption))
        options.keepAliveEvery = static_cast<int>(number(keepAliveOption, 1, 1e9));
    options.shareFends = parser.isSet(shareOption);
    options.loop = parser.isSet(loopOption);
    // QHostAddress is null when the text is not an IP address; a host name fails here too. This
    // check comes after the numbers, so a numeric error is reported first.
    if (address.isNull() && problem.isEmpty())
        problem = QStringLiteral("--listen takes an IP address");
    if (!problem.isEmpty())
        return programargs::usageError(kProgram, problem);

    QList<QByteArray> frames;
    {
        auto session = std::make_unique<LogSession>();
        const ReadResult read = KissLogReader(*session).readFile(logs.first());
        if (!read.ok()) {
            fail(QStringLiteral("cannot read %1: %2").arg(logs.first(), read.problem->reason));
            return 1;
        }
        for (qsizetype i = 0; i < session->rawFrames.count(); ++i)
            frames.append(session->rawFrames.frameBytes(i));
    }
    // A readable log with no frame is refused before listening, so a client never connects to a
    // server with nothing to send.
    if (frames.isEmpty()) {
        fail(QStringLiteral("%1 holds no frame").arg(logs.first()));
        return 1;
    }

    kissserver::KissFrameServer server(frames, options);
    if (!server.listen(address, port)) {
        fail(QStringLiteral("cannot listen on %1:%2: %3")
                 .arg(address.toString())
                 .arg(port)
                 .arg(server.errorString()));
        return 1;
    }
    std::fprintf(stderr, "torven1-kissserver: serving %lld frames on %s:%u\n",
                 static_cast<long long>(frames.size()), qPrintable(address.toString()), port);
    // The lambdas capture the server by reference. This is sound because the server outlives
    // QCoreApplication::exec() in this scope.
    QObject::connect(&server, &kissserver::KissFrameServer::clientConnected, [&server] {
        std::fprintf(stderr, "torven1-kissserver: client connected (%d)\n", server.clientCount());
    });
    QObject::connect(&server, &kissserver::KissFrameServer::clientGone, [&server] {
        std::fprintf(stderr, "torven1-kissserver: client gone, %lld frames sent\n",
                     static_cast<long long>(server.framesSent()));
    });
    QObject::connect(&server, &kissserver::KissFrameServer::finished, [&server] {
        std::fprintf(stderr, "torven1-kissserver: all %lld frames sent\n",
                     static_cast<long long>(server.framesSent()));
        // The order matters: closing first stops new clients from arriving while the existing
        // connections drain after dropClients.
        server.close();
        server.dropClients();
        // The program ends once the last bytes have left and the connections are closed.
        auto *poll = new QTimer(&server);
        QObject::connect(poll, &QTimer::timeout, [&server] {
            if (server.findChildren<QTcpSocket *>().isEmpty())
                QCoreApplication::quit();
        });
        poll->start(50);
    });
    return QCoreApplication::exec();
}
