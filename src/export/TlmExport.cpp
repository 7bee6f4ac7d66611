// SPDX-License-Identifier: GPL-3.0-or-later

#include "TlmExport.h"

#include "ExportPath.h"

#include "decode/RecordStore.h"

#include <QIODevice>

namespace torven {

// Writes the TLM report beside the last log read, and builds the texts it reports for the
// command-line decoder. exportTlm checks for a missing log first, then for a target that is one of
// the batch logs, and only then encodes the report. The writer gets a callback that succeeds only
// when every byte was written, so a short write counts as a failure.
ExportResult exportTlm(const QString &currentLogPath, const ReportTexts &texts,
                       const QStringList &batchLogs, const QByteArray &codeset,
                       const AtomicFileWriter &writer)
{
    if (currentLogPath.isEmpty())
        return exportresult::noInput();
    const QString path = exportPath(currentLogPath, QStringLiteral(".tlm"));
    if (isInputPath(path, batchLogs))
        return exportresult::targetIsInput(path);
    const QByteArray report = tlm::bytes(texts, codeset);
    const WriteOutcome outcome =
        writer.write(path, [&](QIODevice &out) { return out.write(report) == report.size(); });
    return outcome.ok ? exportresult::written(path) : exportresult::failed(path, outcome.reason);
}

// freshView supplies the captions and units with empty values, then show replaces the values and
// the time line; `beacon` goes unchanged to records.record.
ReportTexts viewTextsAfterNavigating(const RecordStore &records, int beacon, const QLocale &locale)
{
    // Showing a record writes every value box and the time line, so only that record counts.
    ReportTexts texts = ReportTexts::freshView();
    texts.show(records.record(beacon), locale);
    return texts;
}

} // namespace torven
