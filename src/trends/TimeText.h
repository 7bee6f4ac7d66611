// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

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

} // namespace torven::timetext
