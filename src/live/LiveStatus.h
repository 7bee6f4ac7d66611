// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Recording.h"

#include <QString>

namespace torven {

class LiveReception;

// The one-line state of a live reception, as the status line and the command line show it:
// "connected to 127.0.0.1:8001 — 1,204 frames, 87 beacons", "connection lost, retrying in 4 s",
// "could not connect: Connection refused — retrying in 4 s" (the time left, while waiting); from a
// serial TNC "serial port /dev/ttyUSB0 lost, waiting for it". Bytes skipped for frames over 64 KiB
// and a recording that stopped are told at the end.
QString liveStatusText(const LiveReception &reception);

// What is told when the recording's name led to another file or none:
// "pass.kss was removed or moved away: recording into a new file of that name".
QString recordingNameChangeText(const QString &path, Recording::NameChange change);

} // namespace torven
