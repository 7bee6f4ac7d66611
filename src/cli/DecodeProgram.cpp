// SPDX-License-Identifier: GPL-3.0-or-later

#include "DecodeProgram.h"

#include "CliOptions.h"
#include "DecodeRun.h"
#include "ForwardRun.h"
#include "LineRelay.h"
#include "LineWriter.h"
#include "LiveRun.h"
#include "OutputBuffer.h"
#include "PassCollector.h"
#include "StandardOutput.h"
#include "ViolationWriter.h"
#include "base/ProgramArguments.h"

#include "base/DisplayText.h"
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

#include <cerrno>
#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLocale>

using namespace torven;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = programargs::kExitUsage;
// --violations found a value outside its limits: a cron job's signal to tell someone.
constexpr int kExitViolations = 3;

const QString kProgram = QStringLiteral("torven1-decode");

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

WriteRun writeLineRun(QIODevice &device, cli::LineFormat format, const QList<LogName> &logs,
                      KissFraming framing, const volatile std::sig_atomic_t *interrupted)
{
    WriteRun run;
    cli::OutputBuffer out(device);
    cli::LineWriter writer(format, out, csv::separatorByte(localeDecimalSeparator()));
    // Reading and framing here, formatting and writing on a second thread.
    LogStreamReader reader(interrupted);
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

// A -o file that is one of the logs, or standard output redirected onto one (>> log.kss), would
// be written while it is read: the run is refused before anything is written, whatever name,
// link or descriptor leads to the log. Returns the refusal.
std::optional<QString> outputOverALog(const QString &outputPath, const QList<LogName> &logs,
                                      int standardOutput)
{
    const std::optional<FileIdentity> target =
        outputPath.isEmpty() ? fileIdentity(standardOutput)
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

// One run: the streams it writes to, and the helpers every part of it reports through.
class DecodeFlow
{
public:
    explicit DecodeFlow(cli::DecodeStreams &streams) : m_streams(streams) {}

    int run(const QStringList &arguments)
    {
        const cli::ParseOutcome parsed = cli::parseArguments(QStringList{kProgram} + arguments);
        if (!parsed.options)
            return usageError(parsed.error);
        const cli::CliOptions &options = *parsed.options;
        if (options.help) {
            write(m_streams.out, cli::usageText(kProgram).toLocal8Bit());
            return 0;
        }
        if (options.version) {
            write(m_streams.out, kProgram.toLatin1() + ' ' + kVersion + '\n');
            return 0;
        }
        if (!options.connect.isEmpty() || !options.serial.isEmpty())
            return runConnected(options);
        if (options.forward)
            return runForwarding(options);
        // The output goes through Qt's file functions, which know names as UTF-8 only.
        if (!programargs::isPlainText(options.outputPath))
            return usageError(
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
                    printError(
                        QStringLiteral(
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
        // Standard output only counts when it is a file of its own; a pipe or terminal is no log.
        if (options.outputPath.isEmpty() ? isRegularFile(m_streams.out) : true) {
            if (const auto refusal = outputOverALog(options.outputPath, logs, m_streams.out)) {
                printError(*refusal);
                return kExitFailure;
            }
        }
        catchInterrupts();
        const KissFraming framing = options.standardFraming ? KissFraming::Live : KissFraming::Log;
        const QString target =
            options.outputPath.isEmpty() ? QStringLiteral("standard output") : options.outputPath;

        if (options.format == cli::OutputFormat::Tlm)
            return writeTlm(options, logs, framing, target);
        if (options.format == cli::OutputFormat::Violations ||
            options.format == cli::OutputFormat::Passes)
            return writeLimitsOrPasses(options, limits, logs, target);
        return writeLines(options, logs, framing, target);
    }

private:
    // --tlm: the report of one beacon.
    int writeTlm(const cli::CliOptions &options, const QList<LogName> &logs, KissFraming framing,
                 const QString &target)
    {
        cli::TlmCapture capture(options.tlmBeacon);
        FrameStream stream(capture, FrameStream::kDefaultWholeFrameLimit, framing);
        LogStreamReader reader(m_streams.interrupted);
        const cli::RunOutcome read = cli::streamLogs(logs, stream, reader);
        reportSkipped(stream.skippedBytes());
        if (read.interrupted)
            return endedBySignal();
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
        const WriteOutcome written = output(
            options.outputPath, [&](QIODevice &out) { return out.write(report) == report.size(); });
        if (interrupted())
            return endedBySignal();
        if (!written.ok) {
            printError(QStringLiteral("cannot write %1: %2").arg(target, written.reason));
            return kExitFailure;
        }
        return 0;
    }

    // --violations and --passes: what lies outside the limits, or the passes.
    int writeLimitsOrPasses(const cli::CliOptions &options, const LimitSet &limits,
                            const QList<LogName> &logs, const QString &target)
    {
        cli::RunOutcome read;
        std::uint64_t skipped = 0;
        QString writeProblem;
        QString memoryProblem;
        qint64 violations = 0;
        qint64 withoutTime = 0;
        const WriteOutcome written = output(options.outputPath, [&](QIODevice &device) {
            cli::OutputBuffer out(device);
            LogStreamReader reader(m_streams.interrupted);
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
            return endedBySignal();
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

    // --csv, --json, --frames: a line for every beacon or frame.
    int writeLines(const cli::CliOptions &options, const QList<LogName> &logs, KissFraming framing,
                   const QString &target)
    {
        WriteRun run;
        const WriteOutcome written = output(options.outputPath, [&](QIODevice &out) {
            run =
                writeLineRun(out, lineFormat(options.format), logs, framing, m_streams.interrupted);
            return run.written && !run.read.problem && !run.read.interrupted;
        });
        reportSkipped(run.skippedBytes);
        // Also when the signal came while the output waited for its reader.
        if (run.read.interrupted || interrupted())
            return endedBySignal();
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

    // Writes the content to standard output or, through the atomic writer, to the -o file, which
    // an unfinished run never replaces.
    WriteOutcome output(const QString &outputPath, const AtomicFileWriter::Content &content) const
    {
        if (!outputPath.isEmpty())
            return AtomicFileWriter().write(outputPath, content);
        cli::StandardOutput out(m_streams.out, m_streams.interrupted);
        if (!out.open())
            return {false, out.errorString()};
        if (!content(out))
            return {false, out.errorString()};
        return {true, {}};
    }

    static bool write(int fd, const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // "torven1-decode: <line>" on the error stream, the line shown escaped.
    void printError(const QString &line) const
    {
        write(m_streams.err,
              QStringLiteral("%1: %2\n").arg(kProgram, programargs::shown(line)).toUtf8());
    }

    std::function<void(const QString &)> report() const
    {
        return [this](const QString &line) { printError(line); };
    }

    int usageError(const QString &message) const
    {
        write(m_streams.err, programargs::usageErrorText(kProgram, message).toUtf8());
        return kExitUsage;
    }

    void reportSkipped(std::uint64_t bytes) const
    {
        if (bytes > 0)
            printError(displaytext::bytesOutsideFrames(static_cast<qint64>(bytes)));
    }

    bool interrupted() const
    {
        return m_streams.interrupted != nullptr && *m_streams.interrupted != 0;
    }

    void catchInterrupts() const
    {
        if (m_streams.catchInterrupts)
            m_streams.catchInterrupts();
    }

    // The run stops because of Ctrl-C or TERM: the caller ends by that signal.
    int endedBySignal() const
    {
        const int sig = interrupted() ? static_cast<int>(*m_streams.interrupted) : SIGINT;
        m_streams.endedBySignal = sig;
        return 128 + sig;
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
                return usageError(
                    QStringLiteral(
                        "--serial needs DEVICE or DEVICE:BAUD, BAUD one of 1200, 2400, 4800, "
                        "9600, 19200, 38400, 57600 and 115200, not %1")
                        .arg(options.serial));
        } else {
            server = parseEndpoint(options.connect);
            if (!server)
                return usageError(
                    QStringLiteral("--connect needs HOST:PORT, not %1").arg(options.connect));
        }
        cli::StandardOutput out(m_streams.out, m_streams.interrupted);
        if (!out.open()) {
            printError(
                QStringLiteral("cannot write to standard output: %1").arg(out.errorString()));
            return kExitFailure;
        }
        // Lines written into the recording would spoil it: "--record pass.kss > pass.kss" is
        // refused by what the two lead to, whatever the names.
        if (!options.recordPath.isEmpty() && isRegularFile(m_streams.out) &&
            fileIdentity(m_streams.out) ==
                fileIdentity(programargs::nativeBytes(options.recordPath))) {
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
                [this](const QString &why) { printError(QStringLiteral("outbox: %1").arg(why)); });
            forwarder->start();
            live.tap = [&forwarder](std::span<const std::uint8_t> frame, std::uint64_t arrivalMs) {
                forwarder->submit(frame, qint64(arrivalMs));
            };
        } else if (!options.stationPath.isEmpty()) {
            printError(QStringLiteral("nothing forwarded: %1 (%2)")
                           .arg(station.station.whyOff(), stationPath));
        }
        const int status = cli::runLive(live, out, m_streams.interrupted, report());
        if (forwarder) {
            forwarder->finish();
            printError(forwarder->statusText());
        }
        if (interrupted())
            return endedBySignal();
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
        cli::StandardOutput out(m_streams.out, m_streams.interrupted);
        if (!out.open()) {
            printError(
                QStringLiteral("cannot write to standard output: %1").arg(out.errorString()));
            return kExitFailure;
        }
        catchInterrupts();
        cli::ForwardRunOptions forward;
        forward.stationPath = options.stationPath;
        forward.servers = options.servers;
        forward.waitSeconds = options.waitSeconds;
        forward.dryRun = options.dryRun;
        forward.logs = logs;
        return cli::runForward(forward, out, m_streams.interrupted, report());
    }

    cli::DecodeStreams &m_streams;
};

} // namespace

namespace torven::cli {

int runDecodeProgram(const QStringList &arguments, DecodeStreams &streams)
{
    streams.endedBySignal = 0;
    return DecodeFlow(streams).run(arguments);
}

} // namespace torven::cli
