// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torven {

inline constexpr std::uint8_t kFend = 0xC0;
inline constexpr std::uint8_t kFesc = 0xDB;
inline constexpr std::uint8_t kTfend = 0xDC;
inline constexpr std::uint8_t kTfesc = 0xDD;

// Cuts a KISS byte stream into un-escaped frames, fed in chunks of any size.
//
// A frame opens with a FEND that stands where a frame may start; the next FEND closes it. A byte
// other than FEND where a frame may start is discarded together with everything up to and
// including the next FEND. A frame still open at the end of the stream keeps what it has.
// FESC TFEND gives C0, FESC TFESC gives DB; a FESC before anything else stays and the byte after
// it is taken as plain data, never as the start of another escape.
//
// The bytes discarded that way are counted (skippedBytes): every byte that is neither a frame's
// content nor the FEND that opens or closes it.
//
// feed() may read up to 15 bytes past `end` (never acting on them), so chunks must come from a
// buffer with that much padding.
class KissFramer
{
public:
    static constexpr std::size_t kReadPadding = 16;

    template <typename OnFrame> void feed(const std::uint8_t *p, const std::uint8_t *end, OnFrame &&onFrame);
    // End of the stream: an open frame is handed over as it stands.
    template <typename OnFrame> void finish(OnFrame &&onFrame);
    // The stream broke off (a read error): an open frame is cut short by the failure, not by the
    // log, so it is dropped rather than taken for a frame of that length.
    void abandon()
    {
        m_state = State::Start;
        m_escape = false;
        m_size = 0;
    }
    // Bytes discarded outside frames since the framer was made; it never goes back.
    std::uint64_t skippedBytes() const { return m_skipped; }

private:
    enum class State : std::uint8_t { Start, Skip, InFrame };

    void reserve(std::size_t more);
    void push(std::uint8_t b) { m_frame[m_size++] = b; }
    // Copies from p until a FEND or FESC (or end); returns where it stopped.
    const std::uint8_t *copyPlain(const std::uint8_t *p, const std::uint8_t *end);
    // The first FEND or FESC at or after p, or end.
    static const std::uint8_t *findSpecial(const std::uint8_t *p, const std::uint8_t *end);
    void collect(const std::uint8_t *from, const std::uint8_t *to);

    State m_state = State::Start;
    bool m_escape = false;
    std::unique_ptr<std::uint8_t[]> m_frame;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    std::uint64_t m_skipped = 0;
};

inline void KissFramer::reserve(std::size_t more)
{
    const std::size_t needed = m_size + more + kReadPadding;
    if (needed <= m_capacity)
        return;
    std::size_t cap = m_capacity == 0 ? 4096 : m_capacity;
    while (cap < needed)
        cap *= 2;
    auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(cap);
    if (m_size > 0)
        std::memcpy(grown.get(), m_frame.get(), m_size);
    m_frame = std::move(grown);
    m_capacity = cap;
}

inline const std::uint8_t *KissFramer::copyPlain(const std::uint8_t *p, const std::uint8_t *end)
{
    reserve(static_cast<std::size_t>(end - p));
    std::uint8_t *dst = m_frame.get() + m_size;
    const std::uint8_t *q = p;
#if defined(__SSE2__)
    // One pass both copies and looks for C0 and DB, 16 bytes at a time. Bytes stored past the
    // stop point are overwritten later or ignored; the frame buffer has room for them.
    const __m128i fend = _mm_set1_epi8(static_cast<char>(kFend));
    const __m128i fesc = _mm_set1_epi8(static_cast<char>(kFesc));
    while (q < end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + (q - p)), v);
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, fend), _mm_cmpeq_epi8(v, fesc))));
        const auto left = static_cast<std::size_t>(end - q);
        if (left < 16)
            mask &= (1u << left) - 1;
        if (mask != 0) {
            q += __builtin_ctz(mask);
            break;
        }
        q += left < 16 ? left : 16;
    }
#else
    while (q < end && *q != kFend && *q != kFesc)
        ++q;
    std::memcpy(dst, p, static_cast<std::size_t>(q - p));
#endif
    m_size += static_cast<std::size_t>(q - p);
    return q;
}

inline const std::uint8_t *KissFramer::findSpecial(const std::uint8_t *p, const std::uint8_t *end)
{
#if defined(__SSE2__)
    const __m128i fend = _mm_set1_epi8(static_cast<char>(kFend));
    const __m128i fesc = _mm_set1_epi8(static_cast<char>(kFesc));
    while (p < end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, fend), _mm_cmpeq_epi8(v, fesc))));
        if (mask != 0) {
            const std::uint8_t *hit = p + __builtin_ctz(mask);
            return hit < end ? hit : end;
        }
        p += 16;
    }
    return end;
#else
    while (p < end && *p != kFend && *p != kFesc)
        ++p;
    return p;
#endif
}

inline void KissFramer::collect(const std::uint8_t *from, const std::uint8_t *to)
{
    const auto n = static_cast<std::size_t>(to - from);
    reserve(n);
    if (n > 0)
        std::memcpy(m_frame.get() + m_size, from, n);
    m_size += n;
}

template <typename OnFrame>
void KissFramer::feed(const std::uint8_t *p, const std::uint8_t *end, OnFrame &&onFrame)
{
    while (p < end) {
        switch (m_state) {
        case State::Start: {
            if (*p++ != kFend) {
                m_state = State::Skip;
                ++m_skipped;
                break;
            }
            // Most frames lie whole in the chunk and hold no escape: hand them over in place,
            // without copying a byte.
            const std::uint8_t *q = findSpecial(p, end);
            if (q < end && *q == kFend) {
                onFrame(std::span<const std::uint8_t>(p, static_cast<std::size_t>(q - p)));
                p = q + 1;
                break;
            }
            m_state = State::InFrame;
            m_size = 0;
            m_escape = false;
            collect(p, q);
            p = q;
            if (p < end) { // a FESC
                ++p;
                m_escape = true;
            }
            break;
        }
        case State::Skip: {
            const void *fend = std::memchr(p, kFend, static_cast<std::size_t>(end - p));
            const std::uint8_t *next = end;
            if (fend != nullptr) {
                next = static_cast<const std::uint8_t *>(fend) + 1; // the FEND is used up too
                m_state = State::Start;
            }
            m_skipped += static_cast<std::uint64_t>(next - p);
            p = next;
            break;
        }
        case State::InFrame:
            if (m_escape) {
                const std::uint8_t b = *p++;
                m_escape = false;
                reserve(2);
                if (b == kFend) {
                    push(kFesc); // a FESC standing last stays
                    m_state = State::Start;
                    onFrame(std::span<const std::uint8_t>(m_frame.get(), m_size));
                } else if (b == kTfend) {
                    push(kFend);
                } else if (b == kTfesc) {
                    push(kFesc);
                } else {
                    push(kFesc);
                    push(b);
                }
                break;
            }
            p = copyPlain(p, end);
            if (p == end)
                break;
            if (*p++ == kFend) {
                m_state = State::Start;
                onFrame(std::span<const std::uint8_t>(m_frame.get(), m_size));
            } else {
                m_escape = true;
            }
            break;
        }
    }
}

template <typename OnFrame> void KissFramer::finish(OnFrame &&onFrame)
{
    if (m_state == State::InFrame) {
        if (m_escape) {
            reserve(1);
            push(kFesc);
        }
        onFrame(std::span<const std::uint8_t>(m_frame.get(), m_size));
    }
    m_state = State::Start;
    m_escape = false;
    m_size = 0;
}

} // namespace torven
