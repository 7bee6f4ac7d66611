// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

#include <QString>
#include <QStringView>

namespace torven::forward {

// A place on Earth in decimal degrees, north and east positive.
struct GeoPosition
{
    double latitude = 0;  // -90 .. 90
    double longitude = 0; // -180 .. 180

    bool operator==(const GeoPosition &) const = default;
};

namespace maidenhead {

// The centre of the locator's square: 2, 4, 6 or 8 characters ("JN58td"), letters in either
// case. Empty for anything else.
std::optional<GeoPosition> toPosition(QStringView locator);

// The 6-character locator of the square holding the position ("JN58td").
QString fromPosition(const GeoPosition &position);

} // namespace maidenhead
} // namespace torven::forward
