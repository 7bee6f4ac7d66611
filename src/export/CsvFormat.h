// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "BeaconNumberTexts.h"

#include <cstdint>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

class QIODevice;

namespace torven {

class RecordStore;

// The semicolon file of all decoded beacons: a header "time;" and the 22 captions, then one line
// per record 1..RecordCount with its reception time and its 22 values. Every field is followed by
// ";", every line by CR LF. 8-bit text, one byte per character. Only a reception time that could
// split the line or be taken for a formula is quoted (see writeText); other files hold no quote.
namespace csv {

// Captions of the parameters in table order, as the header names them.
QStringList defaultCaptions();

// "time;" and the captions, each followed by ";", then CR LF.
QByteArray headerLine(const QStringList &captions);

// A text field as the file holds it: within quotes when it holds ";", a quote, CR or LF (a quote
// doubled), and after a "'" when it starts with "=", "+", "-" or "@", so that a spreadsheet reads
// it as text, never as a formula. Any other text stands as it is. Writes at most
// 2 * size + 3 bytes; returns the end.
char *writeText(char *out, QByteArrayView text);

// The longest line a beacon can give.
inline constexpr std::size_t kMaxLineLength =
    (2 * 19 + 3) + 1 + kParameterCount * (BeaconNumberTexts::kMaxFieldLength + 1) + 2;

// Writes the line of one beacon (frame positions 1..58 at `payload`) into `out`, which has room
// for kMaxLineLength bytes; returns the end of the line.
char *writeLine(char *out, QByteArrayView rxTime, const std::uint8_t *payload,
                const BeaconNumberTexts &numbers);

// Writes the whole file. Numbers in the general format with `decimalSeparator` as the decimal
// point. Records lost with their log's bytes are left out (and counted in `leftOut`, when given).
// False when the device refused a write.
bool write(QIODevice &out, const RecordStore &records, const QStringList &captions,
           const QString &decimalSeparator, int *leftOut = nullptr);

// The decimal separator as the one byte the file holds: "." when it takes more.
char separatorByte(const QString &decimalSeparator);

} // namespace csv

// The decimal separator of the user's locale, as one 8-bit character; "." where the locale's own
// cannot be written in 8-bit text.
QString localeDecimalSeparator();

} // namespace torven
