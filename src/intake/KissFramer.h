// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <variant>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torven {

inline constexpr std::uint8_t kFend = 0xC0;
inline constexpr std::uint8_t kFesc = 0xDB;
inline constexpr std::uint8_t kTfend = 0xDC;
inline constexpr std::uint8_t kTfesc = 0xDD;

// How FENDs divide a stream into frames.
enum class KissFraming : std::uint8_t
{
    // Logs on disk: every frame needs an opening FEND of its own; the FEND that closes a frame
    // never opens the next.
    Log,
    // A live connection: a FEND both closes a frame and opens the next, so FEND FEND (a
    // keep-alive) and the FEND before the first frame give no frame; empty frames are never
    // handed over. A frame still open when the connection ends is cut short by it and dropped.
    // A frame longer than kMaxLiveFrame is no frame (a lost FEND, or a flood): it is dropped the
    // moment it grows past that, and every byte of it, as received, counts as outside frames.
    Live,
};

// Cuts a KISS byte stream into un-escaped frames, fed in chunks of any size.
//
// A frame opens with a FEND that stands where a frame may start; the next FEND closes it. A byte
// other than FEND where a frame may start is discarded together with everything up to and
// including the next FEND (on a live connection that FEND opens a frame). A frame still open at
// the end of a log keeps what it has.
// FESC TFEND gives C0, FESC TFESC gives DB; a FESC before anything else stays and the byte after
// it is taken as plain data, never as the start of another escape.
//
// The bytes discarded that way are counted (skippedBytes): every byte that is neither a frame's
// content nor the FEND that opens or closes it.
//
// feed() may read up to 15 bytes past `end` (never acting on them), so chunks must come from a
// buffer with that much padding.
template <KissFraming Framing> class BasicKissFramer
{
public:
    static constexpr std::size_t kReadPadding = 16;
    // A radio's frame is a few kilobytes; a live frame past this is dropped, so a sender that
    // never ends its frame cannot make the framer hold more.
    static constexpr std::size_t kMaxLiveFrame = std::size_t{64} * 1024;

    template <typename OnFrame>
    void feed(const std::uint8_t *p, const std::uint8_t *end, OnFrame &&onFrame);
    // End of a log: an open frame is handed over as it stands. (A live stream ends with abandon().)
    template <typename OnFrame> void finish(OnFrame &&onFrame);
    // The stream broke off (a read error, a lost connection): an open frame is cut short by the
    // failure, not by the sender, so it is dropped rather than taken for a frame of that length.
    // The framer then waits for a FEND as at the start of a stream.
    void abandon()
    {
        m_state = State::Start;
        m_escape = false;
        m_size = 0;
        m_released = false;
        m_frameBytes = 0;
    }
    // Bytes discarded outside frames since the framer was made; it never goes back.
    std::uint64_t skippedBytes() const { return m_skipped; }
    // Live frames dropped for growing past kMaxLiveFrame; their bytes are in skippedBytes().
    std::uint64_t overlongFrames() const { return m_overlong; }

    // The bytes collected of a frame still open after the last chunk; empty when none is open.
    std::span<const std::uint8_t> openFrame() const
    {
        return m_state == State::InFrame ? std::span<const std::uint8_t>(m_frame.get(), m_size)
                                         : std::span<const std::uint8_t>();
    }
    // Forgets those bytes while the frame stays open, so that a reader can hand a very long frame
    // on in pieces: what the frame brings next is collected from empty, and the frame handed over
    // when it closes holds only that.
    void releaseOpenFrame()
    {
        m_size = 0;
        m_released = true;
    }

private:
    static constexpr bool kLive = Framing == KissFraming::Live;

    // Start: a FEND may open a frame here. Opened: a FEND was just read and opened a frame.
    enum class State : std::uint8_t
    {
        Start,
        Opened,
        Skip,
        InFrame
    };

    // The state after the FEND that closes a frame.
    static constexpr State kAfterClose = kLive ? State::Opened : State::Start;
    // Live streams hand over no empty frames.
    template <typename OnFrame>
    static void handOver(OnFrame &onFrame, const std::uint8_t *data, std::size_t size)
    {
        if (!kLive || size > 0)
            onFrame(std::span<const std::uint8_t>(data, size));
    }

    void reserve(std::size_t more);
    void push(std::uint8_t b) { m_frame[m_size++] = b; }
    // Copies from p until a FEND or FESC (or end); returns where it stopped.
    const std::uint8_t *copyPlain(const std::uint8_t *p, const std::uint8_t *end);
    // The first FEND or FESC at or after p, or end.
    static const std::uint8_t *findSpecial(const std::uint8_t *p, const std::uint8_t *end);
    void collect(const std::uint8_t *from, const std::uint8_t *to);
    // Live only: the open frame has grown past the limit (an escape pending gives at least one
    // byte more); it is dropped and the bytes up to its next FEND are skipped.
    bool dropIfOverlong()
    {
        if (!kLive || m_size + (m_escape ? 1 : 0) <= kMaxLiveFrame)
            return false;
        m_skipped += m_frameBytes;
        ++m_overlong;
        m_state = State::Skip;
        m_escape = false;
        m_size = 0;
        m_frameBytes = 0;
        return true;
    }

    State m_state = State::Start;
    bool m_escape = false;
    std::unique_ptr<std::uint8_t[]> m_frame;
    std::size_t m_size = 0;
    // Bytes of the open frame were released: its end is handed over even when empty, live too.
    bool m_released = false;
    std::size_t m_capacity = 0;
    std::uint64_t m_skipped = 0;
    std::uint64_t m_frameBytes = 0; // live: the open frame's bytes as received, FENDs not counted
    std::uint64_t m_overlong = 0;
};

