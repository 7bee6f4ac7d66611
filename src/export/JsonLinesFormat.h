// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "BeaconNumberTexts.h"

#include "decode/BeaconFormat.h"

#include <array>
#include <cstdint>

#include <QByteArrayView>

namespace torven {

// JSON Lines for scripts: one flat object per beacon and line (LF), UTF-8, keys in this order:
//   record         the beacon's number in the batch, from 1
//   rx_time        its reception time as text, or null when it has none
//   call_signs     "DDDDD -> SSSSSS"
//   beacon_text    the five characters of the beacon text
//   the 22 parameters in table order, each a number under its caption in snake_case with the
//   unit appended where there is one (obc_uptime_s, battery_temperature_c, camera_current_ma),
//   and obc_mode_name ("INIT", "NORM", "SAFE" or null) right after obc_mode.
// Numbers have the digits the CSV file has under the C locale. Texts hold one character per
// received byte (Latin-1), written as UTF-8, control characters escaped. docs/
// torven1-beacon.schema.json describes the object.
namespace jsonlines {

// The key of each parameter, in table order: the beacon format's (decode/BeaconFormat.h).
using torven::kParameterKeys;

// The longest line a beacon can give.
inline constexpr std::size_t kMaxLineLength = 2048;

// Writes text of one character per byte (Latin-1) as the inside of a JSON string, UTF-8,
// control characters, quotes and backslashes escaped; `out` has room for 8 bytes a byte.
// Returns the end.
char *writeText(char *out, QByteArrayView text);

// Writes the lines of beacons, one after another.
class Formatter
{
public:
    // Writes the line of beacon number `record` (frame positions 1..58 at `payload`), LF
    // included, into `out`, which has room for kMaxLineLength bytes; returns the end.
    char *writeLine(char *out, qint64 record, QByteArrayView rxTime, const std::uint8_t *payload);

private:
    static char *writeTexts(char *out, const std::uint8_t *payload);

    BeaconNumberTexts m_numbers{'.'};
    // The call signs and beacon text of the line before, and the positions 1..21 they came from.
    std::uint8_t m_textsFrom[21] = {};
    char m_texts[160] = {};
    std::size_t m_textsLength = 0;
    bool m_textsValid = false;
};

} // namespace jsonlines
} // namespace torven
