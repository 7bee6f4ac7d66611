// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <optional>

#include <QByteArrayView>
#include <QString>

namespace torven {

class RecordStore;

// Finding a beacon by its number or by its reception time.
namespace beaconlookup {

// A reception time as a number that orders like the time: year, month, day, hour, minute and
// second, each in its own digits. No time zone: the texts of a log carry none.
using TimeKey = std::int64_t;

// The time a reception-time text names: year-month-day (with "-", "/" or ".") or day.month.year,
// then optionally hours, minutes and seconds ("2019-02-13 12:00:05", "13.02.2019 12:00").
// Missing time parts count as 0; anything after the seconds (a fraction, a zone) is ignored.
std::optional<TimeKey> timeKey(QByteArrayView text);

// What the user typed into "Go to beacon…".
struct Target
{
    enum class Kind
    {
        Number, // a beacon number, "12" or "#12"
        Time,   // a reception time; a time of day alone is taken on the day given
        Invalid,
    };
    Kind kind = Kind::Invalid;
    int number = 0;
    TimeKey time = 0;
};

// `dayOf` gives the day for a time of day typed alone (the reception time of the beacon on
// screen); without it such an entry is invalid.
Target parseTarget(const QString &text, std::optional<TimeKey> dayOf = std::nullopt);

// The beacon received first at or after `time`: the earliest reception time not before it, the
// lowest number among equal ones. 0 when there is none. Beacons whose reception time names no
// time are passed over.
int firstAtOrAfter(const RecordStore &records, TimeKey time);

// "YYYY-MM-DD hh:mm:ss" of a key, for messages.
QString timeText(TimeKey time);

} // namespace beaconlookup
} // namespace torven
