// SPDX-License-Identifier: GPL-3.0-or-later

#include "DecodeRun.h"

#include "decode/RecordStore.h"
#include "export/TlmExport.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace torven::cli {

// Tries each named log in list order and returns the first problem, or nullopt when every log
// passes or the list is empty. A name that stat cannot reach fails with the system's reason, and a
// folder fails outright. Only regular files are actually opened; FIFOs and devices pass unopened.
std::optional<ReadProblem> checkLogsOpen(const QList<LogName> &logs)
{
    const LogStreamReader reader;
    for (const LogName &log : logs) {
        if (log.standardInput)
            continue;
        auto cannotOpen = [&](const QString &reason) {
            return ReadProblem{ReadProblem::Kind::CannotOpen, log.shown, reason, 0};
        };
        struct stat st
        {};
        if (::stat(log.path.constData(), &st) != 0)
            return cannotOpen(systemReason(errno));
        if (S_ISDIR(st.st_mode))
            return cannotOpen(QStringLiteral("it is a folder"));
        // A regular file is opened as the reading will open it.
        if (S_ISREG(st.st_mode)) {
            // Only the problem of the trial open is looked at; the opened log itself is not kept.
            if (std::optional<ReadProblem> problem = reader.open(log).problem)
                return problem;
        }
    }
    return std::nullopt;
}

// The outcome is overwritten for each log, and the loop breaks on a problem or an interrupt, so
// the result describes the log that ended the run. An empty list gives a default outcome with no
// problem and no interrupt.
RunOutcome streamLogs(const QList<LogName> &logs, FrameStream &stream, LogStreamReader &reader,
                      const std::function<bool()> &nextLog)
{
    RunOutcome outcome;
    bool first = true;
    for (const LogName &name : logs) {
        // The first log is read without asking `nextLog`; only the later ones are gated by it.
        if (stream.stopped() || (!first && nextLog && !nextLog()))
            break;
        first = false;
        const OpenOutcome opened = reader.open(name);
        StreamReadResult read;
        if (!opened.problem && !opened.interrupted)
            read = reader.read(opened.log, name, stream);
        outcome.interrupted = opened.interrupted || read.interrupted;
        // A failure to open takes precedence, because reading never ran in that case.
        outcome.problem = opened.problem ? opened.problem : read.problem;
        if (outcome.interrupted || outcome.problem)
            break;
    }
    return outcome;
}

// Returns true to let the stream go on and false to stop it once record N has been kept. The
// payload and the reception time are copied, so texts() can still use them after the call.
bool TlmCapture::beacon(const StreamBeacon &beacon)
{
    if (beacon.record != m_wanted)
        return true;
    std::copy_n(beacon.payload, kBeaconPayloadLength, m_payload.begin());
    m_rxTime = beacon.rxTime.toByteArray();
    m_found = true;
    return false;
}

ReportTexts TlmCapture::texts(const QLocale &locale) const
{
    // Showing a record sets every text of the view, so beacon N alone makes the report.
    RecordStore store;
    store.append(m_payload.data(), m_rxTime);
    // The store holds this one record, so navigating to position 1 shows beacon N.
    return viewTextsAfterNavigating(store, 1, locale);
}

} // namespace torven::cli
