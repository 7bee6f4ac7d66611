// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <optional>

#include <QByteArrayView>
#include <QString>

namespace torven::timetext {

// Seconds since 1970-01-01 00:00:00 UTC of a reception-time text, in any shape the record store
// holds and "Go to beacon" reads ("2019-02-13 12:00:05", "13.02.2019 12:00"); the texts carry no
// zone and are taken as UTC. Nothing when the text names no time.
std::optional<double> secondsOf(QByteArrayView rxTime);

// "YYYY-MM-DD hh:mm:ss" (UTC) of whole seconds since 1970; fractions are cut.
QString utcText(double seconds);

// secondsOf() for the reception times of many beacons in a row, fast for what logs nearly always
// hold: "YYYY-MM-DD hh:mm:ss" on the same day as the one before (its date is converted once), or
// a text of another shape again. Gives what secondsOf() gives for every text.
class Reader
{
public:
    std::optional<double> secondsOf(QByteArrayView rxTime);

private:
    // The last text in another shape, and its time.
    char m_text[19] = {};
    qsizetype m_length = -1;
    std::optional<double> m_seconds;
    // The date of the last "YYYY-MM-DD hh:mm:ss" text, and its start.
    std::uint64_t m_dateHead = 0;
    std::uint16_t m_dateTail = 0;
    bool m_dayKnown = false;
    std::optional<double> m_dayStart;
};

} // namespace torven::timetext
