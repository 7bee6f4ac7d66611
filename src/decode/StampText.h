// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>

namespace torven::stamptext {

// 9999-12-31 23:59:59.999 UTC: the last instant with a four-digit year.
constexpr std::uint64_t kLastFourDigitYearMs = 253402300799999ULL;

// "YYYY-MM-DD hh:mm:ss" (UTC) for milliseconds since 1970-01-01, into out[19]; false when the
// year would not have four digits.
bool formatMilliseconds(std::uint64_t ms, char *out);

} // namespace torven::stamptext
