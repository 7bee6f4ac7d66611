// SPDX-License-Identifier: GPL-3.0-or-later

#include "RawFrameList.h"

#include "HexText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>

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

RawFrameList::Range RawFrameList::range(std::size_t i) const
{
    const std::uint64_t end = m_ends[i];
    const std::uint64_t previous = i == 0 ? 0 : m_ends[i - 1];
    if (end == previous)
        return {nullptr, 0};
    // The block holding the frame's last byte holds all of it.
    const auto block = std::prev(std::upper_bound(
        m_blocks.begin(), m_blocks.end(), end - 1,
        [](std::uint64_t offset, const Block &b) { return offset < b.start; }));
    const std::uint64_t begin = std::max(previous, block->start);
    return {block->data + (begin - block->start), end - begin};
}

std::uint64_t RawFrameList::frameLength(qsizetype index) const
{
    return range(static_cast<std::size_t>(index)).length;
}

void RawFrameList::addBlock(std::uint64_t atLeast)
{
    // Blocks grow with the list, up to a size that keeps the unused tail small.
    const std::uint64_t grown = m_blocks.empty() ? kFirstBlock
                                                 : std::min(m_blocks.back().size * 2, kLargestBlock);
    Block b;
    b.size = std::max(grown, atLeast);
    b.start = m_blocks.empty() ? 0 : m_blocks.back().start + m_blocks.back().size;
    m_blocks.reserve(m_blocks.size() + 1);
    b.data = static_cast<std::uint8_t *>(largememory::allocate(b.size));
    m_blocks.push_back(b);
    if (m_blocks.size() == 1) {
        m_fillPtr = b.data;
        m_fillLeft = b.size;
    }
}

void RawFrameList::moveToRoomFor(std::size_t n)
{
    if (m_blocks.empty()) {
        addBlock(n);
        if (n <= m_fillLeft)
            return;
    }
    while (n > m_fillLeft) {
        if (m_fillBlock + 1 == m_blocks.size())
            addBlock(n);
        const Block &next = m_blocks[++m_fillBlock];
        m_fillPtr = next.data;
        m_fillLeft = next.size;
        m_offset = next.start;
    }
}

void RawFrameList::reserve(std::uint64_t bytes, std::uint64_t frames)
{
    std::uint64_t room = m_fillLeft;
    for (std::size_t b = m_fillBlock + 1; b < m_blocks.size(); ++b)
        room += m_blocks[b].size;
    if (room < bytes)
        addBlock(bytes - room);
    m_ends.reserve(m_ends.size() + frames);
}

QByteArray RawFrameList::frameBytes(qsizetype index) const
{
    const Range r = range(static_cast<std::size_t>(index));
    return QByteArray(reinterpret_cast<const char *>(r.data), static_cast<qsizetype>(r.length));
}

QByteArray RawFrameList::line(qsizetype index) const
{
    const Range r = range(static_cast<std::size_t>(index));
    char head[32];
    char *p = std::to_chars(head, head + sizeof head, r.length).ptr;
    std::memcpy(p, " | ", 3);
    p += 3;
    QByteArray text(static_cast<qsizetype>((p - head) + 2 * r.length), Qt::Uninitialized);
    char *out = std::copy(head, p, text.data());
    hex::write(r.data, r.length, out);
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
    for (std::size_t i = 0; i < m_ends.size() && ok; ++i) {
        const Range r = range(i);
        char head[32];
        char *headEnd = std::to_chars(head, head + sizeof head - 3, r.length).ptr;
        std::memcpy(headEnd, " | ", 3);
        headEnd += 3;
        const auto headLength = static_cast<std::size_t>(headEnd - head);
        if (used + headLength > kChunk)
            flush();
        std::memcpy(buf.data() + used, head, headLength);
        used += headLength;
        const std::uint8_t *bytes = r.data;
        std::size_t left = r.length;
        while (left > 0) {
            if (used + 2 > kChunk)
                flush();
            const std::size_t take = std::min(left, (kChunk - used) / 2);
            hex::write(bytes, take, buf.data() + used);
            used += 2 * take;
            bytes += take;
            left -= take;
        }
        if (used + endLength > kChunk)
            flush();
        std::memcpy(buf.data() + used, lineEnd, endLength);
        used += endLength;
    }
    flush();
    return ok;
}

std::uint64_t RawFrameList::memoryUsed() const
{
    return m_frameBytes + m_ends.size() * sizeof(std::uint64_t);
}

} // namespace torven
