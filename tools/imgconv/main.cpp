// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConvertOptions.h"
#include "PngConverter.h"

#include "base/ProgramArguments.h"
#include "export/AtomicFileWriter.h"

#include <torven/version.h>

#include <cstdio>

#include <QStringList>
#include <QtGlobal>

using namespace torven::imgconv;

namespace {

void silentMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

const QString kProgram = QStringLiteral("torven1-imgconv");

QString problemText(const ConvertProblem &problem)
{
    return problem.where.isEmpty() ? problem.what
                                   : QStringLiteral("%1: %2").arg(problem.where, problem.what);
}

} // namespace

// torven1-imgconv -out png [-transpcolor R G B] [-colors N] [-quiet] [-D] FILE
// Exit status: 0 converted, 1 the conversion failed, 2 the command line was refused.
int main(int argc, char *argv[])
{
    // No application object: nothing here needs an event loop, and it could only add output.
    torven::reportFileSizeLimitAsWriteError();
    const QStringList arguments = torven::programargs::fromArgv(argc, argv);

    const ParsedOptions parsed = parseOptions(arguments);
    const bool quiet = parsed.options.quiet;
    if (quiet) // also keeps the image plug-ins' own warnings off the console
        qInstallMessageHandler(silentMessages);
    if (parsed.options.help) {
        std::fputs(usageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::printf("%s %s\n", qPrintable(kProgram), torven::kVersion);
        return 0;
    }
    if (!parsed.ok()) {
        if (quiet)
            return torven::programargs::kExitUsage;
        return torven::programargs::usageError(kProgram, problemText(parsed.problems.first()));
    }
    // The converter opens files through Qt, which knows names as UTF-8 only.
    if (!torven::programargs::isPlainText(parsed.options.inputPath)) {
        if (!quiet)
            torven::programargs::usageError(
                kProgram,
                QStringLiteral("%1: the name is not UTF-8").arg(parsed.options.inputPath));
        return torven::programargs::kExitUsage;
    }

    PngConverter converter(parsed.options);
    const ConvertResult result = converter.convert();
    if (!result.ok()) {
        if (!quiet)
            torven::programargs::printError(kProgram, problemText(*result.problem));
        return 1;
    }
    if (!quiet)
        std::printf(
            "%s\n",
            qPrintable(
                QStringLiteral("%1 -> %2").arg(parsed.options.inputPath, result.outputPath)));
    return 0;
}