template <KissFraming Framing> inline void BasicKissFramer<Framing>::reserve(std::size_t more)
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

template <KissFraming Framing>
inline const std::uint8_t *BasicKissFramer<Framing>::copyPlain(const std::uint8_t *p,
                                                               const std::uint8_t *end)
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

template <KissFraming Framing>
inline const std::uint8_t *BasicKissFramer<Framing>::findSpecial(const std::uint8_t *p,
                                                                 const std::uint8_t *end)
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

template <KissFraming Framing>
inline void BasicKissFramer<Framing>::collect(const std::uint8_t *from, const std::uint8_t *to)
{
    const auto n = static_cast<std::size_t>(to - from);
    reserve(n);
    if (n > 0)
        std::memcpy(m_frame.get() + m_size, from, n);
    m_size += n;
}

template <KissFraming Framing>
template <typename OnFrame>
void BasicKissFramer<Framing>::feed(const std::uint8_t *p, const std::uint8_t *end,
                                    OnFrame &&onFrame)
{
    while (p < end) {
        switch (m_state) {
        case State::Start:
            if (*p++ != kFend) {
                m_state = State::Skip;
                ++m_skipped;
                break;
            }
            [[fallthrough]];
        case State::Opened: {
            // Most frames lie whole in the chunk and hold no escape: hand them over in place,
            // without copying a byte.
            const std::uint8_t *q = findSpecial(p, end);
            if (q < end && *q == kFend) {
                const auto size = static_cast<std::size_t>(q - p);
                if constexpr (kLive) {
                    m_state = State::Opened; // from Start too: this FEND opens the next frame
                    if (size > kMaxLiveFrame) {
                        m_skipped += size;
                        ++m_overlong;
                        p = q + 1;
                        break;
                    }
                }
                handOver(onFrame, p, size);
                p = q + 1;
                break;
            }
            m_state = State::InFrame;
            m_size = 0;
            m_released = false;
            m_escape = false;
            collect(p, q);
            if constexpr (kLive)
                m_frameBytes = static_cast<std::uint64_t>(q - p);
            p = q;
            if (p < end) { // a FESC
                ++p;
                m_escape = true;
                if constexpr (kLive)
                    ++m_frameBytes;
            }
            dropIfOverlong();
            break;
        }
        case State::Skip: {
            const void *fend = std::memchr(p, kFend, static_cast<std::size_t>(end - p));
            const std::uint8_t *next = end;
            if (fend != nullptr) {
                next = static_cast<const std::uint8_t *>(fend) + 1;
                m_state = kLive ? State::Opened : State::Start;
            }
            // A log uses up the FEND that ends skipped bytes; on a live stream it opens a frame.
            m_skipped += static_cast<std::uint64_t>(next - p) - (kLive && fend != nullptr ? 1 : 0);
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
                    m_state = kAfterClose;
                    onFrame(std::span<const std::uint8_t>(m_frame.get(), m_size));
                    break;
                }
                if (b == kTfend) {
                    push(kFend);
                } else if (b == kTfesc) {
                    push(kFesc);
                } else {
                    push(kFesc);
                    push(b);
                }
                if constexpr (kLive) {
                    ++m_frameBytes;
                    dropIfOverlong();
                }
                break;
            }
            if constexpr (kLive) {
                const std::uint8_t *from = p;
                p = copyPlain(p, end);
                m_frameBytes += static_cast<std::uint64_t>(p - from);
                if (dropIfOverlong())
                    break; // the Skip state takes what follows, up to the next FEND
            } else {
                p = copyPlain(p, end);
            }
            if (p == end)
                break;
            if (*p++ == kFend) {
                m_state = kAfterClose;
                if (m_released) { // the end of a frame released in part
                    m_released = false;
                    onFrame(std::span<const std::uint8_t>(m_frame.get(), m_size));
                } else {
                    handOver(onFrame, m_frame.get(), m_size);
                }
            } else {
                m_escape = true;
                if constexpr (kLive) {
                    ++m_frameBytes;
                    dropIfOverlong();
                }
            }
            break;
        }
    }
}

