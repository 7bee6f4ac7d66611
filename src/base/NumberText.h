// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace torven {

// The general number format used for every value shown or written: the shortest text that gives
// the value with at most 15 significant digits, no group separators, exponent only for very large
// or small magnitudes.
namespace numbertext {

inline constexpr int kMaxChars = 32;

// Writes the text with '.' as decimal point into out (at least kMaxChars bytes); returns its
// length. Locale independent, no allocation.
int write(double value, char *out);

// With the given decimal separator (the locale's, e.g. "," in Germany).
QString general(double value, const QString &decimalSeparator);

} // namespace numbertext
} // namespace torven
