// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AtomicFileWriter.h"
#include "ExportResult.h"
#include "TlmReport.h"

#include <QStringList>

namespace torven {

class RecordStore;

// "Write TLM File": the report of the texts the window shows into ExportPath(".tlm") beside the log
// read last, in the character set `codeset` (the locale's: textencoding::localeCodeset()). A
// target that is one of `batchLogs` is left alone; the file is replaced only when it was written
// completely.
ExportResult exportTlm(const QString &currentLogPath, const ReportTexts &texts,
                       const QStringList &batchLogs, const QByteArray &codeset,
                       const AtomicFileWriter &writer = AtomicFileWriter());

// The texts the window shows once a batch is loaded (the navigator at 1 shows record 1) and the
// user then moves the navigator to `beacon` (1..recordCount). The command-line decoder's --tlm.
ReportTexts viewTextsAfterNavigating(const RecordStore &records, int beacon, const QLocale &locale);

} // namespace torven
