// SPDX-License-Identifier: GPL-3.0-or-later

#include "CliOptions.h"

#include "base/ProgramArguments.h"

#include "forward/Station.h"
#include <cmath>

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace torven::cli {

namespace {

// Any whole number QString::toLongLong reads in base 10 is taken, zero and negatives too: "3"
// gives 3, while "3x" and "" give nothing. Whether N lies within the beacons is decided only after
// the logs are read.
std::optional<qint64> beaconNumber(const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// A number of seconds: finite, not negative.
std::optional<double> seconds(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) && v >= 0 ? std::optional<double>(v) : std::nullopt;
}

} // namespace

// The first word must be the program name, since QCommandLineParser::parse skips it. The outcome
// carries either the options or one error line. --help and --version end the checks early; then
// the format, the option values and which options go together are checked in turn, so the first
// conflict found is the one reported.
ParseOutcome parseArguments(const QStringList &arguments)
{
    // Every refusal leaves the options empty, which is how the caller tells an error from a
    // result.
    auto fail = [](const QString &why) { return ParseOutcome{std::nullopt, why}; };

    const QCommandLineOption csv(QStringLiteral("csv"));
    const QCommandLineOption frames(QStringLiteral("frames"));
    const QCommandLineOption json(QStringLiteral("json"));
    // Options given a value name take the next word as their value; the rest are flags.
    const QCommandLineOption tlm(QStringLiteral("tlm"), {}, QStringLiteral("N"));
    const QCommandLineOption violations(QStringLiteral("violations"));
    const QCommandLineOption passes(QStringLiteral("passes"));
    const QCommandLineOption limits(QStringLiteral("limits"), {}, QStringLiteral("FILE"));
    const QCommandLineOption gap(QStringLiteral("gap"), {}, QStringLiteral("SECONDS"));
    // -o and --output are one option, so isSet and value answer for either spelling.
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")}, {},
                                    QStringLiteral("FILE"));
    const QCommandLineOption connect(QStringLiteral("connect"), {}, QStringLiteral("HOST:PORT"));
    const QCommandLineOption serial(QStringLiteral("serial"), {}, QStringLiteral("DEVICE[:BAUD]"));
    const QCommandLineOption record(QStringLiteral("record"), {}, QStringLiteral("FILE"));
    const QCommandLineOption retry(QStringLiteral("retry"));
    const QCommandLineOption forwardOption(QStringLiteral("forward"));
    const QCommandLineOption station(QStringLiteral("station"), {}, QStringLiteral("FILE"));
    const QCommandLineOption server(QStringLiteral("server"), {}, QStringLiteral("URL"));
    const QCommandLineOption wait(QStringLiteral("wait"), {}, QStringLiteral("SECONDS"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    const QCommandLineOption standardFraming(QStringLiteral("standard-framing"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    QCommandLineParser parser;
    // An option left out of this list would make parse fail as unknown.
    parser.addOptions({csv,           frames,  json,    tlm,    violations, passes, limits,
                       gap,           output,  connect, serial, record,     retry,  standardFraming,
                       forwardOption, station, server,  wait,   dryRun,     help,   version});
    // What each option's value is, for the message when it is missing or empty.
    const auto needs = [](const QString &option) -> QString {
        // Only options that take a value reach here, by their last name, so "output" stands for
        // both -o and --output.
        if (option == QLatin1String("tlm"))
            return QStringLiteral("--tlm needs a beacon number");
        if (option == QLatin1String("connect"))
            return QStringLiteral("--connect needs HOST:PORT");
        if (option == QLatin1String("serial"))
            return QStringLiteral("--serial needs a DEVICE[:BAUD]");
        if (option == QLatin1String("record"))
            return QStringLiteral("--record needs a file name");
        if (option == QLatin1String("limits"))
            return QStringLiteral("--limits needs a file name");
        if (option == QLatin1String("gap"))
            return QStringLiteral("--gap needs a number of seconds");
        if (option == QLatin1String("station"))
            return QStringLiteral("--station needs a file name");
        if (option == QLatin1String("server"))
            return QStringLiteral("--server needs an http or https URL");
        if (option == QLatin1String("wait"))
            return QStringLiteral("--wait needs a number of seconds");
        // Any other name, in practice "output" from -o or --output, gets this line.
        return QStringLiteral("-o needs a file name");
    };
    // parse fails on an unknown option, on a value missing after the last word, or on a value
    // given to a flag; only the missing value is worded here.
    if (!parser.parse(arguments)) {
        // The parser takes the word after an option as its value, so a value is only ever
        // missing after the last word.
        for (const QCommandLineOption *option :
             {&tlm, &output, &connect, &serial, &record, &limits, &gap, &station, &server, &wait}) {
            // Each spelling is checked; -o and --output lead to the same message, since the
            // message is chosen by names().last().
            for (const QString &name : option->names()) {
                const QString spelled =
                    (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
                // The first word is the program name, so a lone name is never taken as an option.
                // Example: "torven1-decode log.kss --tlm" ends with "--tlm" and gives "--tlm needs
                // a beacon number".
                if (arguments.size() > 1 && arguments.last() == spelled)
                    return fail(needs(option->names().last()));
            }
        }
        // Any other refusal keeps QCommandLineParser's wording, put in the program's style.
        return fail(programargs::parserError(parser));
    }

    CliOptions options;
    // Help and version win over every later check: "--help --csv --json" prints help rather than
    // refusing two formats.
    options.help = parser.isSet(help);
    options.version = parser.isSet(version);
    if (options.help || options.version)
        return ParseOutcome{options, {}};

    // Each format flag set is counted. The format kept is the last one set in this list, but more
    // than one is refused, so only a lone flag or none (Csv, the default) goes on.
    int formats = 0;
    for (const auto &[option, format] :
         {std::pair{&csv, OutputFormat::Csv}, std::pair{&frames, OutputFormat::Frames},
          std::pair{&json, OutputFormat::Json}, std::pair{&tlm, OutputFormat::Tlm},
          std::pair{&violations, OutputFormat::Violations},
          std::pair{&passes, OutputFormat::Passes}}) {
        if (parser.isSet(*option)) {
            options.format = format;
            ++formats;
        }
    }
    if (formats > 1) {
        // The longer list is named only when --violations or --passes took part, so "--csv --json"
        // is told of the four line formats alone.
        if (parser.isSet(violations) || parser.isSet(passes))
            return fail(QStringLiteral(
                "choose one of --csv, --frames, --json, --tlm, --violations and --passes"));
        return fail(QStringLiteral("choose one of --csv, --frames, --json and --tlm"));
    }
    if (parser.isSet(limits)) {
        options.limitsPath = parser.value(limits);
        // An empty value, such as "--limits ''", is refused before the format is looked at.
        if (options.limitsPath.isEmpty())
            return fail(needs(QStringLiteral("limits")));
        // The format loop has run, so this sees the format chosen by any flag, wherever it stood
        // on the line.
        if (options.format != OutputFormat::Violations)
            return fail(QStringLiteral("--limits goes with --violations"));
    }
    if (parser.isSet(gap)) {
        // "--gap -5" and "--gap abc" both give the value message rather than the pairing one,
        // since the value is checked first.
        const std::optional<double> g = seconds(parser.value(gap));
        if (!g)
            return fail(needs(QStringLiteral("gap")));
        if (options.format != OutputFormat::Passes)
            return fail(QStringLiteral("--gap goes with --passes"));
        options.gapSeconds = *g;
    }
    // --tlm already set the Tlm format in the loop above; here only its number is read.
    if (parser.isSet(tlm)) {
        const std::optional<qint64> n = beaconNumber(parser.value(tlm));
        if (!n)
            return fail(needs(QStringLiteral("tlm")));
        options.tlmBeacon = *n;
    }
    // An empty name (say an unset shell variable) must not quietly mean standard output.
    if (parser.isSet(output)) {
        options.outputPath = parser.value(output);
        if (options.outputPath.isEmpty())
            return fail(needs(QStringLiteral("output")));
    }
    // A value that is present but empty, for instance from an unset shell variable, is refused;
    // the message is found by the option's last name.
    for (const QCommandLineOption *option : {&connect, &serial, &record, &station}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            return fail(needs(option->names().last()));
    }
    // value() gives an empty text for an option not set, so an empty field below means the option
    // was absent; the empty-value check above keeps that meaning unambiguous.
    options.connect = parser.value(connect);
    options.serial = parser.value(serial);
    options.recordPath = parser.value(record);
    options.retry = parser.isSet(retry);
    options.standardFraming = parser.isSet(standardFraming);
    options.logs = parser.positionalArguments();
    options.forward = parser.isSet(forwardOption);
    options.stationPath = parser.value(station);
    // Every --server given is kept, in order: "--server a --server b" gives both.
    options.servers = parser.values(server);
    options.dryRun = parser.isSet(dryRun);
    // Each URL must pass forward::isServerUrl; an empty one gets the general message, and any
    // other refused one is named in it.
    for (const QString &url : std::as_const(options.servers)) {
        if (!forward::isServerUrl(url))
            return fail(
                url.isEmpty()
                    ? needs(QStringLiteral("server"))
                    : QStringLiteral("--server needs an http or https URL, not %1").arg(url));
    }
    if (parser.isSet(wait)) {
        bool ok = false;
        // A whole number only: "1.5" and "-1" are refused, "0" is taken.
        options.waitSeconds = parser.value(wait).toInt(&ok);
        if (!ok || options.waitSeconds < 0)
            return fail(needs(QStringLiteral("wait")));
    }

    // --forward is checked on its own branch and returns before the live and log-file checks, so
    // it runs with no LOG at all (deliver only).
    if (options.forward) {
        if (!options.connect.isEmpty() || !options.serial.isEmpty())
            return fail(QStringLiteral("--forward and --connect or --serial go separately; they "
                                       "forward by the station file"));
        // Any format flag counts here, --csv too, although Csv is also the default.
        if (formats > 0 || !options.outputPath.isEmpty() || !options.recordPath.isEmpty() ||
            options.retry)
            return fail(
                QStringLiteral("--forward takes --station, --server, --wait and --dry-run only"));
        // "-" names standard input, which can be read once: "- log.kss" passes, "- -" does not.
        if (options.logs.count(QStringLiteral("-")) > 1)
            return fail(QStringLiteral("standard input (-) can be read only once"));
        return ParseOutcome{options, {}};
    }
    // Uses isSet(wait) rather than waitSeconds, since the field keeps its default of 60 when
    // --wait is absent.
    if (!options.servers.isEmpty() || parser.isSet(wait) || options.dryRun)
        return fail(QStringLiteral("--server, --wait and --dry-run go with --forward"));
    // --station goes with a live connection as well, where it decides whether received frames are
    // forwarded.
    if (!options.stationPath.isEmpty() && options.connect.isEmpty() && options.serial.isEmpty())
        return fail(QStringLiteral("--station goes with --forward, --connect or --serial"));

    // Both live sources at once are refused before either is used.
    if (!options.connect.isEmpty() && !options.serial.isEmpty())
        return fail(QStringLiteral("choose one of --connect and --serial"));
    if (!options.connect.isEmpty() || !options.serial.isEmpty()) {
        // The option in use names itself in the messages that follow.
        const QString live =
            options.connect.isEmpty() ? QStringLiteral("--serial") : QStringLiteral("--connect");
        if (!options.logs.isEmpty())
            return fail(QStringLiteral("%1 reads no log files").arg(live));
        // The default format is Csv, so leaving out every format flag passes this check.
        if (options.format != OutputFormat::Csv && options.format != OutputFormat::Frames &&
            options.format != OutputFormat::Json)
            return fail(QStringLiteral("%1 writes --csv, --frames or --json").arg(live));
        if (!options.outputPath.isEmpty())
            return fail(QStringLiteral("%1 writes to standard output as frames arrive; redirect it")
                            .arg(live));
        if (options.standardFraming) // a live connection is always read so
            return fail(QStringLiteral("--standard-framing goes with log files"));
        // A live run ends its checks here: LOG, -o and --standard-framing have been refused, while
        // --record, --retry and --station are kept.
        return ParseOutcome{options, {}};
    }
    // From here on the run reads log files, so the options of a live connection are refused.
    if (!options.recordPath.isEmpty() || options.retry)
        return fail(QStringLiteral("--record and --retry go with --connect or --serial"));
    // With no LOG there is nothing to read; standard input has to be asked for as "-".
    if (options.logs.isEmpty())
        return fail(QStringLiteral("no log file given"));
    if (options.logs.count(QStringLiteral("-")) > 1)
        return fail(QStringLiteral("standard input (-) can be read only once"));
    return ParseOutcome{options, {}};
}

// QString::arg fills every %1 with the program name. The text states the rules of parseArguments
// and the exit statuses, so it must change along with them.
QString usageText(const QString &program)
{
    return QStringLiteral(
               "Usage: %1 [--csv | --frames | --json | --tlm N] [-o FILE] [--standard-framing] "
               "LOG...\n"
               "       %1 --violations [--limits FILE] [-o FILE] LOG...\n"
               "       %1 --passes [--gap SECONDS] [-o FILE] LOG...\n"
               "       %1 --connect HOST:PORT [--csv | --frames | --json] [--record FILE] "
               "[--retry]\n"
               "       %1 --serial DEVICE[:BAUD] [--csv | --frames | --json] [--record FILE] "
               "[--retry]\n"
               "              [--station FILE]\n"
               "       %1 --forward [--station FILE] [--server URL]... [--wait SECONDS] "
               "[--dry-run]\n"
               "              [LOG...]\n"
               "Decodes TORVEN-1 beacons from KISS log files, read as one batch in the order "
               "given,\n"
               "or from a KISS TCP server or a serial TNC as they arrive. A LOG of - is standard "
               "input; pipes,\n"
               "FIFOs and devices are read as streams. Each line is written as its frame is read.\n"
               "\n"
               "  --csv        all beacons as the semicolon file of the window's CSV export "
               "(default)\n"
               "  --frames     every frame as \"length | hex\", one per line\n"
               "  --json       one JSON object per beacon and line (JSON Lines, UTF-8; see\n"
               "               torven1-beacon.schema.json for its keys)\n"
               "  --tlm N      the TLM report of beacon N (from 1) as the window writes it after\n"
               "               loading and moving to N; reading stops at beacon N\n"
               "  --violations one JSON line per value outside its limits, in record order, then "
               "in\n"
               "               the order of the --json keys\n"
               "  --limits FILE  with --violations: the limits file (an INI file with a [section]\n"
               "               per --json key and red_low, yellow_low, yellow_high, red_high);\n"
               "               default: $XDG_CONFIG_HOME/torven1/limits.ini\n"
               "  --passes     one JSON line per pass: a run of beacons, in reception time order,\n"
               "               whose consecutive times lie at most the gap apart\n"
               "  --gap SECONDS  with --passes: a longer gap starts a new pass (default 600)\n"
               "  -o FILE      write to FILE, replaced only when everything was written; never "
               "one\n"
               "               of the logs read\n"
               "  --standard-framing\n"
               "               read the logs as a live connection is read: a FEND closes a frame\n"
               "               and opens the next, so frames after bytes outside frames (a line "
               "end\n"
               "               after each frame) are read too\n"
               "  --connect HOST:PORT\n"
               "               receive frames from a KISS TCP server ([::1]:8001 for IPv6); each "
               "line\n"
               "               is written the moment its frame arrives, until the server closes "
               "the\n"
               "               connection or Ctrl-C; a beacon's reception time is its arrival "
               "(UTC)\n"
               "  --serial DEVICE[:BAUD]\n"
               "               receive frames from a serial TNC (/dev/ttyUSB0:9600; BAUD 1200, "
               "2400,\n"
               "               4800, 9600 (default), 19200, 38400, 57600 or 115200), as "
               "--connect;\n"
               "               a TNC that goes away is waited for and taken up again, until "
               "Ctrl-C\n"
               "  --record FILE  with --connect or --serial: append every frame received to FILE,\n"
               "               a KISS log\n"
               "               (an existing one is continued), each beacon after its arrival time\n"
               "  --retry      with --connect: make a failed or lost connection again, after 1, "
               "2,\n"
               "               4 ... 30 s, until Ctrl-C; with --serial: wait for a device that\n"
               "               cannot be opened at the start\n"
               "  --forward    submit the beacons of the logs, with their reception times, to the\n"
               "               telemetry servers through the outbox, and deliver what waits "
               "there;\n"
               "               without LOG only deliver; a beacon a server took is never sent "
               "again\n"
               "  --station FILE  the station file (default "
               "$XDG_CONFIG_HOME/torven1/station.ini);\n"
               "               with --connect every frame received is forwarded when it turns\n"
               "               forwarding on\n"
               "  --server URL with --forward: send to URL instead of the station file's servers\n"
               "               (may be given more than once)\n"
               "  --wait SECONDS  with --forward: deliver for at most this long (default 60)\n"
               "  --dry-run    with --forward: print the requests instead of sending them\n"
               "  -h, --help   show this help\n"
               "  --version    show the version\n"
               "\n"
               "Numbers use the decimal separator of the locale (LC_ALL=C gives \".\"); --json "
               "always\n"
               "uses \".\". Bytes outside frames are counted on standard error.\n"
               "Exit status: 0 success, 1 a log, the limits file or the output failed, 2 bad\n"
               "arguments or a beacon number outside 1 to the number of beacons read, 3 with\n"
               "--violations: some value lies outside its limits; Ctrl-C and TERM end it by\n"
               "that signal. With --connect: 0 when the server closed the connection, 1 when\n"
               "no connection could be made (without --retry), the output failed or the\n"
               "recording stopped; with --serial likewise, 1 when the device could not be opened\n"
               "(without --retry).\n"
               "With --forward: 0 when the outbox is empty, 1 when forwarding is off or a log or\n"
               "the outbox failed, 4 when frames still wait after --wait seconds.\n")
        .arg(program);
}

} // namespace torven::cli
