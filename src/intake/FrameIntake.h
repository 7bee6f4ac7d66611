// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "LogSession.h"

#include "decode/BeaconDecoder.h"
#include "decode/BeaconFormat.h"

#include <cstdint>
#include <span>

namespace torven {

// What one frame does to a session, whether it was read from a log or received live: a time-stamp
// frame sets the reception time, the frame goes to the FrameBuffer and the raw frame list, and a
// 59-byte frame becomes the next record. True when it did.
inline bool intakeFrame(LogSession &session, std::span<const std::uint8_t> frame)
{
    if (timestamp::mayBeTimeStamp(frame))
        timestamp::apply(frame, session.lastTimeStamp);
    session.frameBuffer.load(frame.data(), frame.size());
    const std::uint8_t *kept = session.rawFrames.append(frame);
    if (frame.size() != kBeaconFrameLength)
        return false;
    BeaconDecoder(session.records).decode(session.frameBuffer, session.lastTimeStamp.text(), kept);
    return true;
}

} // namespace torven
