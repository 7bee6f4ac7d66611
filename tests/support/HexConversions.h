// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>

#include <QString>

namespace torven::testing {

// "00".."FF" for 0..255, from the digit pairs the frame listing writes with.
QString ByteToHex2(int value);

// Hex digits after an optional "0x" or "&H" prefix (either case), read up to the first non-digit;
// no digits, or anything unreadable, gives 0. Values beyond 32 bits wrap like a 32-bit register.
std::int32_t ParseHexText(const QString &text);

} // namespace torven::testing
