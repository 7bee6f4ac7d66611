// SPDX-License-Identifier: GPL-3.0-or-later

#include "DisplayText.h"

namespace torven::displaytext {

namespace {

bool needsEscape(char32_t c)
{
    // C0 controls lie below U+0020, and DEL together with the C1 controls form one range, U+007F
    // to U+009F.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    switch (c) {
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
    case 0x200E: // left-to-right and right-to-left marks
    case 0x200F:
        return true;
    default:
        // Embeddings, overrides and isolates: they turn the rest of the line around.
        return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    }
}

void appendHex(QString &out, char32_t c, int digits)
{
    // Upper-case hex, zero-padded to the given width: U+001B with 2 digits gives 1B, and U+202E
    // with 4 digits gives 202E.
    out += QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(digits, u'0');
}

} // namespace

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // The loop walks UTF-16 code units, so a character beyond U+FFFF arrives as two surrogates;
    // neither needs an escape, so the pair passes through unchanged.
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!needsEscape(c)) {
            out += ch;
            continue;
        }
        switch (c) {
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            // Below U+0100 only C0, DEL and C1 codes get here, and two digits hold them; the
            // separators and direction marks above take four.
            if (c < 0x100) {
                out += QLatin1String("\\x");
                appendHex(out, c, 2);
            } else {
                out += QLatin1String("\\u");
                appendHex(out, c, 4);
            }
        }
    }
    return out;
}

QString count(qint64 value)
{
    // Digits from the magnitude as unsigned, so the most negative value has a text too.
    quint64 magnitude = value < 0 ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    QString digits;
    int inGroup = 0;
    // A do-while, so zero still gives the single digit 0. Digits come out least significant first,
    // with a comma before every fourth: 12034 gives 4, 3, 0, then a comma, then 2, 1, which reads
    // "12,034".
    do {
        if (inGroup == 3) {
            digits.prepend(u',');
            inGroup = 0;
        }
        digits.prepend(QChar(u'0' + static_cast<char16_t>(magnitude % 10)));
        magnitude /= 10;
        ++inGroup;
    } while (magnitude != 0);
    if (value < 0)
        digits.prepend(u'-');
    return digits;
}

QString bytesOutsideFrames(qint64 bytes)
{
    return count(bytes) + (bytes == 1 ? QLatin1String(" byte outside frames skipped")
                                      : QLatin1String(" bytes outside frames skipped"));
}

} // namespace torven::displaytext
