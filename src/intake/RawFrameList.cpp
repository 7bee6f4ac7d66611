#include "RawFrameList.h"

#include "HexText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <QIODevice>

namespace torven {

namespace {
constexpr std::uint64_t kFirstBlock = 64 * 1024;
constexpr std::uint64_t kLargestBlock = 64 * 1024 * 1024;
} // namespace

RawFrameList::RawFrameList() = default;

RawFrameList::~RawFrameList()
{
    for (const Block &b : m_blocks)
        largememory::release(b.data, b.size);
}

std::uint64_t RawFrameList::frameLength(qsizetype index) const
{
    const auto i = static_cast<std::size_t>(index);
    return m_ends[i] - (i == 0 ? 0 : m_ends[i - 1]);
}

void RawFrameList::addBlock(std::uint64_t atLeast)
{
    // Blocks grow with the list, up to a size that keeps the unused tail small.
    const std::uint64_t grown = m_blocks.empty() ? kFirstBlock
                                                 : std::min(m_blocks.back().size * 2, kLargestBlock);
    Block b;
    b.size = std::max(grown, atLeast);
    m_blocks.reserve(m_blocks.size() + 1);
    b.data = static_cast<std::uint8_t *>(largememory::allocate(b.size));
    b.start = m_capacity;
    m_capacity += b.size;
    m_blocks.push_back(b);
    if (m_blocks.size() == 1) {
        m_fillPtr = b.data;
        m_fillLeft = b.size;
    }
}

void RawFrameList::reserve(std::uint64_t bytes, std::uint64_t frames)
{
    if (m_capacity - m_total < bytes)
        addBlock(bytes - (m_capacity - m_total));
    m_ends.reserve(m_ends.size() + frames);
}

void RawFrameList::appendSlow(std::span<const std::uint8_t> frame)
{
    const std::uint8_t *src = frame.data();
    std::size_t left = frame.size();
    if (m_capacity - m_total < left)
        addBlock(left - (m_capacity - m_total));
    while (left > 0) { // the tail of a frame runs on into the following block
        if (m_fillLeft == 0) {
            const Block &next = m_blocks[++m_fillBlock];
            m_fillPtr = next.data;
            m_fillLeft = next.size;
        }
        const std::size_t n = std::min(left, m_fillLeft);
        std::memcpy(m_fillPtr, src, n);
        m_fillPtr += n;
        m_fillLeft -= n;
        src += n;
        left -= n;
    }
    m_total += frame.size();
    m_ends.push_back(m_total);
}

template <typename F>
void RawFrameList::forEachPiece(std::uint64_t begin, std::uint64_t end, F &&f) const
{
    if (begin == end)
        return;
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), begin,
                               [](std::uint64_t off, const Block &b) { return off < b.start; });
    --it;
    while (begin < end) {
        const std::uint64_t inBlock = begin - it->start;
        const std::uint64_t n = std::min(end - begin, it->size - inBlock);
        f(it->data + inBlock, static_cast<std::size_t>(n));
        begin += n;
        ++it;
    }
}

QByteArray RawFrameList::frameBytes(qsizetype index) const
{
    const auto i = static_cast<std::size_t>(index);
    const std::uint64_t begin = i == 0 ? 0 : m_ends[i - 1];
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(m_ends[i] - begin));
    forEachPiece(begin, m_ends[i], [&](const std::uint8_t *p, std::size_t n) {
        bytes.append(reinterpret_cast<const char *>(p), static_cast<qsizetype>(n));
    });
    return bytes;
}

QByteArray RawFrameList::line(qsizetype index) const
{
    const auto i = static_cast<std::size_t>(index);
    const std::uint64_t begin = i == 0 ? 0 : m_ends[i - 1];
    const std::uint64_t length = m_ends[i] - begin;
    char head[32];
    char *p = std::to_chars(head, head + sizeof head, length).ptr;
    std::memcpy(p, " | ", 3);
    p += 3;
    QByteArray text(static_cast<qsizetype>((p - head) + 2 * length), Qt::Uninitialized);
    char *out = std::copy(head, p, text.data());
    forEachPiece(begin, m_ends[i], [&](const std::uint8_t *bytes, std::size_t n) {
        out = hex::write(bytes, n, out);
    });
    return text;
}

bool RawFrameList::writeLines(QIODevice &out, const char *lineEnd) const
{
    constexpr std::size_t kChunk = 1 << 20;
    const std::size_t endLength = std::strlen(lineEnd);
    std::vector<char> buf(kChunk + 64);
    std::size_t used = 0;
    bool ok = true;
    auto flush = [&] {
        if (ok && used > 0)
            ok = out.write(buf.data(), static_cast<qint64>(used)) == static_cast<qint64>(used);
        used = 0;
    };
    std::uint64_t begin = 0;
    for (std::size_t i = 0; i < m_ends.size() && ok; ++i) {
        const std::uint64_t end = m_ends[i];
        if (used + 32 > kChunk)
            flush();
        used = static_cast<std::size_t>(std::to_chars(buf.data() + used, buf.data() + buf.size(),
                                                      end - begin).ptr - buf.data());
        std::memcpy(buf.data() + used, " | ", 3);
        used += 3;
        forEachPiece(begin, end, [&](const std::uint8_t *bytes, std::size_t n) {
            while (n > 0) {
                const std::size_t room = (kChunk - used) / 2;
                if (room == 0) {
                    flush();
                    continue;
                }
                const std::size_t take = std::min(n, room);
                hex::write(bytes, take, buf.data() + used);
                used += 2 * take;
                bytes += take;
                n -= take;
            }
        });
        if (used + endLength > kChunk)
            flush();
        std::memcpy(buf.data() + used, lineEnd, endLength);
        used += endLength;
        begin = end;
    }
    flush();
    return ok;
}

std::uint64_t RawFrameList::memoryUsed() const
{
    return m_total + m_ends.size() * sizeof(std::uint64_t);
}

} // namespace torven
