// SPDX-License-Identifier: GPL-3.0-or-later

#include "CsvExport.h"

#include "CsvFormat.h"
#include "ExportPath.h"

#include "intake/LogSession.h"

namespace torven {

ExportResult exportCsv(const LogSession &session, const QStringList &captions,
                       const QString &decimalSeparator, const QStringList &batchLogs,
                       const AtomicFileWriter &writer)
{
    // With no log read there is no folder or name to derive the target from, so nothing is
    // written.
    if (session.currentLogPath.isEmpty())
        return exportresult::noInput();
    const QString path = exportPath(session.currentLogPath, QStringLiteral(".csv"));
    // A target that is one of the batch's logs would be overwritten by its own export; it is
    // refused instead.
    if (isInputPath(path, batchLogs))
        return exportresult::targetIsInput(path);
    // csv::write sets this to the number of lost records it skipped, which makes the result
    // "written without" them.
    int leftOut = 0;
    const WriteOutcome outcome = writer.write(path, [&](QIODevice &out) {
        return csv::write(out, session.records, captions, decimalSeparator, &leftOut);
    });
    if (!outcome.ok)
        return exportresult::failed(path, outcome.reason);
    return leftOut > 0 ? exportresult::writtenWithout(path, leftOut) : exportresult::written(path);
}

} // namespace torven
