// SPDX-License-Identifier: GPL-3.0-or-later

#include "LargeAllocator.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace torven::largememory {

namespace {
constexpr std::size_t kAlignment = std::size_t{2} << 20;
}

void *allocate(std::size_t bytes)
{
    if (bytes < kThreshold)
        return ::operator new(bytes);
    const std::size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    void *p = std::aligned_alloc(kAlignment, rounded);
    if (p == nullptr)
        throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_NOHUGEPAGE)
    ::madvise(p, rounded, MADV_NOHUGEPAGE); // advice only
#endif
    return p;
}

void release(void *p, std::size_t bytes) noexcept
{
    if (bytes < kThreshold)
        ::operator delete(p);
    else
        std::free(p);
}

} // namespace torven::largememory
