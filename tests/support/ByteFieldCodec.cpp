// SPDX-License-Identifier: GPL-3.0-or-later

#include "ByteFieldCodec.h"

#include "decode/FrameBuffer.h"

#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace torven {

namespace {

// Every integer reader fetches its bytes through here, so a field that reaches past the buffer
// throws rather than reading; the float readers use `hasSlot` directly and never come here.
std::uint8_t slotOrThrow(const FrameBuffer &fb, int slot)
{
    if (!FrameBuffer::hasSlot(slot))
        throw std::out_of_range("frame position outside slots 1..512");
    return fb.byteAt(slot);
}

// Little: the field's first frame byte is the least significant. Big: the first frame byte is the
// most significant.
enum class Order
{
    Little,
    Big
};

// Slot 1 of the result is always the least significant byte.
template <std::size_t N>
std::array<std::uint8_t, N> takeBytes(const FrameBuffer &fb, int position, Order order)
{
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t k = 0; k < N; ++k) {
        // With N = 4 and Big, k = 0 lands in bytes[3] and k = 3 in bytes[0]. The array therefore
        // always comes out least significant first, whatever the order in the frame.
        const std::size_t slot = order == Order::Little ? k : N - 1 - k;
        bytes[slot] = slotOrThrow(fb, position + static_cast<int>(k));
    }
    return bytes;
}

// Float readers never fail: a byte outside the buffer stays 0.
template <std::size_t N>
std::array<std::uint8_t, N> takeBytesLenient(const FrameBuffer &fb, int position, Order order)
{
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t k = 0; k < N; ++k) {
        const int slot = position + static_cast<int>(k);
        // A field at slot 511 on a buffer that ends at 512 keeps two real bytes and two zeros.
        // Little order zeroes the high bytes; Big order zeroes the low ones.
        if (FrameBuffer::hasSlot(slot))
            bytes[order == Order::Little ? k : N - 1 - k] = fb.byteAt(slot);
    }
    return bytes;
}

// The array is wrapped as slots 1..N and assembled over slots 1..N. With N from 1 to 8, none of
// AssembleInteger's range failures can be reached, so the result is always the assembled value.
template <std::size_t N> double assemble(const std::array<std::uint8_t, N> &bytes, bool isUnsigned)
{
    return AssembleInteger(SlotBytes{bytes, 1}, 1, static_cast<int>(N), isUnsigned);
}

// The array is least significant first, so copying it straight into T is right only on a
// little-endian host; the second assertion stops the build on any other host.
template <typename T, std::size_t N> T fromLittleEndianImage(const std::array<std::uint8_t, N> &b)
{
    static_assert(sizeof(T) == N);
    static_assert(std::endian::native == std::endian::little);
    T value;
    std::memcpy(&value, b.data(), N);
    return value;
}

} // namespace

double AssembleInteger(const SlotBytes &bytes, int start, int end, bool isUnsigned)
{
    // 64-bit from here on: no bound near INT_MAX can overflow.
    std::int64_t last = end;
    // An empty span returns before `upperBound()` is used, because that bound would be `lowerBound
    // - 1`.
    if (last <= 0) {
        if (bytes.bytes.empty())
            return 0; // an array without slots has no upper bound to take
        last = bytes.upperBound();
    }
    // Only these two range errors raise the notice and give -1; every later failure returns 0
    // silently.
    if (last < start || start < 0) {
        codecNotice(QString::fromLatin1(kAssembleRangeMessage));
        return -1;
    }
    if (start < bytes.lowerBound || start > bytes.upperBound())
        return 0;
    // The byte loop runs on a 16-bit counter: bounds it cannot hold, or a last step past 32767,
    // end the assembly with 0 like any other failure inside it.
    if (start >= 32767 || last > 32767 || (last == 32767 && start < last))
        return 0;
    // This check comes after the counter check, so a range that fails both still gives 0 either
    // way.
    if (last > bytes.upperBound())
        return 0;

    // Converts a slot number to a span index: slot `lowerBound` is index 0.
    auto at = [&](std::int64_t slot) {
        return static_cast<double>(bytes.bytes[static_cast<std::size_t>(slot - bytes.lowerBound)]);
    };
    // Example with bytes {0x34, 0x12} over slots 1..2: value = 52, then weight = 256 and value +=
    // 18 × 256, giving 4660. For signed {0xFF, 0xFF}: 255 + (255 − 256) × 256 = −1.
    double value = at(start);
    double weight = 1;
    for (std::int64_t i = std::int64_t{start} + 1; i <= last; ++i) {
        weight *= 256;
        const double b = at(i);
        // Only the most significant byte carries the sign, so a negative byte in the middle is
        // still added as unsigned.
        if (i == last && !isUnsigned && b >= 128)
            value += (b - 256) * weight;
        else
            value += b * weight;
    }
    // A double holds integers exactly only up to 2^53, so an eight-byte value above that comes
    // back rounded.
    return value;
}

