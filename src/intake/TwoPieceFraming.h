// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "KissFramer.h"
#include "TimeStamp.h"

#include "decode/RecordStore.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace torven {

// What framing a whole log gives: every frame in order, the beacons among them with their
// reception times, and the bytes outside frames.
struct FramedLog
{
    struct Beacon
    {
        std::size_t frame = 0; // index into the frames
        ReceptionTime rxTime;
        bool operator==(const Beacon &) const = default;
    };

    std::vector<std::uint8_t> bytes; // the frames' bytes back to back
    std::vector<std::uint64_t> ends; // where each frame ends in `bytes`
    std::vector<Beacon> beacons;     // the 59-byte frames
    std::uint64_t skippedBytes = 0;  // bytes outside frames
    ReceptionTime lastTime;          // the reception time after the log

    std::size_t frameCount() const { return ends.size(); }
    std::span<const std::uint8_t> frame(std::size_t i) const
    {
        const std::uint64_t begin = i == 0 ? 0 : ends[i - 1];
        return {bytes.data() + begin, static_cast<std::size_t>(ends[i] - begin)};
    }
    bool operator==(const FramedLog &) const = default;
};

// Where a log may be cut for framing on two threads. The state of the framing at a byte depends
// on the bytes before it, but it becomes the same whatever they were once the bytes show a
// certain run: by the log rules a FEND, a byte other than FEND and the next FEND (a FEND closes
// an open frame or ends skipped bytes, so after that second FEND a frame may start, whichever it
// was); by the live rules any FEND, which always leaves a frame opened. The first piece frames
// the bytes before `firstEnd`, the second from `secondBegin` on, starting afresh.
struct FramingSeam
{
    std::size_t firstEnd = 0;
    std::size_t secondBegin = 0;
};

// The first seam at or after `from`; none when the bytes from there hold no such run.
std::optional<FramingSeam> findFramingSeam(std::span<const std::uint8_t> log, std::size_t from,
                                           KissFraming framing);

// Frames and decodes a whole log on the calling thread. `before`: the reception time the log
// starts with (the log before it in a batch left it). `log` must be followed by
// KissFramer::kReadPadding readable bytes.
FramedLog frameLog(std::span<const std::uint8_t> log, KissFraming framing,
                   const ReceptionTime &before = {});

// The same on two threads: the log is cut at the first seam at or after `cutNear`, the second
// piece is framed on a thread of its own, and the pieces are joined in order. Beacons of the
// second piece that come before its first time stamp take the reception time the first piece
// ends with. The result is frameLog()'s, byte for byte.
FramedLog frameLogInTwo(std::span<const std::uint8_t> log, KissFraming framing,
                        const ReceptionTime &before, std::size_t cutNear);

} // namespace torven
