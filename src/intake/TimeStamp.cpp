// SPDX-License-Identifier: GPL-3.0-or-later

#include "TimeStamp.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torven {

namespace timestamp {

namespace {

constexpr std::array<bool, 256> kIsText = [] {
    std::array<bool, 256> t{};
    for (int b = 0x20; b <= 0x7E; ++b)
        t[static_cast<std::size_t>(b)] = true;
    t['\t'] = t['\r'] = t['\n'] = true;
    return t;
}();

bool isDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// 9999-12-31 23:59:59.999 UTC: the last instant with a four-digit year.
constexpr std::uint64_t kLastFourDigitYearMs = 253402300799999ULL;

void put2(char *out, unsigned v)
{
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
}

} // namespace

bool isTextTimeStamp(std::span<const std::uint8_t> frame)
{
    if (frame.size() < 2)
        return false;
    const std::span<const std::uint8_t> text = frame.subspan(1);
    std::size_t i = 0;
#if defined(__SSE2__)
    // 16 bytes at a time: printable is 0x20..0x7E as signed bytes (0x80 and up are negative).
    const __m128i below = _mm_set1_epi8(0x1F);
    const __m128i above = _mm_set1_epi8(0x7F);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    auto allText = [&](const std::uint8_t *at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
        const __m128i control = _mm_or_si128(_mm_cmpeq_epi8(v, tab),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        return _mm_movemask_epi8(_mm_or_si128(printable, control)) == 0xFFFF;
    };
    if (text.size() >= 16) {
        for (; i + 16 <= text.size(); i += 16) {
            if (!allText(text.data() + i))
                return false;
        }
        // The last bytes: one more load that overlaps what was already checked.
        if (i < text.size() && !allText(text.data() + text.size() - 16))
            return false;
        i = text.size();
    }
#endif
    for (; i < text.size(); ++i) {
        if (!kIsText[text[i]])
            return false;
    }
    for (std::size_t j = 0; j + 4 <= text.size(); ++j) {
        if (text[j] == '2' && text[j + 1] == '0' && isDigit(text[j + 2]) && isDigit(text[j + 3]))
            return true;
    }
    return false;
}

bool formatMilliseconds(std::uint64_t ms, char *out)
{
    if (ms > kLastFourDigitYearMs)
        return false;
    const std::uint64_t seconds = ms / 1000;
    const auto days = static_cast<std::int64_t>(seconds / 86400);
    const auto secondOfDay = static_cast<unsigned>(seconds % 86400);
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const auto year = static_cast<unsigned>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
    put2(out, year / 100);
    put2(out + 2, year % 100);
    out[4] = '-';
    put2(out + 5, month);
    out[7] = '-';
    put2(out + 8, day);
    out[10] = ' ';
    put2(out + 11, secondOfDay / 3600);
    out[13] = ':';
    put2(out + 14, secondOfDay / 60 % 60);
    out[16] = ':';
    put2(out + 17, secondOfDay % 60);
    return true;
}

bool apply(std::span<const std::uint8_t> frame, LastTimeStamp &stamp)
{
    if (frame.size() == kMillisecondsFrameLength && frame[0] == kMillisecondsCommand) {
        std::uint64_t ms = 0;
        for (std::size_t i = 1; i < kMillisecondsFrameLength; ++i)
            ms = ms << 8 | frame[i];
        char text[19];
        if (formatMilliseconds(ms, text)) {
            stamp.set(QByteArrayView(text, 19));
            return true;
        }
    }
    if (isTextTimeStamp(frame)) {
        stamp.set(QByteArrayView(reinterpret_cast<const char *>(frame.data() + 1),
                                 static_cast<qsizetype>(frame.size() - 1)));
        return true;
    }
    return false;
}

} // namespace timestamp
} // namespace torven
