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
    if (options.logs.isEmpty())
        return fail(QStringLiteral("no log file given"));
    return ParseOutcome{options, {}};
}

QString usageText(const QString &program)
{
    return QStringLiteral(
               "Usage: %1 [--csv | --frames | --json | --tlm N] [-o FILE] LOG...\n"
               "Decodes TORVEN-1 beacons from KISS log files, read as one batch in the order given.\n"
               "\n"
               "  --csv        all beacons as the semicolon file of the window's CSV export (default)\n"
               "  --frames     every frame as \"length | hex\", one per line\n"
               "  --json       one JSON object per beacon and line\n"
               "  --tlm N      the TLM report of beacon N (from 1) as the window writes it after\n"
               "               loading and moving to N\n"
               "  -o FILE      write to FILE (replaced only when everything was written)\n"
               "  -h, --help   show this help\n"
               "  --version    show the version\n"
               "\n"
               "Numbers use the decimal separator of the locale (LC_ALL=C gives \".\").\n"
               "Exit status: 0 success, 1 a log or the output failed, 2 bad arguments or a\n"
               "beacon number outside 1 to the number of beacons read.\n")
        .arg(program);
}

} // namespace torven::cli
