// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace torven {

// Bytes stored back to back in large blocks that never move, each run of bytes found again by a
// 64-bit offset. Offsets are laid out in windows of 64 MiB: a block starts at a window's start
// (a block larger than a window takes as many windows as it needs), so finding the bytes of an
// offset is one table look-up, and a table of offsets costs 8 bytes or less an entry where a
// pointer would too but stays valid and compact to pack.
//
// A run is never split between blocks. Blocks grow from 64 KiB to 64 MiB; none is ever copied,
// so growing has no moment with two copies in memory. Offsets stay below 2^40.
//
// Bytes that live elsewhere for as long as the arena (a read-only mapping of a log) can be given
// offsets too (addMapped): they take windows of their own and are found by at() the same way, so
// whoever keeps offsets need not know where the bytes are.
class ByteArena
{
public:
    static constexpr unsigned kWindowBits = 26;
    static constexpr std::uint64_t kOffsetLimit = std::uint64_t{1} << 40;

    ByteArena() = default;
    ~ByteArena();
    ByteArena(const ByteArena &) = delete;
    ByteArena &operator=(const ByteArena &) = delete;

    // Makes room for a run of n bytes and returns the offset it will have. The only step that can
    // fail (std::bad_alloc); nothing changes when it does.
    std::uint64_t prepare(std::size_t n)
    {
        if (n > m_fillLeft)
            moveToRoomFor(n);
        return m_fill;
    }
    // Stores a run of bytes; room for it must have been prepared.
    std::uint64_t commit(std::span<const std::uint8_t> run)
    {
        const std::uint64_t at = m_fill;
        if (!run.empty())
            std::memcpy(m_fillPtr, run.data(), run.size());
        m_fillPtr += run.size();
        m_fillLeft -= run.size();
        m_fill += run.size();
        m_stored += run.size();
        return at;
    }
    std::uint64_t append(std::span<const std::uint8_t> run)
    {
        prepare(run.size());
        return commit(run);
    }

    // The stored bytes at an offset that a run was stored at (or inside one).
    const std::uint8_t *at(std::uint64_t offset) const
    {
        return m_windows[static_cast<std::size_t>(offset >> kWindowBits)].base +
               (offset & ((std::uint64_t{1} << kWindowBits) - 1));
    }
    // The offset at which the block holding `offset` begins.
    std::uint64_t blockStart(std::uint64_t offset) const
    {
        return m_windows[static_cast<std::size_t>(offset >> kWindowBits)].blockStart;
    }
    // Gives `size` bytes at `data`, which stay readable as long as the arena, offsets of their own
    // and returns the offset of the first; std::bad_alloc when the offsets run out. They count in
    // neither storedBytes() nor blockBytes().
    std::uint64_t addMapped(const std::uint8_t *data, std::uint64_t size);
    // Forgets every run and gives the blocks back; offsets start again at 0.
    void clear();

    // Where the next run goes if it fits the current block.
    std::uint64_t fillOffset() const { return m_fill; }

    // Bytes stored, and bytes of the blocks together.
    std::uint64_t storedBytes() const { return m_stored; }
    std::uint64_t blockBytes() const { return m_blockBytes; }

private:
    struct Window
    {
        const std::uint8_t *base; // bytes of the window's first offset
        std::uint64_t blockStart; // offset of the first byte of the window's block
    };
    struct Block
    {
        std::uint8_t *data;
        std::uint64_t size;
    };

    void moveToRoomFor(std::size_t n);

    std::vector<Window> m_windows;
    std::vector<Block> m_blocks;
    std::uint64_t m_fill = 0;
    std::uint8_t *m_fillPtr = nullptr;
    std::size_t m_fillLeft = 0;
    std::uint64_t m_stored = 0;
    std::uint64_t m_blockBytes = 0;
};

} // namespace torven
