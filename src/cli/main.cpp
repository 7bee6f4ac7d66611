// SPDX-License-Identifier: GPL-3.0-or-later

#include "CliOptions.h"

#include "export/AtomicFileWriter.h"
#include "export/CsvFormat.h"
#include "export/JsonLinesFormat.h"
#include "export/TlmExport.h"
#include "intake/BatchLoader.h"
#include "intake/LogSession.h"

#include <torven/version.h>

#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>

using namespace torven;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void printError(const QString &line)
{
    std::fprintf(stderr, "torven1-decode: %s\n", qPrintable(line));
}

bool writeOutput(QIODevice &out, const LogSession &session, const cli::CliOptions &options)
{
    switch (options.format) {
    case cli::OutputFormat::Csv:
        return csv::write(out, session.records, csv::defaultCaptions(), localeDecimalSeparator());
    case cli::OutputFormat::Frames:
        return session.rawFrames.writeLines(out, "\n");
    case cli::OutputFormat::Json:
        return jsonlines::write(out, session.records);
    case cli::OutputFormat::Tlm: {
        const QByteArray report = tlm::bytes(viewTextsAfterNavigating(
            session.records, static_cast<int>(options.tlmBeacon), QLocale()));
        return out.write(report) == report.size();
    }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString program = QStringLiteral("torven1-decode");

    const cli::ParseOutcome parsed = cli::parseArguments(args);
    if (!parsed.options) {
        printError(parsed.error);
        std::fputs(qPrintable(cli::usageText(program)), stderr);
        return kExitUsage;
    }
    const cli::CliOptions &options = *parsed.options;
    if (options.help) {
        std::fputs(qPrintable(cli::usageText(program)), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", qPrintable(program), kVersion);
        return 0;
    }

    auto session = std::make_unique<LogSession>();
    const BatchResult batch = loadBatch(*session, options.logs);
    if (batch.problem) {
        const ReadProblem &p = *batch.problem;
        const QString what = p.kind == ReadProblem::Kind::CannotOpen
                                 ? QStringLiteral("cannot open %1: %2")
                                 : QStringLiteral("cannot read %1: %2");
        printError(what.arg(p.path, p.reason));
        return kExitFailure;
    }

    const int beacons = session->records.recordCount();
    if (options.format == cli::OutputFormat::Tlm &&
        (options.tlmBeacon < 1 || options.tlmBeacon > beacons)) {
        printError(QStringLiteral("no beacon %1: the logs hold %2 beacon(s)")
                       .arg(options.tlmBeacon)
                       .arg(beacons));
        return kExitUsage;
    }

    if (options.outputPath.isEmpty()) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || !writeOutput(out, *session, options) ||
            !out.flush()) {
            printError(QStringLiteral("cannot write to standard output"));
            return kExitFailure;
        }
        return 0;
    }

    // Only a complete output replaces the file of that name; the writer shared with the window
    // checks every write and the final flush before it replaces anything.
    const WriteOutcome outcome = AtomicFileWriter().write(
        options.outputPath, [&](QIODevice &out) { return writeOutput(out, *session, options); });
    if (!outcome.ok) {
        printError(QStringLiteral("cannot write %1: %2").arg(options.outputPath, outcome.reason));
        return kExitFailure;
    }
    return 0;
}
