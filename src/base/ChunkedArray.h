// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "LargeAllocator.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace torven {

// A growable array of plain values that never moves what it holds: it grows by adding chunks,
// so growing costs no copy and no moment with the old and the new array both in memory. Chunks
// double from a few kilobytes up to about 4 MiB and stay that size from there on, so a small
// array stays small and a big one costs a page table walk per 4 MiB.
//
// Growing is the only step that can fail (std::bad_alloc); reserve room first and the appends
// that follow cannot fail.
template <typename T> class ChunkedArray
{
    static_assert(std::is_trivially_copyable_v<T>);

    static constexpr unsigned floorLog2(std::size_t n) { return std::bit_width(n) - 1; }
    // Elements in the first chunk and in every chunk once they stop doubling: powers of two.
    static constexpr unsigned kFirstBits = sizeof(T) >= 4096 ? 0 : floorLog2(4096 / sizeof(T));
    static constexpr unsigned kLastBits =
        sizeof(T) >= (std::size_t{4} << 20) ? 0 : floorLog2((std::size_t{4} << 20) / sizeof(T));
    static_assert(kLastBits >= kFirstBits);

public:
    ChunkedArray() = default;
    ChunkedArray(const ChunkedArray &) = delete;
    ChunkedArray &operator=(const ChunkedArray &) = delete;
    ~ChunkedArray()
    {
        for (std::size_t c = 0; c < m_chunks.size(); ++c)
            largememory::release(m_chunks[c], chunkSize(c) * sizeof(T));
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    T &operator[](std::size_t i) { return m_chunks[chunkOf(i)][offsetIn(i)]; }
    const T &operator[](std::size_t i) const { return m_chunks[chunkOf(i)][offsetIn(i)]; }

    // Room for `more` elements beyond the size, so that many push_back() cannot fail.
    void reserveMore(std::size_t more)
    {
        while (m_capacity < m_size + more)
            addChunk();
    }

    // A new element at the end, uninitialised (the caller writes it whole).
    T &grow()
    {
        if (m_size == m_capacity)
            addChunk();
        T &slot = (*this)[m_size];
        ++m_size;
        return slot;
    }
    void push_back(const T &value) { grow() = value; }

    // Forgets the elements; the chunks stay for the next ones.
    void clear() { m_size = 0; }
    // Forgets the elements and gives the chunks back.
    void release()
    {
        for (std::size_t c = 0; c < m_chunks.size(); ++c)
            largememory::release(m_chunks[c], chunkSize(c) * sizeof(T));
        std::vector<T *>().swap(m_chunks);
        m_size = 0;
        m_capacity = 0;
    }
    // Forgets the elements beyond n (n <= size()).
    void truncate(std::size_t n) { m_size = n; }

    // Bytes the chunks hold, for memory figures.
    std::size_t memoryUsed() const { return m_capacity * sizeof(T); }

private:
    static std::size_t chunkSize(std::size_t c)
    {
        if (c == 0)
            return std::size_t{1} << kFirstBits;
        const std::size_t bits = kFirstBits + c - 1;
        return std::size_t{1} << (bits < kLastBits ? bits : kLastBits);
    }
    // Chunk 0 holds [0, 2^f); chunk c >= 1 holds [2^(f+c-1), 2^(f+c)) while chunks double, and
    // from 2^l on every chunk holds 2^l elements.
    static std::size_t chunkOf(std::size_t i)
    {
        if (i >> kLastBits)
            return (kLastBits - kFirstBits) + (i >> kLastBits);
        if (i >> kFirstBits == 0)
            return 0;
        return floorLog2(i) + 1 - kFirstBits;
    }
    static std::size_t offsetIn(std::size_t i)
    {
        if (i >> kLastBits)
            return i & ((std::size_t{1} << kLastBits) - 1);
        if (i >> kFirstBits == 0)
            return i;
        return i - (std::size_t{1} << floorLog2(i));
    }

    void addChunk()
    {
        const std::size_t n = chunkSize(m_chunks.size());
        m_chunks.reserve(m_chunks.size() + 1);
        m_chunks.push_back(static_cast<T *>(largememory::allocate(n * sizeof(T))));
        m_capacity += n;
    }

    std::vector<T *> m_chunks;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace torven
