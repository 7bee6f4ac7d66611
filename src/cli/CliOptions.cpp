#include "CliOptions.h"

namespace torven::cli {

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
        } else if (arg == QLatin1String("-o") || arg == QLatin1String("--output")) {
            if (i + 1 >= arguments.size())
                return fail(QStringLiteral("%1 needs a file name").arg(arg));
            options.outputPath = arguments.at(++i);
        } else if (arg.startsWith(QLatin1String("--output="))) {
            options.outputPath = arg.mid(9);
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
        return fail(QStringLiteral("choose one of --csv, --frames and --json"));
    if (options.logs.isEmpty())
        return fail(QStringLiteral("no log file given"));
    return ParseOutcome{options, {}};
}

QString usageText(const QString &program)
{
    return QStringLiteral(
               "Usage: %1 [--csv | --frames | --json] [-o FILE] LOG...\n"
               "Decodes TORVEN-1 beacons from KISS log files, read as one batch in the order given.\n"
               "\n"
               "  --csv        all beacons as the semicolon file of the window's CSV export (default)\n"
               "  --frames     every frame as \"length | hex\", one per line\n"
               "  --json       one JSON object per beacon and line\n"
               "  -o FILE      write to FILE (replaced only when everything was written)\n"
               "  -h, --help   show this help\n"
               "  --version    show the version\n"
               "\n"
               "Numbers use the decimal separator of the locale (LC_ALL=C gives \".\").\n"
               "Exit status: 0 success, 1 a log or the output failed, 2 bad arguments.\n")
        .arg(program);
}

} // namespace torven::cli
