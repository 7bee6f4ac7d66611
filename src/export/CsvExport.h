// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AtomicFileWriter.h"
#include "ExportResult.h"

#include <QStringList>

namespace torven {

struct LogSession;

// "Write CSV File": every decoded beacon of the session into ExportPath(".csv") beside the log
// read last, in the format of csv::write. `captions` are the 22 parameter captions as the window
// shows them, `batchLogs` the logs of the batch read last; a target that is one of them is left
// alone. The file is replaced only when it was written completely.
ExportResult exportCsv(const LogSession &session, const QStringList &captions,
                       const QString &decimalSeparator, const QStringList &batchLogs,
                       const AtomicFileWriter &writer = AtomicFileWriter());

} // namespace torven
