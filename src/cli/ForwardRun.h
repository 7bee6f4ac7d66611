// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "intake/LogStreamReader.h"

#include <csignal>
#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

namespace torven::cli {

struct ForwardRunOptions
{
    QString stationPath;  // empty: the user's station file
    QStringList servers;  // replace the station file's servers when given
    int waitSeconds = 60; // until the outbox is empty, at most
    bool dryRun = false;  // print the requests, send and store nothing
    QString outboxPath;   // empty: the user's outbox
    QList<LogName> logs;
};

inline constexpr int kExitStillWaiting = 4;

// torven1-decode --forward: the beacons of the logs (with their reception times) go into the
// outbox, once per server ever, and the outbox is delivered until it is empty (0), the wait is
// over (4, the rest kept), or *interrupted is raised (4 as well when frames wait). Problems go to
// `report`; the requests of a dry run to `out`.
int runForward(const ForwardRunOptions &options, QIODevice &out,
               const volatile std::sig_atomic_t *interrupted,
               const std::function<void(const QString &)> &report);

} // namespace torven::cli
