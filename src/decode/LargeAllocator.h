// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>

namespace torven {

// Memory for the big tables a log fills (frame bytes, records). Allocations of a few megabytes and
// more come aligned to 2 MiB and advised for huge pages where the system offers them: a log of
// hundreds of megabytes then costs a few hundred page faults instead of a hundred thousand.
// Pages never touched cost address space only. Failing allocations throw std::bad_alloc.
namespace largememory {
inline constexpr std::size_t kThreshold = std::size_t{4} << 20;
void *allocate(std::size_t bytes);
void release(void *p, std::size_t bytes) noexcept;
} // namespace largememory

} // namespace torven
