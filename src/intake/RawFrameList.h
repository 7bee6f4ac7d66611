// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/LargeAllocator.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <QByteArray>

class QIODevice;

namespace torven {

// Every frame read since the program started, in reading order. It keeps the frames' bytes, back
// to back in large blocks, and an end offset per frame (8 bytes a frame), so a log costs about its
// own size here. The "L | HEX" text of a frame is made when asked for.
//
// A frame is never split between blocks and stored bytes never move, so the copy append() returns
// stays valid, unchanged, for the life of the list: the record store points into it rather than
// keeping a second copy of every beacon.
class RawFrameList
{
public:
    RawFrameList();
    ~RawFrameList();
    RawFrameList(const RawFrameList &) = delete;
    RawFrameList &operator=(const RawFrameList &) = delete;

    qsizetype count() const { return static_cast<qsizetype>(m_ends.size()); }
    std::uint64_t frameLength(qsizetype index) const;
    // Bytes of all frames together.
    std::uint64_t totalBytes() const { return m_frameBytes; }

    // Stores the frame and returns where its bytes now live.
    const std::uint8_t *append(std::span<const std::uint8_t> frame)
    {
        const std::size_t n = frame.size();
        if (n > m_fillLeft)
            moveToRoomFor(n);
        std::uint8_t *stored = m_fillPtr;
        if (n > 0)
            std::memcpy(stored, frame.data(), n);
        m_fillPtr += n;
        m_fillLeft -= n;
        m_offset += n;
        m_frameBytes += n;
        m_ends.push_back(m_offset);
        return stored;
    }
    // Room for `bytes` more frame bytes in `frames` more frames, so reading a log whose size is
    // known needs no reallocation.
    void reserve(std::uint64_t bytes, std::uint64_t frames);

    QByteArray frameBytes(qsizetype index) const;
    // "L | HEX", no line end.
    QByteArray line(qsizetype index) const;

    // Writes every line, each followed by lineEnd, in large writes. False when a write failed.
    bool writeLines(QIODevice &out, const char *lineEnd) const;

    // Bytes the frames and their index take, for memory figures.
    std::uint64_t memoryUsed() const;

private:
    struct Block
    {
        std::uint8_t *data = nullptr;
        std::uint64_t start = 0; // offset of data[0] in the sequence of all blocks
        std::uint64_t size = 0;
    };
    struct Range
    {
        const std::uint8_t *data;
        std::uint64_t length;
    };

    Range range(std::size_t index) const;
    void addBlock(std::uint64_t atLeast);
    // Makes the fill pointer the start of a block with room for n bytes; the tail of the block
    // left behind stays unused.
    void moveToRoomFor(std::size_t n);

    std::vector<Block> m_blocks;
    // End offset of each frame. A frame starts where the one before it ended, or at the start of
    // its block when it did not fit behind it.
    LargeArray<std::uint64_t> m_ends;
    std::uint64_t m_offset = 0;       // offset of the fill pointer
    std::uint64_t m_frameBytes = 0;
    std::size_t m_fillBlock = 0;
    std::uint8_t *m_fillPtr = nullptr;
    std::size_t m_fillLeft = 0;       // room left in the fill block
};

} // namespace torven
