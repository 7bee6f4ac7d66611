// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "RawFrameList.h"
#include "TimeStamp.h"

#include "decode/FrameBuffer.h"
#include "decode/RecordStore.h"

#include <QString>

namespace torven {

// What reading logs builds up and what lives as long as the program: the decoded beacons, the
// frame read last, the latest reception time, every frame read, and the log read last.
struct LogSession
{
    // First, so it outlives the records, which point into it.
    RawFrameList rawFrames;
    RecordStore records;
    FrameBuffer frameBuffer;
    LastTimeStamp lastTimeStamp;
    QString currentLogPath; // empty until a batch tries a log
};

} // namespace torven
