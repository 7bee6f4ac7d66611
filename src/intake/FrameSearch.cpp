// SPDX-License-Identifier: GPL-3.0-or-later

#include "FrameSearch.h"

#include "HexText.h"
#include "RawFrameList.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <string_view>
#include <vector>

namespace torven::framesearch {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// The line of frame `index`, written into `buffer` as RawFrameList::line() gives it.
std::string_view lineOf(const RawFrameList &frames, qsizetype index, std::vector<char> &buffer)
{
    const std::span<const std::uint8_t> bytes = frames.frame(index);
    // The buffer takes the length's decimal digits (at most 20), " | " and two hex digits a byte:
    // a 59-byte frame needs 142 bytes and gives "59 | " and 118 hex digits.
    const std::size_t size = 24 + 2 * bytes.size();
    if (buffer.size() < size)
        buffer.resize(size);
    char *p = std::to_chars(buffer.data(), buffer.data() + 20, bytes.size()).ptr;
    *p++ = ' ';
    *p++ = '|';
    *p++ = ' ';
    p = hex::write(bytes.data(), bytes.size(), p);
    return {buffer.data(), static_cast<std::size_t>(p - buffer.data())};
}

} // namespace

// Text of hex digits and whitespace alone loses its whitespace, so "c0 00 41" becomes "C00041";
// other text keeps its blanks, so "59 | C0" still matches a separator. Empty or all-blank text
// gives an empty needle.
QByteArray needle(const QString &text)
{
    const bool bytesWithBlanks =
        std::all_of(text.begin(), text.end(), [](QChar c) { return isHexDigit(c) || c.isSpace(); });
    QString wanted = text;
    if (bytesWithBlanks)
        wanted.removeIf([](QChar c) { return c.isSpace(); });
    // The lines hold digits, " | " and upper-case hex digits only: anything else cannot match, and
    // letters of either case match as upper case.
    return wanted.toUpper().toUtf8();
}

qsizetype find(const RawFrameList &frames, qsizetype rows, const QByteArray &needle, qsizetype from,
               Direction direction)
{
    rows = std::min(rows, frames.count());
    if (needle.isEmpty() || rows <= 0)
        return -1;
    const std::string_view wanted(needle.constData(), static_cast<std::size_t>(needle.size()));
    // The searcher is built once and the buffer reused, growing only to the longest line met.
    const std::boyer_moore_horspool_searcher searcher(wanted.begin(), wanted.end());
    std::vector<char> buffer(256);
    const bool forward = direction == Direction::Forward;
    // An out-of-range from sits just before the first step: forward then starts at row 0, backward
    // at rows - 1.
    if (from < 0 || from >= rows)
        from = forward ? rows - 1 : 0;
    for (qsizetype step = 1; step <= rows; ++step) {
        // With rows 5 and from 3, forward visits 4, 0, 1, 2, 3 and backward visits 2, 1, 0, 4, 3,
        // so from itself comes last.
        const qsizetype i = forward ? (from + step) % rows : (from - step % rows + rows) % rows;
        const std::string_view line = lineOf(frames, i, buffer);
        if (line.size() >= wanted.size() &&
            std::search(line.begin(), line.end(), searcher) != line.end())
            return i;
    }
    return -1;
}

} // namespace torven::framesearch
