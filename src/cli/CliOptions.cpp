// SPDX-License-Identifier: GPL-3.0-or-later

#include "CliOptions.h"

namespace torven::cli {

namespace {

std::optional<qint64> beaconNumber(const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

ParseOutcome parseArguments(const QStringList &arguments)
{
    CliOptions options;
    int formats = 0;
    auto fail = [](const QString &why) { return ParseOutcome{std::nullopt, why}; };
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (optionsEnded || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            options.logs << arg;
        } else if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("--csv")) {
            options.format = OutputFormat::Csv;
            ++formats;
        } else if (arg == QLatin1String("--frames")) {
            options.format = OutputFormat::Frames;
            ++formats;
        } else if (arg == QLatin1String("--json")) {
            options.format = OutputFormat::Json;
            ++formats;
        } else if (arg == QLatin1String("--tlm") || arg.startsWith(QLatin1String("--tlm="))) {
            QString value;
            if (arg.size() > 5)
                value = arg.mid(6);
            else if (i + 1 < arguments.size())
                value = arguments.at(++i);
            const std::optional<qint64> n = beaconNumber(value);
            if (!n)
                return fail(QStringLiteral("--tlm needs a beacon number"));
            options.format = OutputFormat::Tlm;
            options.tlmBeacon = *n;
            ++formats;
        } else if (arg == QLatin1String("-o") || arg == QLatin1String("--output")) {
            // An empty name (say an unset shell variable) must not quietly mean standard output.
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty())
                return fail(QStringLiteral("%1 needs a file name").arg(arg));
            options.outputPath = arguments.at(++i);
        } else if (arg.startsWith(QLatin1String("--output="))) {
            options.outputPath = arg.mid(9);
            if (options.outputPath.isEmpty())
                return fail(QStringLiteral("--output needs a file name"));
        } else if (arg == QLatin1String("--connect") || arg == QLatin1String("--record")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty())
                return fail(QStringLiteral("%1 needs %2")
                                .arg(arg, arg == QLatin1String("--connect") ? QStringLiteral("HOST:PORT")
                                                                            : QStringLiteral("a file name")));
            (arg == QLatin1String("--connect") ? options.connect : options.recordPath) = arguments.at(++i);
        } else if (arg == QLatin1String("--retry")) {
            options.retry = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            options.help = true;
        } else if (arg == QLatin1String("--version")) {
            options.version = true;
        } else {
            return fail(QStringLiteral("unknown option %1").arg(arg));
        }
    }
    if (options.help || options.version)
        return ParseOutcome{options, {}};
    if (formats > 1)
        return fail(QStringLiteral("choose one of --csv, --frames, --json and --tlm"));
    if (!options.connect.isEmpty()) {
        if (!options.logs.isEmpty())
            return fail(QStringLiteral("--connect reads no log files"));
        if (options.format == OutputFormat::Tlm)
            return fail(QStringLiteral("--connect writes --csv, --frames or --json"));
        if (!options.outputPath.isEmpty())
            return fail(QStringLiteral("--connect writes to standard output as frames arrive; redirect it"));
        return ParseOutcome{options, {}};
    }
    if (!options.recordPath.isEmpty() || options.retry)
        return fail(QStringLiteral("--record and --retry go with --connect"));
    if (options.logs.isEmpty())
        return fail(QStringLiteral("no log file given"));
    return ParseOutcome{options, {}};
}

QString usageText(const QString &program)
{
    return QStringLiteral(
               "Usage: %1 [--csv | --frames | --json | --tlm N] [-o FILE] LOG...\n"
               "       %1 --connect HOST:PORT [--csv | --frames | --json] [--record FILE] [--retry]\n"
               "Decodes TORVEN-1 beacons from KISS log files, read as one batch in the order given,\n"
               "or from a KISS TCP server as they arrive.\n"
               "\n"
               "  --csv        all beacons as the semicolon file of the window's CSV export (default)\n"
               "  --frames     every frame as \"length | hex\", one per line\n"
               "  --json       one JSON object per beacon and line\n"
               "  --tlm N      the TLM report of beacon N (from 1) as the window writes it after\n"
               "               loading and moving to N\n"
               "  -o FILE      write to FILE (replaced only when everything was written)\n"
               "  --connect HOST:PORT\n"
               "               receive frames from a KISS TCP server ([::1]:8001 for IPv6); each line\n"
               "               is written the moment its frame arrives, until the server closes the\n"
               "               connection or Ctrl-C; a beacon's reception time is its arrival (UTC)\n"
               "  --record FILE  with --connect: append every frame received to FILE, a KISS log\n"
               "               (an existing one is continued), each beacon after its arrival time\n"
               "  --retry      with --connect: make a failed or lost connection again, after 1, 2,\n"
               "               4 ... 30 s, until Ctrl-C\n"
               "  -h, --help   show this help\n"
               "  --version    show the version\n"
               "\n"
               "Numbers use the decimal separator of the locale (LC_ALL=C gives \".\").\n"
               "Exit status: 0 success, 1 a log or the output failed, 2 bad arguments or a\n"
               "beacon number outside 1 to the number of beacons read. With --connect: 0 when\n"
               "the server closed the connection or on Ctrl-C/TERM, 1 when no connection could\n"
               "be made (without --retry), the output failed or the recording stopped.\n")
        .arg(program);
}

} // namespace torven::cli
