// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Station.h"

#include <cstdint>
#include <span>

#include <QByteArray>
#include <QString>

namespace torven::forward::sids {

// "2024-11-02T07:08:09.123Z" for milliseconds since 1970 UTC.
QString timestamp(qint64 ms);
// "48.1530N", "11.5860E", "0.0000S" for -0.00001 rounds to a plain 0.0000N.
QString latitude(double degrees);
QString longitude(double degrees);

// The form body (application/x-www-form-urlencoded) that submits one frame received at `ms`:
// noradID, source, timestamp, frame (the bytes after the KISS command byte, upper-case hex),
// locator=longLat, longitude, latitude, version. The station must have forwarding on.
QByteArray body(const Station &station, std::span<const std::uint8_t> radioBytes, qint64 ms);

// Whether a KISS frame (command byte first) is one the radio received and servers want: a data
// frame with bytes after its command byte that is no time stamp.
bool isRadioFrame(std::span<const std::uint8_t> kissFrame);

} // namespace torven::forward::sids
