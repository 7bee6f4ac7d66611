// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "BeaconFormat.h"
#include "BeaconRecord.h"

#include <array>
#include <cstdint>

#include <QByteArrayView>
#include <QString>

namespace torven {

// Decoding straight from the 58 bytes of frame positions 1..58 (payload[p - 1] is position p).
// This is the fast path the record store uses; it gives the same numbers as the field readers.
namespace payload {

namespace detail {
inline constexpr std::array<double, 256> kTenths = [] {
    std::array<double, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[static_cast<std::size_t>(b)] = b / 10.0; // same rounding as a division at run time
    return t;
}();
} // namespace detail

// The field of parameter index as the beacon carries it, before conversion: a byte, or a
// little-endian 16- or 32-bit word.
inline std::uint32_t rawField(const std::uint8_t *payload, int index)
{
    const ParameterInfo &info = kParameterTable[static_cast<std::size_t>(index)];
    const std::uint8_t *p = payload + info.position - 1;
    switch (info.reading) {
    case FieldReading::U8:
        return p[0];
    case FieldReading::U16LE:
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
    case FieldReading::U32LE:
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
    return 0;
}

// The value a raw field stands for. Every conversion keeps the order of the raw fields, so the
// lowest and highest raw field of a run of beacons give its lowest and highest value.
inline double fromRaw(int index, std::uint32_t raw)
{
    switch (kParameterTable[static_cast<std::size_t>(index)].conversion) {
    case FieldConversion::AsRead:
        return raw;
    case FieldConversion::Excess128:
        return static_cast<int>(raw) - 128;
    case FieldConversion::Tenths:
        return detail::kTenths[raw & 0xFF];
    }
    return 0;
}

inline double value(const std::uint8_t *payload, int index)
{
    return fromRaw(index, rawField(payload, index));
}

// The largest raw field parameter index can carry.
inline std::uint32_t rawMaximum(int index)
{
    switch (kParameterTable[static_cast<std::size_t>(index)].reading) {
    case FieldReading::U8:
        return 0xFF;
    case FieldReading::U16LE:
        return 0xFFFF;
    case FieldReading::U32LE:
        return 0xFFFFFFFF;
    }
    return 0;
}

// The character an AX.25 address byte stands for: b / 2 rounded half to even (255 gives 128).
constexpr char16_t addressChar(std::uint8_t b)
{
    const int half = b >> 1;
    if ((b & 1) == 0)
        return static_cast<char16_t>(half);
    return static_cast<char16_t>((half & 1) == 0 ? half : half + 1);
}

QString callSigns(const std::uint8_t *payload);
QString beaconText(const std::uint8_t *payload);

// The whole record of the beacon with these bytes and reception time.
BeaconRecord record(const std::uint8_t *payload, QByteArrayView rxTime);

} // namespace payload
} // namespace torven
