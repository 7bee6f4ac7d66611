// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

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

namespace torven {

// A growable array of plain values in large memory: appending is a bounds check and a store, and
// new elements are not zeroed first (they are written whole by the caller).
template <typename T> class LargeArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    LargeArray() = default;
    LargeArray(const LargeArray &) = delete;
    LargeArray &operator=(const LargeArray &) = delete;
    ~LargeArray()
    {
        if (m_data)
            largememory::release(m_data, m_capacity * sizeof(T));
    }

    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T &operator[](std::size_t i) { return m_data[i]; }
    const T &operator[](std::size_t i) const { return m_data[i]; }

    void reserve(std::size_t capacity)
    {
        if (capacity <= m_capacity)
            return;
        T *grown = static_cast<T *>(largememory::allocate(capacity * sizeof(T)));
        if (m_size > 0)
            std::memcpy(static_cast<void *>(grown), m_data, m_size * sizeof(T));
        if (m_data)
            largememory::release(m_data, m_capacity * sizeof(T));
        m_data = grown;
        m_capacity = capacity;
    }

    // A new element at the end, uninitialised.
    T &grow()
    {
        if (m_size == m_capacity)
            reserve(m_capacity < 1024 ? 1024 : m_capacity * 2);
        return m_data[m_size++];
    }
    void push_back(const T &value) { grow() = value; }

private:
    T *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace torven
