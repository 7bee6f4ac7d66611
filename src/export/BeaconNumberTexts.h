// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/BeaconFormat.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace torven {

// The text of every value a beacon field can hold, in the general number format with a given
// decimal separator, for writing many beacons fast. A one-byte field has 256 possible values, so
// its texts are made once, by the general formatter itself; wider fields are whole numbers and
// are written digit by digit, which is what the general format gives for them.
class BeaconNumberTexts
{
public:
    // Room a field's text may need, plus the slack write() uses.
    static constexpr std::size_t kMaxFieldLength = 16;

    explicit BeaconNumberTexts(char decimalSeparator = '.');

    // Writes the value of parameter `index` of the beacon whose frame positions 1..58 are at
    // `payload`; returns the end. Up to 8 bytes past the end may be overwritten.
    char *write(char *out, const std::uint8_t *payload, int index) const
    {
        const ParameterInfo &info = kParameterTable[static_cast<std::size_t>(index)];
        return writeAs(out, payload + info.position - 1, info.reading, info.conversion);
    }

    // Writes every field in table order, calling before(out, index) and after(out, index) around
    // each (both return the new end), unrolled at compile time: a beacon a few dozen nanoseconds.
    template <typename Before, typename After>
    char *writeAll(char *out, const std::uint8_t *payload, Before &&before, After &&after) const
    {
        return writeFrom<0>(out, payload, before, after);
    }

    // A whole number in decimal, as the general format writes it.
    static char *writeUnsigned(char *out, std::uint32_t value)
    {
        if (value < 10) {
            *out = static_cast<char>('0' + value);
            return out + 1;
        }
        // Bits give the digits but for one: 1233 / 4096 is just above log10(2).
        const int bits = 32 - __builtin_clz(value);
        int digits = (bits * 1233 >> 12) + 1;
        digits -= value < kPowersOfTen[static_cast<std::size_t>(digits - 1)] ? 1 : 0;
        // Digits from the last one back, two at a time, straight into place.
        char *const end = out + digits;
        char *d = end;
        while (value >= 100) {
            d -= 2;
            std::memcpy(d, &kDigitPairs[static_cast<std::size_t>(value % 100) * 2], 2);
            value /= 100;
        }
        if (value >= 10) {
            d -= 2;
            std::memcpy(d, &kDigitPairs[static_cast<std::size_t>(value) * 2], 2);
        } else {
            *--d = static_cast<char>('0' + value);
        }
        return end;
    }

private:
    static constexpr std::array<std::uint32_t, 10> kPowersOfTen{
        1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    static constexpr std::array<char, 200> kDigitPairs = [] {
        std::array<char, 200> t{};
        for (int i = 0; i < 100; ++i) {
            t[2 * static_cast<std::size_t>(i)] = static_cast<char>('0' + i / 10);
            t[2 * static_cast<std::size_t>(i) + 1] = static_cast<char>('0' + i % 10);
        }
        return t;
    }();

    char *writeAs(char *out, const std::uint8_t *p, FieldReading reading,
                  FieldConversion conversion) const
    {
        switch (reading) {
        case FieldReading::U8:
            return put(out, m_byteTexts[static_cast<std::size_t>(conversion)][p[0]]);
        case FieldReading::U16LE:
            return writeUnsigned(out, static_cast<std::uint32_t>(p[0]) |
                                          static_cast<std::uint32_t>(p[1]) << 8);
        case FieldReading::U32LE:
            return writeUnsigned(out, static_cast<std::uint32_t>(p[0]) |
                                          static_cast<std::uint32_t>(p[1]) << 8 |
                                          static_cast<std::uint32_t>(p[2]) << 16 |
                                          static_cast<std::uint32_t>(p[3]) << 24);
        }
        return out;
    }

    template <int I, typename Before, typename After>
    char *writeFrom(char *out, const std::uint8_t *payload, Before &before, After &after) const
    {
        if constexpr (I == kParameterCount) {
            return out;
        } else {
            constexpr ParameterInfo info = kParameterTable[I];
            out = before(out, I);
            out = writeAs(out, payload + info.position - 1, info.reading, info.conversion);
            out = after(out, I);
            return writeFrom<I + 1>(out, payload, before, after);
        }
    }

    struct Text
    {
        char chars[7];
        std::uint8_t length;
    };
    static char *put(char *out, const Text &text)
    {
        std::memcpy(out, text.chars, sizeof text.chars);
        return out + text.length;
    }

    // Per conversion (as read, excess 128, tenths), the text of each byte value.
    std::array<std::array<Text, 256>, 3> m_byteTexts;
};

} // namespace torven
