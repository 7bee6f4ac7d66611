// SPDX-License-Identifier: GPL-3.0-or-later

#include "HexConversions.h"

#include "intake/HexText.h"

namespace torven::testing {

QString ByteToHex2(int value)
{
    // Only the low 8 bits count: 256 gives "00" and -1 gives "FF". Each byte has two characters in
    // the table, at index b × 2.
    const auto b = static_cast<std::uint8_t>(value);
    return QString::fromLatin1(&hex::kDigitPairs[static_cast<std::size_t>(b) * 2], 2);
}

std::int32_t ParseHexText(const QString &text)
{
    qsizetype i = 0;
    // The first two characters are upper-cased first, so "0x", "0X", "&h" and "&H" all match.
    const QString head = text.left(2).toUpper();
    if (head == QLatin1String("0X") || head == QLatin1String("&H"))
        i = 2;
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            break;
        // Shifting drops the high bits: with nine digits only the last eight survive.
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    // The cast reinterprets the bits, so "FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(value);
}

} // namespace torven::testing
