// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>

namespace torven::stamptext {

// "YYYY-MM-DD hh:mm:ss" (UTC) for milliseconds since 1970-01-01, into out[19]; false when the
// year would not have four digits.
bool formatMilliseconds(std::uint64_t ms, char *out);

} // namespace torven::stamptext
