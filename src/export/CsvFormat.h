// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

namespace torven {

class RecordStore;

// The semicolon file of all decoded beacons: a header "time;" and the 22 captions, then one line
// per record 1..RecordCount with its reception time and its 22 values. Every field is followed by
// ";", every line by CR LF; nothing is quoted. 8-bit text, one byte per character.
namespace csv {

// Captions of the parameters in table order, as the header names them.
QStringList defaultCaptions();

// Writes the whole file. Numbers in the general format with `decimalSeparator` as the decimal
// point. False when the device refused a write.
bool write(QIODevice &out, const RecordStore &records, const QStringList &captions,
           const QString &decimalSeparator);

} // namespace csv

// The decimal separator of the user's locale, as one 8-bit character; "." where the locale's own
// cannot be written in 8-bit text.
QString localeDecimalSeparator();

} // namespace torven
