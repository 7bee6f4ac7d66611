// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>

namespace torven {

// Memory for the big tables a log fills (frame bytes, records). Allocations of a few megabytes and
// more are kept off huge pages: the kernel clears a fresh 2 MiB page whole at its first touch,
// and where memory is backed lazily (a virtual machine) that made opening a 1 GB log take 2.6 to
// 3.5 s, over a third of it clearing pages, instead of a steady 1.5 s on ordinary pages. Pages
// never touched cost address space only. Failing allocations throw std::bad_alloc.
namespace largememory {
inline constexpr std::size_t kThreshold = std::size_t{4} << 20;
void *allocate(std::size_t bytes);
void release(void *p, std::size_t bytes) noexcept;
} // namespace largememory

} // namespace torven
