// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "RawFrameList.h"
#include "TimeStamp.h"

#include "decode/FrameBuffer.h"
#include "decode/RecordStore.h"

#include <cstdint>
#include <optional>

#include <QString>

namespace torven {

// What reading logs builds up and what lives as long as the program: the decoded beacons, the
// frame read last, the latest reception time, every frame read, and the log read last.
struct LogSession
{
    // First, so it outlives the records, which refer to the frame bytes it keeps.
    RawFrameList rawFrames;
    RecordStore records{&rawFrames.bytes()};
    FrameBuffer frameBuffer;
    LastTimeStamp lastTimeStamp;
    // Where lastTimeStamp's text lies in the raw frame list, so records refer to it instead of
    // copying it; it holds while lastTimeStamp's generation is the one noted.
    RecordStore::Stamp lastStampKept;
    std::uint32_t lastStampGeneration = 0;
    // lastStampKept's time (RecordStore::rxSecondsCodeOf()), when the framing worked it out.
    std::optional<std::uint32_t> lastStampSeconds;
    QString currentLogPath; // empty until a batch tries a log

    // Forgets the records and the frames and gives their memory back, before other frames are
    // read. The reception time and the frame read last carry over, as from log to log; the
    // beacons before the next time stamp copy its text, since where it lay is gone.
    void startOver()
    {
        records.clear();
        rawFrames.clear();
        lastStampKept = {};
        lastStampSeconds.reset();
        lastStampGeneration = lastTimeStamp.generation() - 1;
    }
};

} // namespace torven
