// SPDX-License-Identifier: GPL-3.0-or-later

#include "CliOptions.h"

#include "ProgramArguments.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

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
    auto fail = [](const QString &why) { return ParseOutcome{std::nullopt, why}; };

    const QCommandLineOption csv(QStringLiteral("csv"));
    const QCommandLineOption frames(QStringLiteral("frames"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption tlm(QStringLiteral("tlm"), {}, QStringLiteral("N"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")}, {},
                                    QStringLiteral("FILE"));
    const QCommandLineOption connect(QStringLiteral("connect"), {}, QStringLiteral("HOST:PORT"));
    const QCommandLineOption serial(QStringLiteral("serial"), {}, QStringLiteral("DEVICE[:BAUD]"));
    const QCommandLineOption record(QStringLiteral("record"), {}, QStringLiteral("FILE"));
    const QCommandLineOption retry(QStringLiteral("retry"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    QCommandLineParser parser;
    parser.addOptions(
        {csv, frames, json, tlm, output, connect, serial, record, retry, help, version});
    // What each option's value is, for the message when it is missing or empty.
    const auto needs = [](const QString &option) -> QString {
        if (option == QLatin1String("tlm"))
            return QStringLiteral("--tlm needs a beacon number");
        if (option == QLatin1String("connect"))
            return QStringLiteral("--connect needs HOST:PORT");
        if (option == QLatin1String("serial"))
            return QStringLiteral("--serial needs a DEVICE[:BAUD]");
        if (option == QLatin1String("record"))
            return QStringLiteral("--record needs a file name");
        return QStringLiteral("-o needs a file name");
    };
    if (!parser.parse(arguments)) {
        // The parser takes the word after an option as its value, so a value is only ever
        // missing after the last word.
        for (const QCommandLineOption *option : {&tlm, &output, &connect, &serial, &record}) {
            for (const QString &name : option->names()) {
                const QString spelled =
                    (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
                if (arguments.size() > 1 && arguments.last() == spelled)
                    return fail(needs(option->names().last()));
            }
        }
        return fail(programargs::parserError(parser));
    }

    CliOptions options;
    options.help = parser.isSet(help);
    options.version = parser.isSet(version);
    if (options.help || options.version)
        return ParseOutcome{options, {}};

    int formats = 0;
    for (const auto &[option, format] :
         {std::pair{&csv, OutputFormat::Csv}, std::pair{&frames, OutputFormat::Frames},
          std::pair{&json, OutputFormat::Json}, std::pair{&tlm, OutputFormat::Tlm}}) {
        if (parser.isSet(*option)) {
            options.format = format;
            ++formats;
        }
    }
    if (formats > 1)
        return fail(QStringLiteral("choose one of --csv, --frames, --json and --tlm"));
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
    for (const QCommandLineOption *option : {&connect, &serial, &record}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            return fail(needs(option->names().last()));
    }
    options.connect = parser.value(connect);
    options.serial = parser.value(serial);
    options.recordPath = parser.value(record);
    options.retry = parser.isSet(retry);
    options.logs = parser.positionalArguments();

    if (!options.connect.isEmpty() && !options.serial.isEmpty())
        return fail(QStringLiteral("choose one of --connect and --serial"));
    if (!options.connect.isEmpty() || !options.serial.isEmpty()) {
        const QString live =
            options.connect.isEmpty() ? QStringLiteral("--serial") : QStringLiteral("--connect");
        if (!options.logs.isEmpty())
            return fail(QStringLiteral("%1 reads no log files").arg(live));
        if (options.format == OutputFormat::Tlm)
            return fail(QStringLiteral("%1 writes --csv, --frames or --json").arg(live));
        if (!options.outputPath.isEmpty())
            return fail(QStringLiteral("%1 writes to standard output as frames arrive; redirect it")
                            .arg(live));
        return ParseOutcome{options, {}};
    }
    if (!options.recordPath.isEmpty() || options.retry)
        return fail(QStringLiteral("--record and --retry go with --connect or --serial"));
    if (options.logs.isEmpty())
        return fail(QStringLiteral("no log file given"));
    if (options.logs.count(QStringLiteral("-")) > 1)
        return fail(QStringLiteral("standard input (-) can be read only once"));
    return ParseOutcome{options, {}};
}

QString usageText(const QString &program)
{
    return QStringLiteral(
               "Usage: %1 [--csv | --frames | --json | --tlm N] [-o FILE] LOG...\n"
               "       %1 --connect HOST:PORT [--csv | --frames | --json] [--record FILE] "
               "[--retry]\n"
               "       %1 --serial DEVICE[:BAUD] [--csv | --frames | --json] [--record FILE] "
               "[--retry]\n"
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
               "  -o FILE      write to FILE, replaced only when everything was written; never "
               "one\n"
               "               of the logs read\n"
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
               "  --record FILE  with --connect or --serial: append every frame received to FILE, "
               "a KISS log\n"
               "               (an existing one is continued), each beacon after its arrival time\n"
               "  --retry      with --connect: make a failed or lost connection again, after 1, "
               "2,\n"
               "               4 ... 30 s, until Ctrl-C; with --serial: wait for a device that\n"
               "               cannot be opened at the start\n"
               "  -h, --help   show this help\n"
               "  --version    show the version\n"
               "\n"
               "Numbers use the decimal separator of the locale (LC_ALL=C gives \".\"); --json "
               "always\n"
               "uses \".\". Bytes outside frames are counted on standard error.\n"
               "Exit status: 0 success, 1 a log or the output failed, 2 bad arguments or a\n"
               "beacon number outside 1 to the number of beacons read. With --connect: 0 when\n"
               "the server closed the connection or on Ctrl-C/TERM, 1 when no connection could\n"
               "be made (without --retry), the output failed or the recording stopped; with\n"
               "--serial likewise, 1 when the device could not be opened (without --retry).\n")
        .arg(program);
}

} // namespace torven::cli
