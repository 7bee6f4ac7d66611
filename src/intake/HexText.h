// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstdint>

namespace torven {

namespace hex {
// Two uppercase digits per byte value, for listing frames without per-byte formatting.
inline constexpr std::array<char, 512> kDigitPairs = [] {
    std::array<char, 512> t{};
    constexpr char digits[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        t[2 * static_cast<std::size_t>(b)] = digits[b >> 4];
        t[2 * static_cast<std::size_t>(b) + 1] = digits[b & 15];
    }
    return t;
}();

// Writes 2 * n uppercase hex digits for n bytes; returns the end of what was written.
char *write(const std::uint8_t *bytes, std::size_t n, char *out);
} // namespace hex

} // namespace torven
