#pragma once

#include <cstddef>
#include <new>

namespace torven {

// Memory for the big tables a log fills (frame bytes, records). Allocations of a few megabytes and
// more come aligned to 2 MiB and advised for huge pages where the system offers them: a log of
// hundreds of megabytes then costs a few hundred page faults instead of a hundred thousand.
namespace largememory {
inline constexpr std::size_t kThreshold = std::size_t{4} << 20;
void *allocate(std::size_t bytes);
void release(void *p, std::size_t bytes) noexcept;
} // namespace largememory

template <typename T> struct LargeAllocator
{
    using value_type = T;

    LargeAllocator() = default;
    template <typename U> LargeAllocator(const LargeAllocator<U> &) noexcept {}

    T *allocate(std::size_t n) { return static_cast<T *>(largememory::allocate(n * sizeof(T))); }
    void deallocate(T *p, std::size_t n) noexcept { largememory::release(p, n * sizeof(T)); }

    template <typename U> bool operator==(const LargeAllocator<U> &) const noexcept { return true; }
};

} // namespace torven
