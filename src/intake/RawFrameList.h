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
class RawFrameList
{
public:
    RawFrameList();
    ~RawFrameList();
    RawFrameList(const RawFrameList &) = delete;
    RawFrameList &operator=(const RawFrameList &) = delete;

    qsizetype count() const { return static_cast<qsizetype>(m_ends.size()); }
    std::uint64_t frameLength(qsizetype index) const;
    std::uint64_t totalBytes() const { return m_total; }

    void append(std::span<const std::uint8_t> frame)
    {
        const std::size_t n = frame.size();
        if (n > m_fillLeft) {
            appendSlow(frame);
            return;
        }
        if (n > 0)
            std::memcpy(m_fillPtr, frame.data(), n);
        m_fillPtr += n;
        m_fillLeft -= n;
        m_total += n;
        m_ends.push_back(m_total);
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
        std::uint64_t start = 0; // offset of data[0] in the whole byte sequence
        std::uint64_t size = 0;
    };

    // Calls f(pointer, length) for the pieces of [begin, end) in block order.
    template <typename F> void forEachPiece(std::uint64_t begin, std::uint64_t end, F &&f) const;
    void addBlock(std::uint64_t atLeast);
    void appendSlow(std::span<const std::uint8_t> frame);

    std::vector<Block> m_blocks;
    // End offset of each frame; a frame starts where the one before it ended.
    LargeArray<std::uint64_t> m_ends;
    std::uint64_t m_total = 0;
    std::uint64_t m_capacity = 0;
    std::size_t m_fillBlock = 0;     // block that holds offset m_total
    std::uint8_t *m_fillPtr = nullptr; // where the next byte goes
    std::size_t m_fillLeft = 0;      // room left in the fill block
};

} // namespace torven
