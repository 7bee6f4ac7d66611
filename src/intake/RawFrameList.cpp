// SPDX-License-Identifier: GPL-3.0-or-later

#include "RawFrameList.h"

#include "HexText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>

#include <QIODevice>

namespace torven {

std::uint64_t RawFrameList::endOf(std::size_t i) const
{
    std::uint64_t high = 0;
    if (!m_highs.empty() && i >= m_highs.front().frame) {
        const auto after =
            std::upper_bound(m_highs.begin(), m_highs.end(), static_cast<std::uint64_t>(i),
                             [](std::uint64_t frame, const High &h) { return frame < h.frame; });
        high = std::prev(after)->high;
    }
    return high << 32 | m_endLow[i];
}

RawFrameList::Range RawFrameList::range(std::size_t i) const
{
    const std::uint64_t end = endOf(i);
    const std::uint64_t previous = i == 0 ? 0 : endOf(i - 1);
    if (end == previous)
        return {nullptr, 0};
    // A frame starts where the one before it ended, or at the start of its block when it did not
    // fit behind it; the block holding its last byte holds all of it.
    const std::uint64_t begin = std::max(previous, m_arena.blockStart(end - 1));
    return {m_arena.at(begin), end - begin};
}

std::uint64_t RawFrameList::frameLength(qsizetype index) const
{
    return range(static_cast<std::size_t>(index)).length;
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
    for (std::size_t i = 0; i < m_endLow.size() && ok; ++i) {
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

void RawFrameList::clear()
{
    m_arena.clear();
    m_endLow.release();
    std::vector<High>().swap(m_highs);
    m_high = 0;
    m_lastEnd = 0;
}

std::uint64_t RawFrameList::memoryUsed() const
{
    return m_arena.storedBytes() + m_endLow.size() * sizeof(std::uint32_t);
}

} // namespace torven
