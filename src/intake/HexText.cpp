// SPDX-License-Identifier: GPL-3.0-or-later

#include "HexText.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torven {

char *hex::write(const std::uint8_t *bytes, std::size_t n, char *out)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // 16 bytes at a time: split into nibbles, map 0..9 to '0'..'9' and 10..15 to 'A'..'F', then
    // interleave high and low nibbles into 32 characters.
    const __m128i low4 = _mm_set1_epi8(0x0F);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i letters = _mm_set1_epi8('A' - '0' - 10);
    auto digits = [&](__m128i nibbles) {
        const __m128i isLetter = _mm_cmpgt_epi8(nibbles, nine);
        return _mm_add_epi8(_mm_add_epi8(nibbles, zero), _mm_and_si128(isLetter, letters));
    };
    auto sixteen = [&](std::size_t at, char *to) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at));
        const __m128i hi = digits(_mm_and_si128(_mm_srli_epi16(v, 4), low4));
        const __m128i lo = digits(_mm_and_si128(v, low4));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_unpacklo_epi8(hi, lo));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 16), _mm_unpackhi_epi8(hi, lo));
    };
    if (n >= 16) {
        for (; i + 16 <= n; i += 16) {
            sixteen(i, out);
            out += 32;
        }
        // The last few bytes: once more over the last 16, which writes what stands there again.
        if (i < n)
            sixteen(n - 16, out + 2 * (n - i) - 32);
        return out + 2 * (n - i);
    }
#endif
    for (; i < n; ++i) {
        std::memcpy(out, &kDigitPairs[static_cast<std::size_t>(bytes[i]) * 2], 2);
        out += 2;
    }
    return out;
}

} // namespace torven
