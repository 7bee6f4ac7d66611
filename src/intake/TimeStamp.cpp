// SPDX-License-Identifier: GPL-3.0-or-later

#include "TimeStamp.h"

#include "decode/RecordStore.h"
#include "decode/TimeText.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torven {

namespace timestamp {

namespace {

constexpr std::array<bool, 256> kIsText = [] {
    std::array<bool, 256> t{};
    for (int b = 0x20; b <= 0x7E; ++b)
        t[static_cast<std::size_t>(b)] = true;
    t['\t'] = t['\r'] = t['\n'] = true;
    return t;
}();

bool isDigit(std::uint8_t b)
{
    return b >= '0' && b <= '9';
}

} // namespace

namespace {

// True when every byte is printable ASCII, TAB, CR or LF.
bool allText(std::span<const std::uint8_t> text)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // 16 bytes at a time: printable is 0x20..0x7E as signed bytes (0x80 and up are negative).
    const __m128i below = _mm_set1_epi8(0x1F);
    const __m128i above = _mm_set1_epi8(0x7F);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    auto textAt = [&](const std::uint8_t *at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
        const __m128i control = _mm_or_si128(
            _mm_cmpeq_epi8(v, tab), _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        return _mm_movemask_epi8(_mm_or_si128(printable, control)) == 0xFFFF;
    };
    if (text.size() >= 16) {
        for (; i + 16 <= text.size(); i += 16) {
            if (!textAt(text.data() + i))
                return false;
        }
        // The last bytes: one more load that overlaps what was already checked.
        if (i < text.size() && !textAt(text.data() + text.size() - 16))
            return false;
        i = text.size();
    }
#endif
    for (; i < text.size(); ++i) {
        if (!kIsText[text[i]])
            return false;
    }
    return true;
}

// True when the text holds a year 2000..2099: "20" and two digits.
bool holdsYear(std::span<const std::uint8_t> text)
{
    for (std::size_t j = 0; j + 4 <= text.size(); ++j) {
        if (text[j] == '2' && text[j + 1] == '0' && isDigit(text[j + 2]) && isDigit(text[j + 3]))
            return true;
    }
    return false;
}

} // namespace

std::uint32_t secondsCode(std::span<const std::uint8_t> frame, Applied kind,
                          timetext::Reader &reader)
{
    switch (kind) {
    case Applied::Milliseconds:
        return RecordStore::rxSecondsCodeOf(RecordStore::Stamp::Kind::FrameMilliseconds,
                                            frame.data() + 1, 8, reader);
    case Applied::Text: {
        const std::span<const std::uint8_t> text = stampText(frame);
        return RecordStore::rxSecondsCodeOf(
            RecordStore::Stamp::Kind::FrameText, text.data(),
            std::min<std::size_t>(text.size(), LastTimeStamp::kKept), reader);
    }
    case Applied::No:
        break;
    }
    return RecordStore::kNoRxSeconds;
}

bool isTextTimeStamp(std::span<const std::uint8_t> frame)
{
    if (frame.size() < 2)
        return false;
    const std::span<const std::uint8_t> text = stampText(frame);
    return allText(text) && holdsYear(text);
}

void TextStampScan::add(std::span<const std::uint8_t> piece)
{
    if (!m_allText || piece.empty())
        return;
    if (!m_commandSeen) { // the command byte is not part of the text
        m_commandSeen = true;
        piece = piece.subspan(1);
    }
    // Once the NUL padding began, nothing but NUL bytes may follow.
    const auto nul = std::find(piece.begin(), piece.end(), std::uint8_t{0});
    if (nul != piece.end() || m_padding) {
        if (std::any_of(nul, piece.end(), [](std::uint8_t b) { return b != 0; }) ||
            (m_padding && nul != piece.begin())) {
            m_allText = false;
            return;
        }
        m_padding = true;
        piece = piece.first(static_cast<std::size_t>(nul - piece.begin()));
    }
    if (!allText(piece)) {
        m_allText = false;
        return;
    }
    const std::size_t head = std::min<std::size_t>(piece.size(), sizeof m_head - m_headLength);
    std::memcpy(m_head + m_headLength, piece.data(), head);
    m_headLength += static_cast<std::uint8_t>(head);
    if (m_year)
        return;
    // A year may straddle two pieces: look at the last three bytes of the text before this piece
    // together with the first three of it, then at the piece itself.
    std::uint8_t joined[6];
    const std::size_t front = std::min<std::size_t>(piece.size(), 3);
    std::memcpy(joined, m_tail, m_tailLength);
    std::memcpy(joined + m_tailLength, piece.data(), front);
    const std::span<const std::uint8_t> seam(joined, m_tailLength + front);
    m_year = holdsYear(seam) || holdsYear(piece);
    // Keep the last three bytes of the text so far: the piece's, or, when the piece is shorter,
    // the seam's, which then ends with the whole piece.
    const std::span<const std::uint8_t> end = piece.size() >= 3 ? piece : seam;
    m_tailLength = static_cast<std::uint8_t>(std::min<std::size_t>(end.size(), 3));
    std::memcpy(m_tail, end.data() + end.size() - m_tailLength, m_tailLength);
}

bool TextStampScan::isTextTimeStamp() const
{
    // A year takes four bytes of text, so a frame with none after its command byte has none.
    return m_allText && m_year;
}

Applied apply(std::span<const std::uint8_t> frame, LastTimeStamp &stamp)
{
    if (frame.size() == kMillisecondsFrameLength && frame[0] == kMillisecondsCommand) {
        std::uint64_t ms = 0;
        for (std::size_t i = 1; i < kMillisecondsFrameLength; ++i)
            ms = ms << 8 | frame[i];
        char text[19];
        if (formatMilliseconds(ms, text)) {
            stamp.set(QByteArrayView(text, 19));
            return Applied::Milliseconds;
        }
    }
    if (isTextTimeStamp(frame)) {
        const std::span<const std::uint8_t> text = stampText(frame);
        stamp.set(QByteArrayView(reinterpret_cast<const char *>(text.data()),
                                 static_cast<qsizetype>(text.size())));
        return Applied::Text;
    }
    return Applied::No;
}

Applied classify(std::span<const std::uint8_t> frame)
{
    if (frame.size() == kMillisecondsFrameLength && frame[0] == kMillisecondsCommand) {
        std::uint64_t ms = 0;
        for (std::size_t i = 1; i < kMillisecondsFrameLength; ++i)
            ms = ms << 8 | frame[i];
        char text[19];
        if (formatMilliseconds(ms, text))
            return Applied::Milliseconds;
    }
    return isTextTimeStamp(frame) ? Applied::Text : Applied::No;
}

Applied applyAs(std::span<const std::uint8_t> frame, Applied kind, LastTimeStamp &stamp)
{
    switch (kind) {
    case Applied::Milliseconds: {
        std::uint64_t ms = 0;
        for (std::size_t i = 1; i < kMillisecondsFrameLength; ++i)
            ms = ms << 8 | frame[i];
        char text[19];
        formatMilliseconds(ms, text);
        stamp.set(QByteArrayView(text, 19));
        break;
    }
    case Applied::Text: {
        const std::span<const std::uint8_t> text = stampText(frame);
        stamp.set(QByteArrayView(reinterpret_cast<const char *>(text.data()),
                                 static_cast<qsizetype>(text.size())));
        break;
    }
    case Applied::No:
        break;
    }
    return kind;
}

} // namespace timestamp
} // namespace torven
