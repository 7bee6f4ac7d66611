// SPDX-License-Identifier: GPL-3.0-or-later

#include "TimeText.h"

#include "BeaconLookup.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace torven::timetext {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Counting years from March puts the leap day at a year's end; January and February count with
    // the year before.
    y -= m <= 2;
    // Rounds the era down for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 -
    // 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

std::optional<double> secondsOf(QByteArrayView rxTime)
{
    const std::optional<beaconlookup::TimeKey> key = beaconlookup::timeKey(rxTime);
    if (!key)
        return std::nullopt;
    // The key is read as the decimal digits YYYYMMDDhhmmss: 20190213120005 gives 2019-02-13
    // 12:00:05.
    const std::int64_t k = *key;
    const std::int64_t s = k % 100;
    const std::int64_t mi = k / 100 % 100;
    const std::int64_t h = k / 10000 % 100;
    const auto d = static_cast<unsigned>(k / 1000000 % 100);
    const auto mo = static_cast<unsigned>(k / 100000000 % 100);
    const std::int64_t y = k / 10000000000;
    // No leap seconds: every day counts 86,400 s.
    return static_cast<double>(daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s);
}

std::optional<double> Reader::secondsOf(QByteArrayView t)
{
    const auto digit = [&](int at) { return t[at] >= '0' && t[at] <= '9'; };
    const auto two = [&](int at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
    // The fast shape checks only the time's digits and bounds; the date's bytes go through the
    // general rules whenever the date changes.
    if (t.size() == 19 && t[4] == '-' && t[7] == '-' && t[10] == ' ' && t[13] == ':' &&
        t[16] == ':' && digit(11) && digit(12) && digit(14) && digit(15) && digit(17) &&
        digit(18) && two(11) <= 23 && two(14) <= 59 && two(17) <= 59) {
        // The date: ten bytes, compared as two words.
        std::uint64_t head = 0;
        std::uint16_t tail = 0;
        // memcpy reads the bytes whatever their alignment; the ten date bytes are compared as an
        // 8-byte and a 2-byte word.
        std::memcpy(&head, t.data(), 8);
        std::memcpy(&tail, t.data() + 8, 2);
        if (!m_dayKnown || head != m_dateHead || tail != m_dateTail) {
            // The date alone; the general rules check its digits and the day of the month.
            m_dateHead = head;
            m_dateTail = tail;
            m_dayKnown = true;
            // An unreadable date is kept too, so the rest of that day's texts fail without reading
            // the date again.
            m_dayStart = timetext::secondsOf(t.first(10));
        }
        if (!m_dayStart)
            return std::nullopt;
        // For "2019-02-13 12:00:05": the day's start plus 43,205.
        return *m_dayStart + two(11) * 3600 + two(14) * 60 + two(17);
    }
    // Any other shape: the same text as last time gives the time kept for it.
    if (t.size() == m_length &&
        std::memcmp(t.data(), m_text, static_cast<std::size_t>(t.size())) == 0)
        return m_seconds;
    m_seconds = timetext::secondsOf(t);
    m_length = -1; // longer texts are not kept, and never match
    if (t.size() <= qsizetype(sizeof m_text)) {
        std::memcpy(m_text, t.data(), static_cast<std::size_t>(t.size()));
        m_length = t.size();
    }
    return m_seconds;
}

QString utcText(double seconds)
{
    // Floor first and move a negative remainder into the day before: -1 gives day -1 and 86,399 s,
    // that is 1969-12-31 23:59:59.
    const auto total = static_cast<std::int64_t>(std::floor(seconds));
    std::int64_t days = total / 86400;
    std::int64_t rest = total % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01.
    const std::int64_t z = days + 719468;
    // The era rounds down for days before 0000-03-01.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
    // Years are padded to four digits; a larger year shows all its digits.
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(rest / 3600, 2, 10, QLatin1Char('0'))
        .arg(rest / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(rest % 60, 2, 10, QLatin1Char('0'));
}

} // namespace torven::timetext
