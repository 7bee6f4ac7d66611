// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstring>

namespace torven {

// Copies n bytes, n at most 32, without calling the C library's memcpy: copies of a length known
// only at run time go there, and on processors where it uses the 512-bit registers, a few
// million calls of a few bytes each (a reception time per beacon) made the command-line decoder
// nearly three times slower. Each copy here is of a fixed size, which the compiler turns into
// plain moves; the two copies of a size overlap to cover every n in their range.
inline void copySmall(void *to, const void *from, std::size_t n)
{
    auto *d = static_cast<unsigned char *>(to);
    const auto *s = static_cast<const unsigned char *>(from);
    if (n >= 16) {
        std::memcpy(d, s, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            d[i] = s[i];
    }
}

} // namespace torven