template <KissFraming Framing>
template <typename OnFrame>
void BasicKissFramer<Framing>::finish(OnFrame &&onFrame)
{
    if constexpr (kLive) {
        abandon();
        return;
    }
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

using KissFramer = BasicKissFramer<KissFraming::Log>;
using LiveKissFramer = BasicKissFramer<KissFraming::Live>;

// A log's framer, by the log rules or, asked for, by a live connection's: a FEND closes a frame
// and opens the next, so logs that put bytes (a line end) between frames lose none of them. The
// rules are chosen once, per chunk the choice costs one branch.
class LogFramer
{
public:
    static constexpr std::size_t kReadPadding = KissFramer::kReadPadding;

    explicit LogFramer(KissFraming framing = KissFraming::Log)
    {
        if (framing == KissFraming::Live)
            m_framer.emplace<LiveKissFramer>();
    }
    KissFraming framing() const
    {
        return m_framer.index() == 0 ? KissFraming::Log : KissFraming::Live;
    }

    template <typename OnFrame>
    void feed(const std::uint8_t *p, const std::uint8_t *end, OnFrame &&onFrame)
    {
        std::visit([&](auto &f) { f.feed(p, end, onFrame); }, m_framer);
    }
    // The end of a log: by the log rules an open frame is handed over as it stands; by the live
    // rules it was never closed and is dropped, as when a connection ends.
    template <typename OnFrame> void finish(OnFrame &&onFrame)
    {
        std::visit([&](auto &f) { f.finish(onFrame); }, m_framer);
    }
    void abandon()
    {
        std::visit([](auto &f) { f.abandon(); }, m_framer);
    }
    std::uint64_t skippedBytes() const
    {
        return std::visit([](const auto &f) { return f.skippedBytes(); }, m_framer);
    }
    std::span<const std::uint8_t> openFrame() const
    {
        return std::visit([](const auto &f) { return f.openFrame(); }, m_framer);
    }
    void releaseOpenFrame()
    {
        std::visit([](auto &f) { f.releaseOpenFrame(); }, m_framer);
    }

private:
    std::variant<KissFramer, LiveKissFramer> m_framer;
};

} // namespace torven
