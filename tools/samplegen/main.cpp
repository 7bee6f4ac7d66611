// SPDX-License-Identifier: GPL-3.0-or-later

#include "SampleLogGenerator.h"

#include "base/ProgramArguments.h"
#include "export/AtomicFileWriter.h"

#include <torven/version.h>

#include <cstdio>
#include <optional>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIODevice>

using namespace torven;

namespace {

// Generates a sample KISS log of TORVEN-1 beacons from the command-line options and writes it to
// the file named by -o. Help and version are answered first. Positional arguments are refused, and
// numeric options are checked before they are combined. The whole log is built in memory by
// samplegen::generate and then handed to AtomicFileWriter, so the target is replaced only by a
// complete write.
const QString kProgram = QStringLiteral("torven1-samplegen");

QString usageText()
{
    return QStringLiteral(
        "Usage: torven1-samplegen [--seed N] [--beacons N | --bytes N] [--ms-stamps] [--passes] -o "
        "FILE\n"
        "Writes a KISS log of TORVEN-1 beacons with plausible values, each after a time stamp;\n"
        "the same options give the same bytes.\n"
        "\n"
        "  --seed N      another log of the same shape (default 1)\n"
        "  --beacons N   this many beacons (default 100)\n"
        "  --bytes N     beacons until the log holds at least N bytes\n"
        "  --ms-stamps   binary millisecond time stamps instead of text ones\n"
        "  --passes      beacons in passes of a few minutes every orbit (95 min), with values\n"
        "                that follow the orbit and drift, and now and then one out of range\n"
        "  -o FILE       the log to write, replaced only once it is complete\n"
        "  -h, --help    show this help\n"
        "  --version     show the version\n"
        "\n"
        "Exit status: 0 written, 1 the file could not be written, 2 bad arguments.\n");
}

// Accepts only whole numbers from 0 up. Text like "1.5", "-3" or "" fails toLongLong or the sign
// test and gives nullopt, which the caller turns into a usage error that quotes the typed value.
std::optional<qint64> number(const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n >= 0 ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    torven::reportFileSizeLimitAsWriteError();
    QCoreApplication app(argc, argv);
    const QCommandLineOption seed(QStringLiteral("seed"), {}, QStringLiteral("N"));
    const QCommandLineOption beacons(QStringLiteral("beacons"), {}, QStringLiteral("N"));
    const QCommandLineOption bytes(QStringLiteral("bytes"), {}, QStringLiteral("N"));
    const QCommandLineOption msStamps(QStringLiteral("ms-stamps"));
    const QCommandLineOption passes(QStringLiteral("passes"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")}, {},
                                    QStringLiteral("FILE"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    QCommandLineParser parser;
    parser.addOptions({seed, beacons, bytes, msStamps, passes, output, help, version});
    if (!parser.parse(QStringList{kProgram} + programargs::fromArgv(argc, argv)))
        return programargs::usageError(kProgram, programargs::parserError(parser));
    // Help and version are checked right after parsing, so `--help` wins over any other bad or
    // missing option, including a missing -o.
    if (parser.isSet(help)) {
        std::fputs(qPrintable(usageText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(kProgram), kVersion);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return programargs::usageError(
            kProgram, QStringLiteral("unexpected argument '%1'; the log is named with -o")
                          .arg(parser.positionalArguments().first()));

    samplegen::Options options;
    // Each option is paired with the field it sets: 0 for seed, 1 for beacons, 2 for targetBytes.
    // This lets one loop share the parsing and the error message.
    for (const auto &[option, target] :
         {std::pair{&seed, 0}, std::pair{&beacons, 1}, std::pair{&bytes, 2}}) {
        if (!parser.isSet(*option))
            continue;
        const std::optional<qint64> n = number(parser.value(*option));
        if (!n)
            return programargs::usageError(
                kProgram, QStringLiteral("--%1 needs a whole number, not '%2'")
                              .arg(option->names().first(), parser.value(*option)));
        if (target == 0)
            options.seed = static_cast<std::uint64_t>(*n);
        else if (target == 1)
            options.beacons = *n;
        else
            options.targetBytes = *n;
    }
    // The clash is checked after the values, so `--beacons x --bytes 5` reports the bad number
    // first. `--bytes 0` leaves targetBytes at 0, which generate treats as unset, so the default
    // 100 beacons are written.
    if (parser.isSet(beacons) && parser.isSet(bytes))
        return programargs::usageError(kProgram,
                                       QStringLiteral("choose one of --beacons and --bytes"));
    if (parser.isSet(msStamps))
        options.stamps = samplegen::StampStyle::Milliseconds;
    // Without --passes, generate produces its original one-beacon-a-minute log.
    options.passes = parser.isSet(passes);
    const QString path = parser.value(output);
    if (path.isEmpty())
        return programargs::usageError(kProgram, QStringLiteral("-o FILE is required"));
    if (!programargs::isPlainText(path))
        return programargs::usageError(kProgram,
                                       QStringLiteral("-o %1: the name is not UTF-8").arg(path));

    // `--beacons 0` makes generate stop before its first beacon, so an empty file is written.
    const QByteArray log = samplegen::generate(options);
    // The callback reports failure unless the device took every byte of the log. The writer then
    // reports that failure as a reason, and the program exits with 1.
    const WriteOutcome written = AtomicFileWriter().write(
        path, [&](QIODevice &out) { return out.write(log) == log.size(); });
    if (!written.ok) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", qPrintable(kProgram),
                     programargs::shown(path).toUtf8().constData(),
                     written.reason.toUtf8().constData());
        return 1;
    }
    return 0;
}
