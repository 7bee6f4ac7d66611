// SPDX-License-Identifier: GPL-3.0-or-later

#include "BeaconLookup.h"

#include "RecordStore.h"

#include <array>

namespace torven::beaconlookup {

namespace {

struct Group
{
    int value = 0;
    int digits = 0;
    char after = 0; // the character after the group, 0 at the end
};

// Up to seven groups of digits, with the character that ends each. At most 9 digits a group.
int digitGroups(QByteArrayView text, std::array<Group, 7> &groups)
{
    int n = 0;
    qsizetype i = 0;
    while (i < text.size() && n < int(groups.size())) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        Group g;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (g.digits == 9)
                return -1;
            g.value = g.value * 10 + (text[i] - '0');
            ++g.digits;
            ++i;
        }
        g.after = i < text.size() ? text[i] : '\0';
        groups[std::size_t(n++)] = g;
    }
    return n;
}

int daysIn(int year, int month)
{
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[std::size_t(month - 1)];
}

std::optional<TimeKey> keyOf(int y, int mo, int d, int h, int mi, int s)
{
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > daysIn(y, mo) || h > 23 || mi > 59 ||
        s > 59)
        return std::nullopt;
    return ((((TimeKey(y) * 100 + mo) * 100 + d) * 100 + h) * 100 + mi) * 100 + s;
}

bool isDateSeparator(char c)
{
    return c == '-' || c == '/' || c == '.';
}

// Hours, minutes, seconds from groups[first..]: each after the first must follow a ":".
std::optional<std::array<int, 3>> timeOfDay(const std::array<Group, 7> &g, int first, int n)
{
    std::array<int, 3> hms{0, 0, 0};
    for (int k = 0; k < 3 && first + k < n; ++k) {
        const Group &part = g[std::size_t(first) + std::size_t(k)];
        if (part.digits > 2 || (k > 0 && g[std::size_t(first + k - 1)].after != ':'))
            break;
        if (k == 0 && part.after != ':')
            return std::nullopt; // an hour alone is no time
        hms[std::size_t(k)] = part.value;
    }
    return hms;
}

std::optional<TimeKey> dateTime(const std::array<Group, 7> &g, int n)
{
    if (n < 3 || !isDateSeparator(g[0].after) || !isDateSeparator(g[1].after))
        return std::nullopt;
    int y = 0;
    int mo = g[1].value;
    int d = 0;
    if (g[0].digits == 4 && g[2].digits <= 2) {
        y = g[0].value;
        d = g[2].value;
    } else if (g[2].digits == 4 && g[0].digits <= 2) {
        d = g[0].value;
        y = g[2].value;
    } else {
        return std::nullopt;
    }
    std::array<int, 3> hms{0, 0, 0};
    if (n > 3) {
        const auto t = timeOfDay(g, 3, n);
        if (t)
            hms = *t;
    }
    return keyOf(y, mo, d, hms[0], hms[1], hms[2]);
}

} // namespace

namespace {

// "YYYY-MM-DD hh:mm:ss", the form nearly every log writes, with digits at every digit place.
bool isIsoTime(QByteArrayView t)
{
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' ||
        t[16] != ':')
        return false;
    static constexpr int kDigits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    for (int at : kDigits)
        if (t[at] < '0' || t[at] > '9')
            return false;
    return true;
}

// Such a text, read at fixed places.
std::optional<TimeKey> isoTimeKey(QByteArrayView t)
{
    const auto two = [&](int at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
    return keyOf(two(0) * 100 + two(2), two(5), two(8), two(11), two(14), two(17));
}

} // namespace

std::optional<TimeKey> timeKey(QByteArrayView text)
{
    // Any other text, one of that shape with something else in a digit place too, is read by
    // the general rules, whatever its length.
    if (isIsoTime(text))
        return isoTimeKey(text);
    std::array<Group, 7> g{};
    const int n = digitGroups(text, g);
    if (n < 0)
        return std::nullopt;
    return dateTime(g, n);
}

Target parseTarget(const QString &typed, std::optional<TimeKey> dayOf)
{
    Target target;
    QString text = typed.trimmed();
    if (text.startsWith(QLatin1Char('#')))
        text = text.sliced(1).trimmed();
    if (text.isEmpty())
        return target;

    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (isNumber && text.at(0).isDigit()) {
        target.kind = Target::Kind::Number;
        target.number = number;
        return target;
    }

    const QByteArray bytes = text.toLatin1();
    std::array<Group, 7> g{};
    const int n = digitGroups(bytes, g);
    if (n <= 0)
        return target;
    // Nothing but digits, separators and spaces: "2019-02-13T12:00" and "12:00" are times,
    // "beacon 12" is not.
    for (char c : bytes)
        if (!((c >= '0' && c <= '9') || isDateSeparator(c) || c == ':' || c == ' ' || c == 'T'))
            return target;

    if (const auto key = dateTime(g, n)) {
        target.kind = Target::Kind::Time;
        target.time = *key;
        return target;
    }
    if (g[0].after == ':' && dayOf) {
        const auto hms = timeOfDay(g, 0, n);
        const TimeKey day = *dayOf / 1000000;
        if (hms) {
            if (const auto key = keyOf(int(day / 10000), int(day / 100 % 100), int(day % 100),
                                       (*hms)[0], (*hms)[1], (*hms)[2])) {
                target.kind = Target::Kind::Time;
                target.time = *key;
            }
        }
    }
    return target;
}

int firstAtOrAfter(const RecordStore &records, TimeKey time)
{
    int best = 0;
    TimeKey bestKey = 0;
    // Beacons of one pass may share their time stamp: a text is parsed once for all of them.
    ReceptionTime lastText;
    std::optional<TimeKey> lastKey;
    for (int slot = 1; slot <= records.recordCount(); ++slot) {
        const ReceptionTime rx = records.rxTime(slot);
        if (slot == 1 || !(rx == lastText)) {
            lastText = rx;
            lastKey = timeKey(rx.view());
        }
        if (lastKey && *lastKey >= time && (best == 0 || *lastKey < bestKey)) {
            best = slot;
            bestKey = *lastKey;
            if (bestKey == time)
                break; // no later beacon can be closer, and earlier ones were looked at
        }
    }
    return best;
}

QString timeText(TimeKey time)
{
    const TimeKey s = time % 100;
    const TimeKey mi = time / 100 % 100;
    const TimeKey h = time / 10000 % 100;
    const TimeKey d = time / 1000000 % 100;
    const TimeKey mo = time / 100000000 % 100;
    const TimeKey y = time / 10000000000;
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(mo, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'))
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(mi, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

} // namespace torven::beaconlookup
