// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace torven {

// How a record's values read as text in the record view, the report and the chart.
namespace recordtext {

// 1970-01-01 00:00:00 plus the seconds, in plain calendar arithmetic (every day 86,400 s, no time
// zone). Nothing when the date cannot be formed (beyond the years 100..9999).
std::optional<QDateTime> unixSecondsToDate(double seconds);

// The locale's short date and long time, the date alone at midnight; never a time-zone name.
QString dateText(const QDateTime &dateTime, const QLocale &locale);

// "OBC Time: " and the on-board date, or the prefix alone when there is none.
QString obcTimeLine(double unixSeconds, const QLocale &locale);

// A value in the general number format with the locale's decimal separator.
QString numberText(double value, const QLocale &locale);

// The OBC mode as the record view and the report show it: its name ("INIT", "NORM", "SAFE"), or
// for a mode without a name its number, so a beacon never shows another beacon's mode.
QString modeText(double value, const QLocale &locale);

} // namespace recordtext
} // namespace torven
