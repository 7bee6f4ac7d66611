// SPDX-License-Identifier: GPL-3.0-or-later

#include "StampText.h"

namespace torven::stamptext {

namespace {

// Writes v as two decimal digits; v must be 0..99, which each call here keeps.
void put2(char *out, unsigned v)
{
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
}

} // namespace

bool formatMilliseconds(std::uint64_t ms, char *out)
{
    // The cap keeps the year at 9999 or below, so year / 100 fits two digits; ms is unsigned, so
    // no time before 1970 reaches this.
    if (ms > kLastFourDigitYearMs)
        return false;
    const std::uint64_t seconds = ms / 1000;
    const auto days = static_cast<std::int64_t>(seconds / 86400);
    const auto secondOfDay = static_cast<unsigned>(seconds % 86400);
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const std::int64_t z = days + 719468;
    // Days are never negative here, so plain division gives the 400-year era. For ms = 0: z
    // 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, giving 1970-01-01.
    const std::int64_t era = z / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // The year is counted from March, so January and February belong to the next one.
    const auto year =
        static_cast<unsigned>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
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

} // namespace torven::stamptext
