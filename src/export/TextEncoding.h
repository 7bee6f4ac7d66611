// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

namespace torven::textencoding {

// The character set of the user's locale (LC_ALL, else LC_CTYPE, else LANG), as the C library
// names it: "UTF-8", "ISO-8859-1", "ANSI_X3.4-1968" for the C locale. For a locale the system
// does not have, the set its name gives ("ja_JP.UTF-8": "UTF-8"), else the C locale's.
QByteArray localeCodeset();

// The text in that character set, with "?" for each character the set cannot hold. Latin-1, the
// C locale's ASCII and a set this system cannot convert to give one byte per character, Latin-1,
// as the text files always were.
QByteArray encode(const QString &text, const QByteArray &codeset);

} // namespace torven::textencoding
