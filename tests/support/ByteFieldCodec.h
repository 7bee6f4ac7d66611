// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The field-by-field codec: every value read byte by byte through AssembleInteger, as the decoder
// first did. The reference the store's fast decoding is checked against in the tests and the
// fuzz targets; the program itself decodes through BeaconPayload.

#include "decode/CodecNotice.h"

#include <cstdint>
#include <span>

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

// Little-endian assembly of bytes[start..end] into a double, two's complement when !isUnsigned.
// end <= 0 means the array's upper bound. end < start or start < 0: codecNotice() of
// kAssembleRangeMessage, result -1.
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
