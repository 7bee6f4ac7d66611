// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "base/ByteArena.h"
#include "base/ChunkedArray.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <QByteArray>

class QIODevice;

namespace torven {

// Every frame of the batch or connection read last, in reading order. It keeps the frames'
// bytes, back to back in large blocks, and the low 32 bits of each frame's end offset (4 bytes
// a frame), so a log costs about its own size here. The "L | HEX" text of a frame is made when
// asked for.
//
// A frame is never split between blocks and stored bytes never move, so the offset append()
// returns finds the same bytes, unchanged, until the list is cleared: the record store refers to
// a beacon's bytes there rather than keeping a second copy of them.
class RawFrameList
{
public:
    RawFrameList() = default;
    RawFrameList(const RawFrameList &) = delete;
    RawFrameList &operator=(const RawFrameList &) = delete;

    qsizetype count() const { return static_cast<qsizetype>(m_endLow.size()); }
    std::uint64_t frameLength(qsizetype index) const;
    // Bytes of all frames together.
    std::uint64_t totalBytes() const { return m_arena.storedBytes(); }

    // Forgets every frame and gives their memory back. Offsets that append() returned before are
    // no longer valid: whoever kept one (the record store) must forget it first.
    void clear();

    // Room for one more frame of n bytes: after it, append() of such a frame cannot fail. The
    // only step that can (std::bad_alloc); nothing changes when it does.
    void prepare(std::size_t n)
    {
        m_endLow.reserveMore(1);
        if (m_highs.size() == m_highs.capacity())
            m_highs.reserve(m_highs.size() + 4);
        m_arena.prepare(n);
    }
    // Stores the frame and returns the offset of its first byte in bytes(). Can fail only for want
    // of memory, and then stores nothing.
    std::uint64_t append(std::span<const std::uint8_t> frame)
    {
        prepare(frame.size());
        const std::uint64_t at = m_arena.commit(frame);
        // An empty frame ends where the one before it did, even when the fill point has moved on
        // to a fresh block: a frame is empty exactly when its end equals the one before.
        const std::uint64_t end = frame.empty() ? m_lastEnd : at + frame.size();
        m_lastEnd = end;
        if ((end >> 32) != m_high) {
            m_highs.push_back(High{static_cast<std::uint64_t>(m_endLow.size()), end >> 32});
            m_high = end >> 32;
        }
        m_endLow.push_back(static_cast<std::uint32_t>(end));
        return at;
    }

    // Where the frames' bytes live: bytes().at(offset) for an offset append() returned.
    const ByteArena &bytes() const { return m_arena; }

    QByteArray frameBytes(qsizetype index) const;
    // The same bytes where the list keeps them, valid as long as the list.
    std::span<const std::uint8_t> frame(qsizetype index) const
    {
        const Range r = range(static_cast<std::size_t>(index));
        return {r.data, static_cast<std::size_t>(r.length)};
    }
    // "L | HEX", no line end.
    QByteArray line(qsizetype index) const;

    // Writes every line, each followed by lineEnd, in large writes. False when a write failed.
    bool writeLines(QIODevice &out, const char *lineEnd) const;

    // Bytes the frames and their index take, for memory figures.
    std::uint64_t memoryUsed() const;

private:
    struct Range
    {
        const std::uint8_t *data;
        std::uint64_t length;
    };
    // Frames from `frame` on end at offsets whose high 32 bits are `high`.
    struct High
    {
        std::uint64_t frame;
        std::uint64_t high;
    };

    std::uint64_t endOf(std::size_t index) const;
    Range range(std::size_t index) const;

    ByteArena m_arena;
    ChunkedArray<std::uint32_t> m_endLow;
    std::vector<High> m_highs; // one entry per 4 GiB of offsets
    std::uint64_t m_high = 0;
    std::uint64_t m_lastEnd = 0;
};

} // namespace torven
