// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace torven::displaytext {

// The text made safe for a one-line message: control characters (C0, DEL, C1), line and
// paragraph separators and the characters that reorder text on screen are shown as escapes, so a
// file name can neither break the line, drive the terminal nor disguise itself. \n, \r and \t
// keep their short forms; other codes below U+0100 become \xHH, the rest \uHHHH. Every other
// character, a backslash included, stays as it is.
QString escaped(const QString &text);

// A count with its thousands in groups of three, separated by commas, whatever the locale:
// 12034 gives "12,034". For the English messages of the program.
QString count(qint64 value);

// "12,034 bytes outside frames skipped" ("1 byte ..."): what the framing rules discarded.
QString bytesOutsideFrames(qint64 bytes);

} // namespace torven::displaytext
