#pragma once

#include <cstdint>
#include <memory>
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

    void append(std::span<const std::uint8_t> frame);
    // Room for `bytes` more frame bytes, so a log's frames need no block reallocation.
    void reserveBytes(std::uint64_t bytes);

    QByteArray frameBytes(qsizetype index) const;
    // "L | HEX", no line end.
    QByteArray line(qsizetype index) const;

    // Writes every line, each followed by lineEnd, in large writes. False when a write failed.
    bool writeLines(QIODevice &out, const char *lineEnd) const;

    // Bytes held for the frames and their index, for memory figures.
    std::uint64_t memoryUsed() const;

private:
    struct Block
    {
        std::unique_ptr<std::uint8_t[]> data;
        std::uint64_t start = 0; // offset of data[0] in the whole byte sequence
        std::uint64_t size = 0;
    };

    // Calls f(pointer, length) for the pieces of [begin, end) in block order.
    template <typename F> void forEachPiece(std::uint64_t begin, std::uint64_t end, F &&f) const;
    void addBlock(std::uint64_t atLeast);

    std::vector<Block> m_blocks;
    std::vector<std::uint64_t> m_ends; // end offset of each frame; a frame starts where the last ended
    std::uint64_t m_total = 0;
    std::uint64_t m_capacity = 0;
    std::size_t m_fillBlock = 0; // block that holds offset m_total
};

} // namespace torven
