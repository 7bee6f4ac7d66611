// SPDX-License-Identifier: GPL-3.0-or-later

#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace torven::numbertext {

int write(double value, char *out)
{
    if (value == 0) { // also turns -0 into "0"
        out[0] = '0';
        return 1;
    }
    // Whole numbers below 10^15 are all the beacon ever holds in its counters: print them
    // directly, the common and fast case.
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        auto magnitude = static_cast<std::uint64_t>(std::fabs(value));
        char digits[20];
        int n = 0;
        while (magnitude != 0) {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        }
        int len = 0;
        if (value < 0)
            out[len++] = '-';
        while (n > 0)
            out[len++] = digits[--n];
        return len;
    }
    // Tenths (the voltages): a value that is exactly some t / 10 prints as t with a point before
    // its last digit. Below 10^14 that text has at most 15 digits, so it is what the general
    // format would give.
    if (std::fabs(value) < 1e13) {
        const double tenths = std::round(value * 10);
        if (tenths / 10 == value) {
            auto magnitude = static_cast<std::uint64_t>(std::fabs(tenths));
            char digits[20];
            int n = 0;
            while (magnitude != 0 || n < 2) {
                digits[n++] = static_cast<char>('0' + magnitude % 10);
                magnitude /= 10;
            }
            int len = 0;
            if (value < 0)
                out[len++] = '-';
            while (n > 1)
                out[len++] = digits[--n];
            out[len++] = '.';
            out[len++] = digits[0];
            return len;
        }
    }
    const auto result = std::to_chars(out, out + kMaxChars, value, std::chars_format::general, 15);
    for (char *p = out; p != result.ptr; ++p) {
        if (*p == 'e')
            *p = 'E';
    }
    return static_cast<int>(result.ptr - out);
}

QString general(double value, const QString &decimalSeparator)
{
    char buf[kMaxChars];
    const int n = write(value, buf);
    QString text = QString::fromLatin1(buf, n);
    if (decimalSeparator != QLatin1String("."))
        text.replace(QLatin1Char('.'), decimalSeparator);
    return text;
}

} // namespace torven::numbertext