std::uint8_t ReadU8(const FrameBuffer &fb, std::int16_t position)
{
    return slotOrThrow(fb, position);
}

// Example: byte 200 gives 200 − 256 = −56; bytes 0..127 are returned unchanged.
std::int16_t ReadS8(const FrameBuffer &fb, std::int16_t position)
{
    const int b = slotOrThrow(fb, position);
    return static_cast<std::int16_t>(b > 127 ? b - 256 : b);
}

// Example: frame bytes 0x34 0x12 give 4660 here. ReadU16BE reads the same bytes as 13330.
double ReadU16LE(const FrameBuffer &fb, std::int16_t p)
{
    return assemble(takeBytes<2>(fb, p, Order::Little), true);
}
double ReadS16LE(const FrameBuffer &fb, std::int16_t p)
{
    return assemble(takeBytes<2>(fb, p, Order::Little), false);
}
double ReadU16BE(const FrameBuffer &fb, std::int16_t p)
{
    return assemble(takeBytes<2>(fb, p, Order::Big), true);
}
double ReadS16BE(const FrameBuffer &fb, std::int16_t p)
{
    return assemble(takeBytes<2>(fb, p, Order::Big), false);
}
double ReadU32LE(const FrameBuffer &fb, std::int16_t p)
{
    return assemble(takeBytes<4>(fb, p, Order::Little), true);
}
double ReadS32LE(const FrameBuffer &fb, std::int16_t p)
{
    return assemble(takeBytes<4>(fb, p, Order::Little), false);
}
double ReadU32BE(const FrameBuffer &fb, std::int16_t p)
{
    return assemble(takeBytes<4>(fb, p, Order::Big), true);
}
double ReadS32BE(const FrameBuffer &fb, std::int16_t p)
{
    return assemble(takeBytes<4>(fb, p, Order::Big), false);
}
// Only unsigned readers exist at 64 bits.
double ReadU64LE(const FrameBuffer &fb, std::int16_t p)
{
    return assemble(takeBytes<8>(fb, p, Order::Little), true);
}
double ReadU64BE(const FrameBuffer &fb, std::int16_t p)
{
    return assemble(takeBytes<8>(fb, p, Order::Big), true);
}

// The frame bytes are reordered into host order, then reinterpreted as IEEE bits. A field partly
// outside the buffer still yields a number, built from the zero-filled bytes.
float ReadF32LE(const FrameBuffer &fb, std::int16_t p)
{
    return fromLittleEndianImage<float>(takeBytesLenient<4>(fb, p, Order::Little));
}
float ReadF32BE(const FrameBuffer &fb, std::int16_t p)
{
    return fromLittleEndianImage<float>(takeBytesLenient<4>(fb, p, Order::Big));
}
double ReadF64LE(const FrameBuffer &fb, std::int16_t p)
{
    return fromLittleEndianImage<double>(takeBytesLenient<8>(fb, p, Order::Little));
}
double ReadF64BE(const FrameBuffer &fb, std::int16_t p)
{
    return fromLittleEndianImage<double>(takeBytesLenient<8>(fb, p, Order::Big));
}

} // namespace torven
