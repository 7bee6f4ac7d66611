// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "LogSession.h"

#include "decode/BeaconDecoder.h"
#include "decode/BeaconFormat.h"

#include <cstdint>
#include <optional>
#include <span>

namespace torven {

// What one frame does to a session, whether it was read from a log or received live: a time-stamp
// frame sets the reception time, the frame goes to the FrameBuffer and the raw frame list, and a
// 59-byte frame becomes the next record. True when it did.
//
// It needs memory; when there is none it throws std::bad_alloc and the session stays as it was:
// a frame is taken whole or not at all.
//
// `mapped`: the frame comes from the framer of the mapped log the raw frame list began last.
// `loadBuffer` false: the caller loads the FrameBuffer itself (with what loading every frame
// in turn would leave there). `stampKind`: timestamp::classify() of the frame, when the caller
// has it, and `stampSeconds` timestamp::secondsCode() of it.
inline bool intakeFrame(LogSession &session, std::span<const std::uint8_t> frame,
                        bool mapped = false, bool loadBuffer = true,
                        const timestamp::Applied *stampKind = nullptr,
                        std::uint32_t stampSeconds = 0)
{
    LogSession &s = session;
    const bool beacon = frame.size() == kBeaconFrameLength;
    // Whoever classified the frame already knows; else the quick look.
    const bool mayBeStamp =
        stampKind ? *stampKind != timestamp::Applied::No : timestamp::mayBeTimeStamp(frame);
    // Everything that needs memory comes first.
    if (beacon)
        s.records.prepareAppend(
            s.lastStampGeneration == s.lastTimeStamp.generation() ? 0 : RecordStore::kRxTimeLength);
    // The records refer to the bytes of beacons and time stamps: those are kept.
    const std::uint64_t at =
        mapped ? s.rawFrames.appendMapped(frame, beacon || mayBeStamp) : s.rawFrames.append(frame);
    if (mayBeStamp) {
        const timestamp::Applied applied =
            stampKind ? timestamp::applyAs(frame, *stampKind, s.lastTimeStamp)
                      : timestamp::apply(frame, s.lastTimeStamp);
        if (applied != timestamp::Applied::No) {
            // The text of a time stamp lies in the frame just listed, from its second byte.
            s.lastStampKept.kind = applied == timestamp::Applied::Text
                                       ? RecordStore::Stamp::Kind::FrameText
                                       : RecordStore::Stamp::Kind::FrameMilliseconds;
            s.lastStampKept.length = static_cast<std::uint8_t>(s.lastTimeStamp.text().size());
            s.lastStampKept.offset = at + 1;
            s.lastStampSeconds =
                stampKind ? std::optional<std::uint32_t>(stampSeconds) : std::nullopt;
            s.lastStampGeneration = s.lastTimeStamp.generation();
        }
    }
    if (loadBuffer)
        s.frameBuffer.load(frame.data(), frame.size());
    if (!beacon)
        return false;
    BeaconDecoder decoder(s.records);
    if (s.lastStampGeneration == s.lastTimeStamp.generation() && s.lastStampSeconds)
        decoder.decodeKept(at, s.lastStampKept, *s.lastStampSeconds);
    else if (s.lastStampGeneration == s.lastTimeStamp.generation())
        decoder.decodeKept(at, s.lastStampKept);
    else // set by someone else: the text is copied
        decoder.decodeKept(at, s.lastTimeStamp.text());
    return true;
}

} // namespace torven
