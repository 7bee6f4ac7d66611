// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConvertOptions.h"
#include "PngConverter.h"

#include <cstdio>

#include <QStringList>
#include <QtGlobal>

using namespace torven::imgconv;

namespace {

void silentMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

void printProblem(const ConvertProblem &problem)
{
    const QString line =
        problem.where.isEmpty()
            ? QStringLiteral("torven1-imgconv: %1\n").arg(problem.what)
            : QStringLiteral("torven1-imgconv: %1: %2\n").arg(problem.where, problem.what);
    std::fputs(line.toLocal8Bit().constData(), stderr);
}

} // namespace

// torven1-imgconv -out png [-transpcolor R G B] [-colors N] [-quiet] [-D] FILE
// Exit status: 0 converted, 1 the conversion failed, 2 the command line was refused.
int main(int argc, char *argv[])
{
    // No application object: nothing here needs an event loop, and it could only add output.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    const ParsedOptions parsed = parseOptions(arguments);
    const bool quiet = parsed.options.quiet;
    if (quiet) // also keeps the image plug-ins' own warnings off the console
        qInstallMessageHandler(silentMessages);
    if (!parsed.ok()) {
        if (!quiet) {
            for (const ConvertProblem &problem : parsed.problems)
                printProblem(problem);
            std::fputs(usageText().toLocal8Bit().constData(), stderr);
        }
        return 2;
    }

    PngConverter converter(parsed.options);
    const ConvertResult result = converter.convert();
    if (!result.ok()) {
        if (!quiet)
            printProblem(*result.problem);
        return 1;
    }
    if (!quiet)
        std::printf(
            "%s\n",
            qPrintable(
                QStringLiteral("%1 -> %2").arg(parsed.options.inputPath, result.outputPath)));
    return 0;
}
