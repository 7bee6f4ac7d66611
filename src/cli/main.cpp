// SPDX-License-Identifier: GPL-3.0-or-later

#include "CliOptions.h"
#include "DecodeRun.h"
#include "ForwardRun.h"
#include "LineRelay.h"
#include "LineWriter.h"
#include "LiveRun.h"
#include "OutputBuffer.h"
#include "PassCollector.h"
#include "ProgramArguments.h"
#include "StandardOutput.h"
#include "ViolationWriter.h"

#include "decode/DisplayText.h"
#include "export/AtomicFileWriter.h"
#include "export/CsvFormat.h"
#include "export/ExportPath.h"
#include "export/ExportResult.h"
#include "export/TextEncoding.h"
#include "export/TlmExport.h"
#include "forward/Forwarder.h"
#include "intake/FrameStream.h"
#include "intake/LogStreamReader.h"
#include "trends/LimitsFile.h"

#include <torven/version.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>

using namespace torven;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = programargs::kExitUsage;
// --violations found a value outside its limits: a cron job's signal to tell someone.
constexpr int kExitViolations = 3;

// The signal that asked the program to end (SIGINT or SIGTERM), 0 while none did.
volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int sig)
{
    g_interrupted = sig;
}

// Ctrl-C (or a TERM) ends the reading at the next chunk, or a write waiting for the output's
// reader, so that an unfinished output file is removed before the program ends by that signal.
void catchInterrupts()
{
    struct sigaction action
    {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a read waiting on a pipe returns at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Ends the program by the signal that interrupted it, so the caller sees Ctrl-C or TERM as such.
[[noreturn]] void endByTheSignal()
{
    const int sig = g_interrupted != 0 ? static_cast<int>(g_interrupted) : SIGINT;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(128 + sig);
}

const QString kProgram = QStringLiteral("torven1-decode");

void printError(const QString &line)
{
    programargs::printError(kProgram, line);
}

void reportSkipped(std::uint64_t bytes)
{
    if (bytes > 0)
        printError(displaytext::bytesOutsideFrames(static_cast<qint64>(bytes)));
}

QString problemText(const ReadProblem &p)
{
    const QString what = p.kind == ReadProblem::Kind::CannotOpen
                             ? QStringLiteral("cannot open %1: %2")
                             : QStringLiteral("cannot read %1: %2");
    return what.arg(p.path, p.reason);
}

QList<LogName> logNames(const QStringList &logs)
{
    QList<LogName> names;
    for (const QString &log : logs)
        names << (log == QLatin1String("-") ? LogName::stdIn()
                                            : LogName::file(programargs::nativeBytes(log), log));
    return names;
}

// How the output of one run went.
struct WriteRun
{
    cli::RunOutcome read;
    bool written = false; // every line reached the device
    QString writeProblem;
    std::uint64_t skippedBytes = 0;
};

WriteRun writeLines(QIODevice &device, cli::LineFormat format, const QList<LogName> &logs,
                    KissFraming framing)
{
    WriteRun run;
    cli::OutputBuffer out(device);
    cli::LineWriter writer(format, out, csv::separatorByte(localeDecimalSeparator()));
    // Reading and framing here, formatting and writing on a second thread.
    LogStreamReader reader(&g_interrupted);
    cli::LineRelay relay(writer, format == cli::LineFormat::Frames, reader);
    FrameStream stream(relay, FrameStream::kDefaultWholeFrameLimit, framing);
    if (writer.begin()) {
        relay.start();
        run.read = cli::streamLogs(logs, stream, reader, [&] { return relay.drain(); });
        relay.finish();
        // Writing directly, the stream would have stopped at the refused line, before any
        // problem the reading met after it.
        if (relay.writerStopped())
            run.read.problem.reset();
    }
    run.skippedBytes = relay.skippedBytes(stream.skippedBytes());
    run.written = !out.failed() && writer.problem().isEmpty() && writer.finish();
    if (!run.written)
        run.writeProblem = writer.problem();
    return run;
}

cli::LineFormat lineFormat(cli::OutputFormat format)
{
    switch (format) {
    case cli::OutputFormat::Frames:
        return cli::LineFormat::Frames;
    case cli::OutputFormat::Json:
        return cli::LineFormat::Json;
    default:
        return cli::LineFormat::Csv;
    }
}

bool isRegularFile(int fd)
{
    struct stat st
    {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// --connect, --serial: lines as frames arrive from a KISS TCP server or a serial TNC, until the
// server closes or Ctrl-C.
int runConnected(const cli::CliOptions &options)
{
    std::optional<Endpoint> server;
    std::optional<SerialDevice> serial;
    if (!options.serial.isEmpty()) {
        serial = parseSerialDevice(options.serial);
        if (!serial)
            return programargs::usageError(
                kProgram, QStringLiteral(
                              "--serial needs DEVICE or DEVICE:BAUD, BAUD one of 1200, 2400, 4800, "
                              "9600, 19200, 38400, 57600 and 115200, not %1")
                              .arg(options.serial));
    } else {
        server = parseEndpoint(options.connect);
        if (!server)
            return programargs::usageError(
                kProgram, QStringLiteral("--connect needs HOST:PORT, not %1").arg(options.connect));
    }
    cli::StandardOutput out(STDOUT_FILENO, &g_interrupted);
    if (!out.open()) {
        printError(QStringLiteral("cannot write to standard output: %1").arg(out.errorString()));
        return kExitFailure;
    }
    // Lines written into the recording would spoil it: "--record pass.kss > pass.kss" is refused
    // by what the two lead to, whatever the names.
    if (!options.recordPath.isEmpty() && isRegularFile(STDOUT_FILENO) &&
        fileIdentity(STDOUT_FILENO) == fileIdentity(programargs::nativeBytes(options.recordPath))) {
        printError(QStringLiteral("cannot record to %1: standard output goes to that file")
                       .arg(options.recordPath));
        return kExitFailure;
    }
    // Ctrl-C and TERM end the reception cleanly: what arrived is recorded, and the program ends
    // by that signal. A reader of the output that went away is a failed write, never the end of
    // the program before the recording holds what was received.
    catchInterrupts();
    std::signal(SIGPIPE, SIG_IGN);
    cli::LiveRunOptions live{server.value_or(Endpoint{}),
                             serial,
                             lineFormat(options.format),
                             csv::separatorByte(localeDecimalSeparator()),
                             options.recordPath,
                             options.retry,
                             {}};

    // Every frame received goes to the telemetry servers when the station file turns that on.
    const QString stationPath =
        options.stationPath.isEmpty() ? forward::defaultStationPath() : options.stationPath;
    const forward::StationFile station = forward::readStationFile(stationPath);
    for (const forward::StationProblem &p : station.problems)
        printError(QStringLiteral("%1: %2").arg(stationPath, p.text()));
    forward::Outbox outbox;
    std::unique_ptr<forward::Forwarder> forwarder;
    if (station.station.forwardingOn()) {
        QString reason;
        if (!outbox.open(forward::Outbox::defaultPath(), &reason)) {
            printError(QStringLiteral("cannot open the outbox: %1").arg(reason));
            return kExitFailure;
        }
        forwarder = std::make_unique<forward::Forwarder>(outbox);
        forwarder->setStation(station.station);
        QObject::connect(
            forwarder.get(), &forward::Forwarder::outboxFailed,
            [](const QString &why) { printError(QStringLiteral("outbox: %1").arg(why)); });
        forwarder->start();
        live.tap = [&forwarder](std::span<const std::uint8_t> frame, std::uint64_t arrivalMs) {
            forwarder->submit(frame, qint64(arrivalMs));
        };
    } else if (!options.stationPath.isEmpty()) {
        printError(QStringLiteral("nothing forwarded: %1 (%2)")
                       .arg(station.station.whyOff(), stationPath));
    }
    const int status = cli::runLive(live, out, &g_interrupted, printError);
    if (forwarder) {
        forwarder->flush();
        forwarder->stop();
        printError(forwarder->statusText());
    }
    if (g_interrupted != 0)
        endByTheSignal();
    return status;
}

// --forward: the logs' beacons through the outbox to the telemetry servers.
int runForwarding(const cli::CliOptions &options)
{
    const QList<LogName> logs = logNames(options.logs);
    if (const auto problem = cli::checkLogsOpen(logs)) {
        printError(problemText(*problem));
        return kExitFailure;
    }
    cli::StandardOutput out(STDOUT_FILENO, &g_interrupted);
    if (!out.open()) {
        printError(QStringLiteral("cannot write to standard output: %1").arg(out.errorString()));
        return kExitFailure;
    }
    catchInterrupts();
    cli::ForwardRunOptions forward;
    forward.stationPath = options.stationPath;
    forward.servers = options.servers;
    forward.waitSeconds = options.waitSeconds;
    forward.dryRun = options.dryRun;
    forward.logs = logs;
    return cli::runForward(forward, out, &g_interrupted, printError);
}

// A -o file that is one of the logs, or standard output redirected onto one (>> log.kss), would
// be written while it is read: the run is refused before anything is written, whatever name,
// link or descriptor leads to the log. Returns the refusal.
std::optional<QString> outputOverALog(const QString &outputPath, const QList<LogName> &logs)
{
    const std::optional<FileIdentity> target =
        outputPath.isEmpty() ? fileIdentity(STDOUT_FILENO)
                             : fileIdentity(programargs::nativeBytes(outputPath));
    if (!target)
        return std::nullopt;
    for (const LogName &log : logs) {
        const std::optional<FileIdentity> input =
            log.standardInput ? fileIdentity(STDIN_FILENO) : fileIdentity(log.path);
        if (input == target)
            return exportresult::targetIsInput(
                       outputPath.isEmpty() ? QStringLiteral("standard output") : outputPath)
                .message;
    }
    // "-o *.kss": the shell made the first log the output. No output of this program is a KISS
    // log, so an existing one is never written over.
    if (outputPath.endsWith(QLatin1String(".kss"), Qt::CaseInsensitive))
        return QStringLiteral("%1 not written: it is a KISS log").arg(outputPath);
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    reportFileSizeLimitAsWriteError();
    QCoreApplication app(argc, argv);
    // The arguments as given: a name that is not UTF-8 keeps its bytes.
    const QStringList args = QStringList{kProgram} + programargs::fromArgv(argc, argv);

    const cli::ParseOutcome parsed = cli::parseArguments(args);
    if (!parsed.options)
        return programargs::usageError(kProgram, parsed.error);
    const cli::CliOptions &options = *parsed.options;
    if (options.help) {
        std::fputs(qPrintable(cli::usageText(kProgram)), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", qPrintable(kProgram), kVersion);
        return 0;
    }
    if (!options.connect.isEmpty() || !options.serial.isEmpty())
        return runConnected(options);
    if (options.forward)
        return runForwarding(options);
    // The output goes through Qt's file functions, which know names as UTF-8 only.
    if (!programargs::isPlainText(options.outputPath))
        return programargs::usageError(
            kProgram,
            QStringLiteral(
                "-o %1: the name is not UTF-8; choose another or redirect standard output")
                .arg(options.outputPath));

    // The limits are read first: a faulty file is told before any log is read or line written.
    LimitSet limits;
    if (options.format == cli::OutputFormat::Violations) {
        const QString path =
            options.limitsPath.isEmpty() ? defaultLimitsPath() : options.limitsPath;
        const LimitsReadResult read = readLimitsFile(path);
        if (!read.ok()) {
            const LimitsProblem &first = read.problems.first();
            if (options.limitsPath.isEmpty() && first.kind == LimitsProblem::Kind::CannotRead)
                printError(QStringLiteral(
                               "no limits: %1 cannot be read (%2); write it or give --limits FILE")
                               .arg(displaytext::escaped(path), first.what));
            else
                printError(read.message(displaytext::escaped(path)));
            return kExitFailure;
        }
        limits = read.limits;
    }

    const QList<LogName> logs = logNames(options.logs);
    if (const auto problem = cli::checkLogsOpen(logs)) {
        printError(problemText(*problem));
        return kExitFailure;
    }
    // Standard output only counts when it is a file of its own; a pipe or terminal cannot be a log.
    if (options.outputPath.isEmpty() ? isRegularFile(STDOUT_FILENO) : true) {
        if (const auto refusal = outputOverALog(options.outputPath, logs)) {
            printError(*refusal);
            return kExitFailure;
        }
    }
    catchInterrupts();
    const KissFraming framing = options.standardFraming ? KissFraming::Live : KissFraming::Log;
    const QString target =
        options.outputPath.isEmpty() ? QStringLiteral("standard output") : options.outputPath;

    // Writes the content to standard output or, through the atomic writer, to the -o file, which
    // an unfinished run never replaces.
    auto output = [&](const AtomicFileWriter::Content &content) -> WriteOutcome {
        if (!options.outputPath.isEmpty())
            return AtomicFileWriter().write(options.outputPath, content);
        cli::StandardOutput out(STDOUT_FILENO, &g_interrupted);
        if (!out.open())
            return {false, out.errorString()};
        if (!content(out))
            return {false, out.errorString()};
        return {true, {}};
    };

    if (options.format == cli::OutputFormat::Tlm) {
        cli::TlmCapture capture(options.tlmBeacon);
        FrameStream stream(capture, FrameStream::kDefaultWholeFrameLimit, framing);
        LogStreamReader reader(&g_interrupted);
        const cli::RunOutcome read = cli::streamLogs(logs, stream, reader);
        reportSkipped(stream.skippedBytes());
        if (read.interrupted)
            endByTheSignal();
        if (read.problem) {
            printError(problemText(*read.problem));
            return kExitFailure;
        }
        if (!capture.found()) {
            printError(QStringLiteral("no beacon %1: the logs hold %2 beacon(s)")
                           .arg(options.tlmBeacon)
                           .arg(stream.beacons()));
            return kExitUsage;
        }
        const QByteArray report =
            tlm::bytes(capture.texts(QLocale()), textencoding::localeCodeset());
        const WriteOutcome written =
            output([&](QIODevice &out) { return out.write(report) == report.size(); });
        if (g_interrupted != 0)
            endByTheSignal();
        if (!written.ok) {
            printError(QStringLiteral("cannot write %1: %2").arg(target, written.reason));
            return kExitFailure;
        }
        return 0;
    }

    if (options.format == cli::OutputFormat::Violations ||
        options.format == cli::OutputFormat::Passes) {
        cli::RunOutcome read;
        std::uint64_t skipped = 0;
        QString writeProblem;
        QString memoryProblem;
        qint64 violations = 0;
        qint64 withoutTime = 0;
        const WriteOutcome written = output([&](QIODevice &device) {
            cli::OutputBuffer out(device);
            LogStreamReader reader(&g_interrupted);
            bool ok = false;
            if (options.format == cli::OutputFormat::Violations) {
                cli::ViolationWriter writer(limits, out);
                FrameStream stream(writer);
                read = cli::streamLogs(logs, stream, reader);
                skipped = stream.skippedBytes();
                violations = writer.violations();
                ok = !out.failed();
            } else {
                cli::PassCollector passes;
                FrameStream stream(passes);
                read = cli::streamLogs(logs, stream, reader);
                skipped = stream.skippedBytes();
                withoutTime = passes.withoutTime();
                if (passes.outOfMemory()) {
                    memoryProblem =
                        QStringLiteral("not enough memory for the reception times of %1 beacons")
                            .arg(displaytext::count(stream.beacons()));
                    return false;
                }
                ok = !read.problem && !read.interrupted &&
                     passes.writePasses(out, options.gapSeconds);
            }
            ok = ok && out.flush();
            if (!ok)
                writeProblem = out.errorString();
            return ok && !read.problem && !read.interrupted;
        });
        reportSkipped(skipped);
        if (read.interrupted)
            endByTheSignal();
        if (read.problem) {
            printError(problemText(*read.problem));
            return kExitFailure;
        }
        if (!memoryProblem.isEmpty()) {
            printError(memoryProblem);
            return kExitFailure;
        }
        if (!written.ok) {
            printError(QStringLiteral("cannot write %1: %2")
                           .arg(target, writeProblem.isEmpty() ? written.reason : writeProblem));
            return kExitFailure;
        }
        if (withoutTime > 0)
            printError(QStringLiteral("%1 beacon(s) without reception time in no pass")
                           .arg(displaytext::count(withoutTime)));
        return violations > 0 ? kExitViolations : 0;
    }

    WriteRun run;
    const WriteOutcome written = output([&](QIODevice &out) {
        run = writeLines(out, lineFormat(options.format), logs, framing);
        return run.written && !run.read.problem && !run.read.interrupted;
    });
    reportSkipped(run.skippedBytes);
    // Also when the signal came while the output waited for its reader.
    if (run.read.interrupted || g_interrupted != 0)
        endByTheSignal();
    if (run.read.problem) {
        printError(problemText(*run.read.problem));
        return kExitFailure;
    }
    if (!written.ok) {
        // A file that could not even be made never saw a line: its reason is the writer's.
        const QString reason = run.writeProblem.isEmpty() ? written.reason : run.writeProblem;
        printError(QStringLiteral("cannot write %1: %2").arg(target, reason));
        return kExitFailure;
    }
    return 0;
}
