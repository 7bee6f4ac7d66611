// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "LineWriter.h"

#include "live/Endpoint.h"
#include "live/LiveFeed.h"
#include "live/SerialDevice.h"

#include <csignal>
#include <functional>
#include <optional>

#include <QString>

class QIODevice;

namespace torven::cli {

struct LiveRunOptions
{
    Endpoint server;
    std::optional<SerialDevice> serial; // set: frames from this serial TNC, not the server
    LineFormat format = LineFormat::Csv;
    char decimalSeparator = '.';
    QString recordPath; // empty: nothing recorded
    bool retry = false;
    LiveFeed::Tap tap; // sees every frame received, for forwarding
};

// torven1-decode --connect and --serial: every frame from a KISS TCP server or serial TNC goes
// through the line writer the moment it arrives, each line leaving at once. States and problems go
// to `report` (a line on standard error). It ends when the server closes the connection (without
// retry), when no connection can be made (without retry), when the output fails, or when
// *interrupted is raised (Ctrl-C, TERM). A serial TNC that goes away is waited for. Returns the
// exit status.
int runLive(const LiveRunOptions &options, QIODevice &out,
            const volatile std::sig_atomic_t *interrupted,
            const std::function<void(const QString &)> &report);

} // namespace torven::cli
