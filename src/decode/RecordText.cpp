// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordText.h"

#include "BeaconFormat.h"
#include "base/NumberText.h"

#include <cmath>

#include <QTimeZone>

namespace torven::recordtext {

std::optional<QDateTime> unixSecondsToDate(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc());
    const double ms = std::round(seconds * 1000);
    // Years 100..9999: the range a calendar date of the record view can show.
    constexpr double kFirst = -59011459200000.0; // 0100-01-01
    constexpr double kEnd = 253402300800000.0;   // 10000-01-01
    if (ms < kFirst || ms >= kEnd)
        return std::nullopt;
    return epoch.addMSecs(static_cast<qint64>(ms));
}

namespace {

// The locale's long time format without its time-zone part: the value is calendar arithmetic,
// not a zoned time, and a zone name would be a lie. What only framed the zone goes with it:
// brackets as in "HH:mm:ss (t)" (Spanish, Catalan) or "[t]", a comma as in "HH:mm:ss, t".
QString longTimeFormatWithoutZone(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    auto opens = [](QChar c) { return c == QLatin1Char('(') || c == QLatin1Char('['); };
    auto closes = [](QChar c) { return c == QLatin1Char(')') || c == QLatin1Char(']'); };
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t')) {
            out += c;
            continue;
        }
        while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
            ++i;
        if (!out.isEmpty() && opens(out.back()) && i + 1 < format.size() &&
            closes(format.at(i + 1))) {
            out.chop(1);
            ++i;
        }
    }
    auto separator = [](QChar c) { return c.isSpace() || c == QLatin1Char(','); };
    while (!out.isEmpty() && separator(out.back()))
        out.chop(1);
    while (!out.isEmpty() && separator(out.front()))
        out.remove(0, 1);
    return out.simplified();
}

// The locale's short date with a four-digit year: several locales shorten it to two, which
// cannot tell 1970 from 2070 on a clock that counts to 2106.
QString shortDateFormatFullYear(const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('y')) {
            qsizetype run = 1;
            while (i + run < format.size() && format.at(i + run) == QLatin1Char('y'))
                ++run;
            out += run == 2 ? QStringLiteral("yyyy") : format.mid(i, run);
            i += run - 1;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

QString dateText(const QDateTime &dateTime, const QLocale &locale)
{
    QString date = locale.toString(dateTime.date(), shortDateFormatFullYear(locale));
    if (dateTime.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') +
           locale.toString(dateTime.time(), longTimeFormatWithoutZone(locale));
}

QString obcTimeLine(double unixSeconds, const QLocale &locale)
{
    QString line = QStringLiteral("OBC Time: ");
    if (const auto date = unixSecondsToDate(unixSeconds))
        line += dateText(*date, locale);
    return line;
}

QString numberText(double value, const QLocale &locale)
{
    return numbertext::general(value, locale.decimalPoint());
}

QString modeText(double value, const QLocale &locale)
{
    if (const char *name = modeName(value))
        return QString::fromLatin1(name);
    return numberText(value, locale);
}

} // namespace torven::recordtext
