// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConvertOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace torven::imgconv {

namespace {

using Kind = ConvertProblem::Kind;

// Turns the converter's argument list into ConvertOptions plus a list of problems, collecting
// every problem rather than stopping at the first. parseOptions first joins each value-taking
// option and its separate value words into one "-name=values" word, then lets QCommandLineParser
// recognise options in single-dash long-option mode, and checks each value afterwards. With -h or
// --version it returns after recording unknown and repeated options; otherwise it also reports a
// missing output format, a missing or empty input and extra files. kSupportedFormats lists the
// lower-case formats -out accepts.
const QStringList kSupportedFormats{QStringLiteral("png")};

// The options take their values as separate words, as the converter the window starts in its
// place does: -out and -colors one, -transpcolor three. A value never starts with "-", so a
// missing one does not swallow the next option.
int valueCount(const QString &option)
{
    // Names are compared exactly, so "--out" or "-out=png" take no separate value words and reach
    // the parser as written.
    if (option == QLatin1String("-out") || option == QLatin1String("-colors"))
        return 1;
    if (option == QLatin1String("-transpcolor"))
        return 3;
    return 0;
}

// Gives nullopt for text that is not a base-10 int or lies outside min..max; an empty string
// fails, so a channel missing from rgb.value(c) is refused.
std::optional<int> numberIn(const QString &text, int min, int max)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok && n >= min && n <= max ? std::optional<int>(n) : std::nullopt;
}

} // namespace

ParsedOptions parseOptions(const QStringList &arguments)
{
    ParsedOptions result;
    auto problem = [&](Kind kind, const QString &where, const QString &what) {
        result.problems.append({kind, where, what});
    };

    // Each option with its values becomes one "-name=values" word for the parser.
    QStringList words{QStringLiteral("torven1-imgconv")};
    QStringList withoutValue;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // Once "--" is seen, every later word, "-out" included, passes through untouched, and "--"
        // itself goes through so the parser reads what follows as positional.
        optionsEnded = optionsEnded || arg == QLatin1String("--");
        const int count = optionsEnded ? 0 : valueCount(arg);
        if (count == 0) {
            words << arg;
            continue;
        }
        QStringList values;
        // Values are taken only while the next word does not start with "-": "-transpcolor 255 0
        // -quiet" takes two values, is reported as missing a value and leaves -quiet as an option.
        while (values.size() < count && i + 1 < arguments.size() &&
               !arguments.at(i + 1).startsWith(QLatin1Char('-')))
            values << arguments.at(++i);
        if (values.size() < count) {
            problem(Kind::MissingValue, arg, QStringLiteral("a value is missing"));
            // Remembered so an -out that lacked its value is not reported a second time as a
            // missing option.
            withoutValue << arg;
        } else
            words << arg + QLatin1Char('=') + values.join(QLatin1Char(' '));
    }

    const QCommandLineOption out(QStringLiteral("out"), {}, QStringLiteral("png"));
    const QCommandLineOption transpcolor(QStringLiteral("transpcolor"), {},
                                         QStringLiteral("R G B"));
    const QCommandLineOption colors(QStringLiteral("colors"), {}, QStringLiteral("N"));
    const QCommandLineOption quiet(QStringLiteral("quiet"));
    const QCommandLineOption deleteInput(QStringLiteral("D"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    QCommandLineParser parser;
    // Makes "-quiet" one long option instead of the single-letter options q, u, i, e, t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({out, transpcolor, colors, quiet, deleteInput, help, version});
    parser.parse(words);

    ConvertOptions &o = result.options;
    // -quiet holds even on a command line that is refused.
    o.quiet = parser.isSet(quiet);
    o.help = parser.isSet(help);
    o.version = parser.isSet(version);
    for (const QString &name : parser.unknownOptionNames())
        problem(Kind::UnknownOption, QLatin1Char('-') + name, QStringLiteral("unknown option"));
    QStringList seen;
    // optionNames lists an option once per occurrence, so each repeat after the first adds one
    // problem.
    for (const QString &name : parser.optionNames()) {
        if (seen.contains(name))
            problem(Kind::RepeatedOption, QLatin1Char('-') + name,
                    QStringLiteral("given more than once"));
        seen << name;
    }
    if (o.help || o.version)
        return result;

    if (parser.isSet(out)) {
        // Lower-cased so "PNG" is accepted, while the problem still quotes the value as given.
        const QString format = parser.value(out).toLower();
        if (kSupportedFormats.contains(format))
            o.outputFormat = format;
        else
            problem(Kind::UnsupportedFormat, parser.value(out),
                    QStringLiteral("only png output is supported"));
    }
    if (parser.isSet(transpcolor)) {
        // The three values were joined by spaces above; a value holding a space of its own
        // ("1 2") gives more than three parts and is refused, never read as two channels.
        const QStringList rgb = parser.value(transpcolor).split(QLatin1Char(' '));
        std::optional<int> channel[3];
        for (int c = 0; c < 3; ++c)
            channel[c] = numberIn(rgb.value(c), 0, 255);
        // Requires exactly three parts, all in range; "-transpcolor 1 2 300" is refused as a
        // whole.
        if (rgb.size() == 3 && channel[0] && channel[1] && channel[2])
            o.transparentColor = qRgb(*channel[0], *channel[1], *channel[2]);
        else
            problem(Kind::BadValue, QStringLiteral("-transpcolor"),
                    QStringLiteral("\"%1\" is not three whole numbers from 0 to 255")
                        .arg(parser.value(transpcolor)));
    }
    if (parser.isSet(colors)) {
        if (const std::optional<int> n = numberIn(parser.value(colors), 2, 256))
            o.maxColors = *n;
        else
            problem(Kind::BadValue, QStringLiteral("-colors"),
                    QStringLiteral("\"%1\" is not a whole number from 2 to 256")
                        .arg(parser.value(colors)));
    }
    o.deleteInput = parser.isSet(deleteInput);

    const QStringList inputs = parser.positionalArguments();
    // Also required when other problems exist, so one run reports all of them together.
    if (!parser.isSet(out) && !withoutValue.contains(QLatin1String("-out")))
        problem(Kind::MissingOption, QStringLiteral("-out"),
                QStringLiteral("no output format given"));
    // Only the first positional argument is converted; later ones are reported below.
    if (inputs.isEmpty())
        problem(Kind::MissingInput, {}, QStringLiteral("no input file given"));
    else if (inputs.first().isEmpty())
        problem(Kind::BadValue, {}, QStringLiteral("the input file name is empty"));
    else
        o.inputPath = inputs.first();
    for (qsizetype i = 1; i < inputs.size(); ++i)
        problem(Kind::ExtraArgument, inputs.at(i),
                QStringLiteral("only one input file is converted"));
    return result;
}

QString usageText()
{
    return QStringLiteral(
        "Usage: torven1-imgconv -out png [-transpcolor R G B] [-colors N] [-quiet] [-D] FILE\n"
        "Turns a BMP screenshot of the window into a PNG beside it.\n"
        "\n"
        "  -out png             write FILE's picture as a PNG beside it, extension png\n"
        "  -transpcolor R G B   pixels of exactly this colour become fully transparent\n"
        "  -colors N            at most N colours (2 to 256), written as a palette\n"
        "  -quiet               print nothing\n"
        "  -D                   delete FILE once the PNG is completely written\n"
        "  -h, --help           show this help\n"
        "  --version            show the version\n"
        "\n"
        "Exit status: 0 converted, 1 the conversion failed, 2 the command line was refused.\n");
}

} // namespace torven::imgconv
