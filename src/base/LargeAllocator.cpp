// SPDX-License-Identifier: GPL-3.0-or-later

#include "LargeAllocator.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Under the address sanitizer blocks come from the C library, which it guards.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVEN_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TORVEN_SANITIZED_HEAP 1
#endif
#if defined(__linux__) && !defined(TORVEN_SANITIZED_HEAP)
#define TORVEN_MAPPED_BLOCKS 1
#endif

namespace torven::largememory {

namespace {
#if defined(TORVEN_MAPPED_BLOCKS)
constexpr std::size_t kPage = 4096;
#else
constexpr std::size_t kAlignment = std::size_t{2} << 20;
#endif
} // namespace

// Mapped straight from the kernel and unmapped on release: the C library would keep blocks of a
// few megabytes once freed on its heap (its threshold for mapping rises to the largest block
// freed), so a log read again would not give the memory of the one before back.
void *allocate(std::size_t bytes)
{
    if (bytes < kThreshold)
        return ::operator new(bytes);
#if defined(TORVEN_MAPPED_BLOCKS)
    const std::size_t rounded = (bytes + kPage - 1) / kPage * kPage;
    void *p = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
#if defined(MADV_NOHUGEPAGE)
    ::madvise(p, rounded, MADV_NOHUGEPAGE); // advice only
#endif
    return p;
#else
    const std::size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    void *p = std::aligned_alloc(kAlignment, rounded);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
#endif
}

void release(void *p, std::size_t bytes) noexcept
{
    if (bytes < kThreshold) {
        ::operator delete(p);
        return;
    }
#if defined(TORVEN_MAPPED_BLOCKS)
    ::munmap(p, (bytes + kPage - 1) / kPage * kPage);
#else
    std::free(p);
#endif
}

} // namespace torven::largememory
