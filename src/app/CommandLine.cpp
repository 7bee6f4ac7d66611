// SPDX-License-Identifier: GPL-3.0-or-later

#include "CommandLine.h"

#include "base/ProgramArguments.h"

#include <torven/version.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFile>

namespace torven::app {

namespace {

const QString kProgram = QStringLiteral("torven1");

// Options Qt's window system takes from the command line itself. They are accepted here so that
// `torven1 -platform offscreen pass1.kss` reads one log, not two; the application object
// removes them from its arguments when it starts.
void addWindowSystemOptions(QCommandLineParser &parser, bool shown)
{
    const auto flags = shown ? QCommandLineOption::Flags()
                             : QCommandLineOption::Flags(QCommandLineOption::HiddenFromHelp);
    static const char *const withValue[] = {
        "platform",        "platformpluginpath", "platformtheme", "plugin",
        "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
        "display",         "geometry",           "name",          "style",
        "stylesheet",      "qmljsdebugger",
    };
    static const char *const alone[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    for (const char *name : withValue) {
        QCommandLineOption option(
            QString::fromLatin1(name),
            QStringLiteral("Qt's window system option -%1.").arg(QLatin1String(name)),
            QStringLiteral("value"));
        option.setFlags(flags);
        parser.addOption(option);
    }
    for (const char *name : alone) {
        QCommandLineOption option(
            QString::fromLatin1(name),
            QStringLiteral("Qt's window system option -%1.").arg(QLatin1String(name)));
        option.setFlags(flags);
        parser.addOption(option);
    }
}

QString helpText(bool all)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("TORVEN-1 Telemetry Beacon Decoder: browse, chart and export the beacons "
                       "of KISS log files.\nThe logs given are read as one batch, in order of "
                       "their names, as if chosen\nwith File > Open Kissfile."));
    parser.addHelpOption();
    parser.addVersionOption();
    addWindowSystemOptions(parser, all);
    parser.addPositionalArgument(QStringLiteral("LOG"), QStringLiteral("KISS log files to open."),
                                 QStringLiteral("[LOG...]"));
    QString text = parser.helpText();
    // Without an application object the parser cannot know the program's name.
    text.replace(QStringLiteral("<executable_name>"), kProgram);
    return text;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments, const QString &workingDir)
{
    QCommandLineParser parser;
    // "-platform offscreen" is one option with its value, as Qt reads it; -h and -v still work.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    addWindowSystemOptions(parser, false);
    parser.addPositionalArgument(QStringLiteral("LOG"), QString());

    CommandLine line;
    if (!parser.parse(arguments)) {
        line.action = CommandLine::Action::UsageError;
        line.text = programargs::usageErrorText(kProgram, programargs::parserError(parser));
        return line;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        line.action = CommandLine::Action::Help;
        line.text = helpText(parser.isSet(QStringLiteral("help-all")));
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        line.text = QStringLiteral("%1 %2\n").arg(kProgram, QString::fromLatin1(kVersion));
        return line;
    }
    const QDir here(workingDir);
    for (const QString &argument : parser.positionalArguments()) {
        // The window opens files by their names as Qt reads them.
        const QString log = QFile::decodeName(programargs::nativeBytes(argument));
        const QString path = here.absoluteFilePath(log);
        // "./pass1.kss" reads better without its "."; a ".." is left alone, since below a
        // symbolic link it is not the folder the name seems to say.
        const bool climbs =
            path.contains(QStringLiteral("/../")) || path.endsWith(QStringLiteral("/.."));
        line.logs << (climbs ? path : QDir::cleanPath(path));
    }
    return line;
}

} // namespace torven::app
