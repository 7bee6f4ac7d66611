// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "intake/FrameStream.h"
#include "intake/LogStreamReader.h"

#include "decode/BeaconFormat.h"

#include <array>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QLocale>

namespace torven {
struct ReportTexts;
}

namespace torven::cli {

struct RunOutcome
{
    std::optional<ReadProblem> problem; // the log that ended the run
    bool interrupted = false;
};

// Every named log that is a file or a folder must open, checked before anything is written, so
// that a typing error in the tenth name does not leave nine logs' output behind. Standard input,
// FIFOs and devices are opened in their turn only: opening them early could take a writer's data
// or wait for one.
std::optional<ReadProblem> checkLogsOpen(const QList<LogName> &logs);

// Reads the logs in the order given through one stream, so the reception time carries over from
// log to log and beacons are numbered through the batch, until the last log ends, one fails, the
// sink stops the stream or the interrupt flag is raised. `nextLog`, when given, is asked before
// each log after the first whether to go on (a sink on another thread tells whether it stopped).
RunOutcome streamLogs(const QList<LogName> &logs, FrameStream &stream, LogStreamReader &reader,
                      const std::function<bool()> &nextLog = {});

// Keeps beacon N of the beacons going by, for --tlm N, and stops the stream there.
class TlmCapture : public FrameSink
{
public:
    explicit TlmCapture(qint64 wanted) : m_wanted(wanted) {}

    bool beacon(const StreamBeacon &beacon) override;
    bool found() const { return m_found; }
    // The view's texts once the logs are loaded and the navigator moved to N.
    ReportTexts texts(const QLocale &locale) const;

private:
    qint64 m_wanted;
    bool m_found = false;
    std::array<std::uint8_t, kBeaconPayloadLength> m_payload{};
    QByteArray m_rxTime;
};

} // namespace torven::cli
