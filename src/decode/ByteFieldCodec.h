// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include <QString>

namespace torven {

class FrameBuffer;

// A byte array with its own slot numbering, as the field readers see it: slot `lowerBound` is
// bytes[0]. Readers build theirs with slots 1..n.
struct SlotBytes
{
    std::span<const std::uint8_t> bytes;
    int lowerBound = 1;

    // Wider than int: an array whose slots start near INT_MAX has its upper bound beyond it.
    std::int64_t upperBound() const
    {
        return std::int64_t{lowerBound} + static_cast<std::int64_t>(bytes.size()) - 1;
    }
};

// The one message AssembleInteger can raise. The core never shows UI: whoever wants to see it
// (the window, with a message box) installs a handler; without one it is dropped.
using CodecNoticeHandler = std::function<void(const QString &message)>;
void setCodecNoticeHandler(CodecNoticeHandler handler);

inline constexpr const char *kAssembleRangeMessage =
    "Start record can not be greater then End record...!";

// Little-endian assembly of bytes[start..end] into a double, two's complement when !isUnsigned.
// end <= 0 means the array's upper bound. end < start or start < 0: notice, result -1.
// Any other bad range (slot outside the array, bounds beyond a 16-bit counter): result 0.
double AssembleInteger(const SlotBytes &bytes, int start, int end, bool isUnsigned);

// The reader family. Positions are FrameBuffer slot numbers of a field's first byte. The integer
// readers throw std::out_of_range for a field reaching outside slots 1..512; the float readers
// take missing bytes as 0 and never throw.
std::uint8_t ReadU8(const FrameBuffer &fb, std::int16_t position);
std::int16_t ReadS8(const FrameBuffer &fb, std::int16_t position);
double ReadU16LE(const FrameBuffer &fb, std::int16_t position);
double ReadS16LE(const FrameBuffer &fb, std::int16_t position);
double ReadU16BE(const FrameBuffer &fb, std::int16_t position);
double ReadS16BE(const FrameBuffer &fb, std::int16_t position);
double ReadU32LE(const FrameBuffer &fb, std::int16_t position);
double ReadS32LE(const FrameBuffer &fb, std::int16_t position);
double ReadU32BE(const FrameBuffer &fb, std::int16_t position);
double ReadS32BE(const FrameBuffer &fb, std::int16_t position);
double ReadU64LE(const FrameBuffer &fb, std::int16_t position);
double ReadU64BE(const FrameBuffer &fb, std::int16_t position);
float ReadF32LE(const FrameBuffer &fb, std::int16_t position);
float ReadF32BE(const FrameBuffer &fb, std::int16_t position);
double ReadF64LE(const FrameBuffer &fb, std::int16_t position);
double ReadF64BE(const FrameBuffer &fb, std::int16_t position);

} // namespace torven
