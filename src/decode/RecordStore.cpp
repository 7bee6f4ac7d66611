// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordStore.h"

#include "BeaconPayload.h"
#include "StampText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torven {

namespace {
// A view of the text's characters as unsigned bytes for the store's byte arenas; it points at the
// same characters and copies none.
std::span<const std::uint8_t> bytesOf(QByteArrayView text)
{
    return {reinterpret_cast<const std::uint8_t *>(text.data()),
            static_cast<std::size_t>(text.size())};
}

// Keeps at most kRxTimeLength characters and a shorter text whole; storing and ReceptionTime both
// pass through here, so a kept text is never longer than that.
QByteArrayView cut(QByteArrayView rxTime)
{
    return rxTime.first(std::min<qsizetype>(rxTime.size(), RecordStore::kRxTimeLength));
}

// Every field, each read with its position and width known when compiled.
template <std::size_t... P>
void fieldRangesEach(std::span<const std::uint8_t *const> payloads, ValueSummary::Fields &low,
                     ValueSummary::Fields &high, std::index_sequence<P...>)
{
    (
        [&] {
            // Starts from what low and high already hold, so calls over successive groups of
            // records fold into one running range; the fold expression repeats this block once per
            // parameter P.
            std::uint32_t lo = low[P];
            std::uint32_t hi = high[P];
            for (const std::uint8_t *b : payloads) {
                const std::uint32_t raw = payload::rawField(b, static_cast<int>(P));
                lo = std::min(lo, raw);
                hi = std::max(hi, raw);
            }
            low[P] = lo;
            high[P] = hi;
        }(),
        ...);
}

#if defined(__SSE2__)
// Where the fields lie lets whole vectors of them be taken at once: the bytes in two runs of 16,
// the 16-bit words in one, the four 32-bit words gathered into one.
constexpr std::size_t kByteRunA = 21;
constexpr std::size_t kByteRunB = 41;
constexpr std::size_t kWordRun = 42;
constexpr std::size_t kWideFields = 4;

// Whether the parameter table matches the runs above, and the 0-based offsets of the four 32-bit
// fields in table order; fits false sends fieldRanges to the scalar path.
struct VectorLayout
{
    bool fits = true;
    std::array<std::size_t, kWideFields> wideAt{};
};

// Worked out when compiled: each U8 field must lie in a byte run, each U16LE field on an even
// offset inside the word run, there must be exactly four U32LE fields, and every run must end
// inside the payload. Position 22 is offset 21, the first byte of run A.
constexpr VectorLayout vectorLayout()
{
    VectorLayout v;
    std::size_t wide = 0;
    for (const ParameterInfo &info : kParameterTable) {
        const std::size_t at = info.position - 1u;
        switch (info.reading) {
        case FieldReading::U8:
            v.fits = v.fits && ((at >= kByteRunA && at < kByteRunA + 16) ||
                                (at >= kByteRunB && at < kByteRunB + 16));
            break;
        case FieldReading::U16LE:
            v.fits =
                v.fits && at >= kWordRun && at + 2 <= kWordRun + 16 && (at - kWordRun) % 2 == 0;
            break;
        case FieldReading::U32LE:
            // Past the fourth wide field nothing is recorded, but the count still grows, so the
            // final check rejects the layout.
            if (wide < kWideFields)
                v.wideAt[wide] = at;
            ++wide;
            break;
        }
    }
    v.fits = v.fits && wide == kWideFields && kByteRunA + 16 <= kBeaconPayloadLength &&
             kByteRunB + 16 <= kBeaconPayloadLength && kWordRun + 16 <= kBeaconPayloadLength;
    return v;
}
constexpr VectorLayout kVectorLayout = vectorLayout();

// 32-bit lanes, unsigned, as signed ones shifted by the bias.
__m128i pick(__m128i mask, __m128i yes, __m128i no)
{
    // Lane-wise select: where the mask is all ones take yes, else no. SSE2 has no 32-bit min or
    // max, so a signed compare builds the mask and this picks the winner.
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

std::uint32_t load32(const std::uint8_t *p)
{
    std::uint32_t v;
    // memcpy reads four bytes at any alignment; on the x86 targets that have SSE2 the native order
    // is little-endian, as U32LE needs.
    std::memcpy(&v, p, sizeof v);
    return v;
}
#endif

// The lowest and highest raw field of every parameter over records with these bytes, taken into
// low and high.
void fieldRanges(std::span<const std::uint8_t *const> payloads, ValueSummary::Fields &low,
                 ValueSummary::Fields &high)
{
#if defined(__SSE2__)
    if constexpr (kVectorLayout.fits) {
        // SSE2 compares 16- and 32-bit lanes only as signed, so words and wide fields get their
        // top bit flipped: unsigned 0x0000 becomes 0x8000, the lowest signed value, and 0xFFFF
        // becomes 0x7FFF, the highest, keeping their order.
        const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
        const __m128i bias32 = _mm_set1_epi32(static_cast<int>(0x80000000u));
        // Lows start at each lane's largest value and highs at its smallest, so the first record
        // sets both.
        __m128i lowA = _mm_set1_epi8(static_cast<char>(0xFF));
        __m128i highA = _mm_setzero_si128();
        __m128i lowB = lowA;
        __m128i highB = highA;
        __m128i lowW = _mm_set1_epi16(0x7FFF); // biased
        __m128i highW = bias16;
        __m128i lowD = _mm_set1_epi32(0x7FFFFFFF);
        __m128i highD = bias32;
        const auto &wideAt = kVectorLayout.wideAt;
        for (const std::uint8_t *b : payloads) {
            // Two unaligned 16-byte loads cover both byte runs; SSE2 has unsigned byte min and
            // max, so these need no bias.
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + kByteRunA));
            lowA = _mm_min_epu8(lowA, a);
            highA = _mm_max_epu8(highA, a);
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + kByteRunB));
            lowB = _mm_min_epu8(lowB, v);
            highB = _mm_max_epu8(highB, v);
            // The word run holds eight 16-bit lanes side by side; lanes that hold no U16LE field
            // are computed too but never read back.
            const __m128i w = _mm_xor_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + kWordRun)), bias16);
            lowW = _mm_min_epi16(lowW, w);
            highW = _mm_max_epi16(highW, w);
            // The four wide fields are not adjacent, so they are gathered into one vector;
            // _mm_set_epi32 takes the highest lane first, putting wideAt[0] in lane 0 and so in
            // lowWide[0].
            const __m128i d = _mm_xor_si128(_mm_set_epi32(static_cast<int>(load32(b + wideAt[3])),
                                                          static_cast<int>(load32(b + wideAt[2])),
                                                          static_cast<int>(load32(b + wideAt[1])),
                                                          static_cast<int>(load32(b + wideAt[0]))),
                                            bias32);
            lowD = pick(_mm_cmplt_epi32(d, lowD), d, lowD);
            highD = pick(_mm_cmpgt_epi32(d, highD), d, highD);
        }
        // The accumulators are stored back with the bias removed, to be picked apart per
        // parameter.
        alignas(16) std::uint8_t lowBytes[32];
        alignas(16) std::uint8_t highBytes[32];
        alignas(16) std::uint16_t lowWords[8];
        alignas(16) std::uint16_t highWords[8];
        alignas(16) std::uint32_t lowWide[4];
        alignas(16) std::uint32_t highWide[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(lowBytes), lowA);
        _mm_store_si128(reinterpret_cast<__m128i *>(lowBytes + 16), lowB);
        _mm_store_si128(reinterpret_cast<__m128i *>(highBytes), highA);
        _mm_store_si128(reinterpret_cast<__m128i *>(highBytes + 16), highB);
        _mm_store_si128(reinterpret_cast<__m128i *>(lowWords), _mm_xor_si128(lowW, bias16));
        _mm_store_si128(reinterpret_cast<__m128i *>(highWords), _mm_xor_si128(highW, bias16));
        _mm_store_si128(reinterpret_cast<__m128i *>(lowWide), _mm_xor_si128(lowD, bias32));
        _mm_store_si128(reinterpret_cast<__m128i *>(highWide), _mm_xor_si128(highD, bias32));
        // Counts the U32LE fields in table order, the order vectorLayout filled wideAt in, so the
        // n-th such field reads lane n.
        std::size_t wide = 0;
        for (std::size_t p = 0; p < kParameterCount; ++p) {
            const std::size_t at = kParameterTable[p].position - 1u;
            std::uint32_t lo = 0;
            std::uint32_t hi = 0;
            switch (kParameterTable[p].reading) {
            case FieldReading::U8: {
                // Run A fills indexes 0..15 and run B 16..31: offset 30 reads index 9, offset 45
                // reads index 20.
                const std::size_t i = at < kByteRunB ? at - kByteRunA : at - kByteRunB + 16;
                lo = lowBytes[i];
                hi = highBytes[i];
                break;
            }
            case FieldReading::U16LE:
                lo = lowWords[(at - kWordRun) / 2];
                hi = highWords[(at - kWordRun) / 2];
                break;
            case FieldReading::U32LE:
                lo = lowWide[wide];
                hi = highWide[wide];
                ++wide;
                break;
            }
            // Merged with what low and high already held, as the scalar path does.
            low[p] = std::min(low[p], lo);
            high[p] = std::max(high[p], hi);
        }
        return;
    }
#endif
    // The scalar path, taken without SSE2 or when the table does not match the runs.
    fieldRangesEach(payloads, low, high, std::make_index_sequence<kParameterCount>());
}
} // namespace

// An empty view is skipped so memcpy is never handed its possibly null pointer; the kept length is
// stored as a uint8_t.
ReceptionTime::ReceptionTime(QByteArrayView text)
{
    const QByteArrayView kept = cut(text);
    if (!kept.isEmpty())
        std::memcpy(m_text, kept.data(), static_cast<std::size_t>(kept.size()));
    m_length = static_cast<std::uint8_t>(kept.size());
}

RecordStore::RecordStore(const ByteArena *frames) : m_frames(frames)
{
    addInitialSlots();
}

// Refs without kFilled and times of kNoRxSeconds, so the first appends overwrite these slots; fill
// pushes new ones only once m_count reaches m_refs.size().
void RecordStore::addInitialSlots()
{
    m_refs.reserveMore(kInitialSlots);
    m_rxSeconds.reserveMore(kInitialSlots);
    for (int i = 0; i < kInitialSlots; ++i) {
        m_refs.push_back(0);
        m_rxSeconds.push_back(kNoRxSeconds);
    }
}

// Keeps refs, times, far stamps, own bytes and the stamp cache: slots are refilled in place from
// 1, and fill's m_count == 1 test keeps the cached stamp from reaching the first new record.
void RecordStore::reset()
{
    m_count = 0;
    m_summary.clear();
    m_lost.clear();
}

// Unlike reset, releases the storage and forgets the cached stamp and text; a last text length of
// -1 matches no text size, so ownText never compares against the emptied own bytes.
void RecordStore::clear()
{
    reset();
    m_refs.release();
    m_rxSeconds.release();
    m_farStamps.release();
    m_own.clear();
    m_lastText = 0;
    m_lastTextLength = -1;
    m_lastStampKind = 0;
    m_lastStampLength = 0;
    m_lastStampOffset = 0;
    m_lastSeconds = kNoRxSeconds;
    addInitialSlots();
}

// Growth is asked for here, ahead of fill; m_count stops at INT_MAX because slot numbers are ints.
void RecordStore::prepareAppend(qsizetype ownBytes)
{
    if (m_count == std::numeric_limits<int>::max())
        throw std::bad_alloc(); // no slot number left
    // One more ref and time only when the count has reached the slots there are; otherwise fill
    // overwrites an existing slot.
    if (static_cast<std::size_t>(m_count) == m_refs.size()) {
        m_refs.reserveMore(1);
        m_rxSeconds.reserveMore(1);
    }
    prepareFarStamp();
    m_summary.prepareAdd();
    if (ownBytes > 0)
        m_own.prepare(static_cast<std::size_t>(ownBytes));
}

void RecordStore::prepareFarStamp()
{
    // Two: one for the slot, one to keep what the slot after it had when it is filled again.
    m_farStamps.reserveMore(2);
}

// Binary search for how many entries have a slot at or before slot; entries stay sorted by slot,
// each in effect from its slot until the next one. With entries at slots 1 and 5, slot 3 gives 1,
// the entry at 1, and slot 5 gives 2.
std::size_t RecordStore::farStampsUpTo(int slot) const
{
    std::size_t low = 0;
    std::size_t high = m_farStamps.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (m_farStamps[mid].slot <= slot)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Makes the entry in effect for slot i + 1 carry offset while every other slot keeps the offset it
// resolved to.
void RecordStore::setFarStamp(std::size_t i, std::uint64_t offset)
{
    const int slot = static_cast<int>(i) + 1;
    // Appending past every entry is the common case: no search.
    std::size_t after = m_farStamps.size() == 0 || m_farStamps[m_farStamps.size() - 1].slot <= slot
                            ? m_farStamps.size()
                            : farStampsUpTo(slot);
    const bool owned = after > 0;
    // Records sharing a far stamp need no entry of their own: if the entry in effect already has
    // this offset, nothing changes.
    if (owned && m_farStamps[after - 1].offset() == offset)
        return;
    const FarStamp entry{slot, static_cast<std::uint32_t>(offset),
                         static_cast<std::uint32_t>(offset >> 32)};
    // Shifts the tail right by one; grow takes room prepareFarStamp reserved, and a call inserts
    // at most twice.
    auto insertAt = [this](std::size_t at, const FarStamp &f) {
        m_farStamps.grow();
        for (std::size_t k = m_farStamps.size() - 1; k > at; --k)
            m_farStamps[k] = m_farStamps[k - 1];
        m_farStamps[at] = f;
    };
    // A slot filled again after a reset: the slots after it keep what they had.
    if (owned && i + 1 < m_refs.size() &&
        (after == m_farStamps.size() || m_farStamps[after].slot != slot + 1)) {
        // Entries {1:A} and slot 3 refilled with B while slot 4 still holds an earlier ref: a copy
        // {4:A} goes in first, then {3:B} before it, giving {1:A, 3:B, 4:A}.
        FarStamp kept = m_farStamps[after - 1];
        kept.slot = slot + 1;
        insertAt(after, kept);
    }
    // An entry already at this slot is overwritten; otherwise the new one goes before every entry
    // starting later.
    if (owned && m_farStamps[after - 1].slot == slot)
        m_farStamps[after - 1] = entry;
    else
        insertAt(after, entry);
}

// A near stamp is a biased distance back from the payload: offset 1000 with its stamp at 980
// stores where = 20 + kNearBias and decodes as 1000 - 20. The kFarStamp code looks up the entry in
// effect for the slot.
std::uint64_t RecordStore::stampOffsetOf(std::size_t i) const
{
    const std::uint64_t word = m_refs[i];
    const std::uint64_t where = word >> kWhereShift;
    if (where != kFarStamp) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(word & kOffsetMask) -
                                          (static_cast<std::int64_t>(where) - kNearBias));
    }
    return m_farStamps[farStampsUpTo(static_cast<int>(i) + 1) - 1].offset();
}

// The seconds code kept per record: kNoRxSeconds for no time, the whole seconds when they lie in
// 0..kRxSecondsInText - 1, and kRxSecondsInText otherwise, which makes rxSeconds parse the text
// again.
std::uint32_t RecordStore::rxSecondsCodeOf(Stamp::Kind kind, const std::uint8_t *bytes,
                                           std::size_t length, timetext::Reader &reader)
{
    std::optional<double> s;
    if (kind == Stamp::Kind::FrameMilliseconds) {
        // The seconds the text of these milliseconds names, without making the text.
        std::uint64_t ms = 0;
        // The stamp is eight bytes, most significant first.
        for (int k = 0; k < 8; ++k)
            ms = ms << 8 | bytes[k];
        const std::uint64_t wholeSeconds = ms / 1000; // the text shows no fraction
        if (ms <= stamptext::kLastFourDigitYearMs)
            s = static_cast<double>(wholeSeconds);
    } else if (kind != Stamp::Kind::None) {
        // The text where it lies, as rxTime() would give it.
        s = reader.secondsOf(
            QByteArrayView(reinterpret_cast<const char *>(bytes),
                           static_cast<qsizetype>(std::min<std::size_t>(length, kRxTimeLength))));
    }
    // The cast drops any fraction of a parsed text's seconds; a negative or too large result takes
    // the in-text code.
    return !s                                         ? kNoRxSeconds
           : *s >= 0 && *s < double{kRxSecondsInText} ? static_cast<std::uint32_t>(*s)
                                                      : kRxSecondsInText;
}

// Writes record m_count into room prepareAppend asked for. The word packs the payload offset and
// its flags with kFilled, the stamp kind, its 5-bit length and the where code; seconds, when
// given, skips decoding the stamp's time.
void RecordStore::fill(std::uint64_t payload, std::uint64_t kind, std::uint64_t length,
                       std::uint64_t stampOffset, const std::uint32_t *seconds)
{
    const auto at = static_cast<std::size_t>(m_count);
    // A record without a stamp stores zero length and offset and where = kNearBias, which would
    // decode to its own payload offset but is never read for kind None.
    const bool none = kind == static_cast<std::uint64_t>(Stamp::Kind::None);
    if (none) {
        length = 0;
        stampOffset = 0;
    }
    // The distance uses the offset bits only, so the kOwnPayload flag does not count; within
    // ±kNearBias it fits in the word, farther the slot goes to the far-stamp table.
    const std::int64_t before =
        static_cast<std::int64_t>(payload & kOffsetMask) - static_cast<std::int64_t>(stampOffset);
    const std::uint64_t where =
        none || (before >= -kNearBias && before <= kNearBias)
            ? static_cast<std::uint64_t>(none ? kNearBias : before + kNearBias)
            : kFarStamp;
    if (where == kFarStamp)
        setFarStamp(at, stampOffset);
    const std::uint64_t word =
        payload | kFilled | kind << kKindShift | length << kLengthShift | where << kWhereShift;
    // A slot past those that exist is pushed; an existing one, from the initial slots or from
    // before a reset, is overwritten.
    if (at == m_refs.size()) {
        m_refs.push_back(word);
        m_rxSeconds.push_back(kNoRxSeconds);
    } else {
        m_refs[at] = word;
    }
    // The callback takes kFan consecutive records from first and folds their raw field ranges into
    // low and high.
    m_summary.addLater(
        [this](std::size_t first, ValueSummary::Fields &low, ValueSummary::Fields &high) {
            std::array<const std::uint8_t *, ValueSummary::kFan> bytes;
            for (std::size_t k = 0; k < bytes.size(); ++k)
                bytes[k] = payloadOf(m_refs[first + k]);
            fieldRanges(bytes, low, high);
        });
    ++m_count;
    // Records after one stamp share it: its time is worked out once.
    if (kind != m_lastStampKind || length != m_lastStampLength ||
        stampOffset != m_lastStampOffset || m_count == 1) {
        // The m_count == 1 test forces the work for the first record after clear or reset, when
        // the cache may describe a stamp of earlier records.
        m_lastStampKind = kind;
        m_lastStampLength = length;
        m_lastStampOffset = stampOffset;
        if (seconds) {
            m_lastSeconds = *seconds;
        } else if (none) {
            m_lastSeconds = kNoRxSeconds;
        } else {
            // Own texts are FrameText stamps that lie in m_own; the 5-bit mask matches the length
            // the word keeps.
            const ByteArena &arena = kind == kOwnTextKind ? m_own : *m_frames;
            m_lastSeconds = rxSecondsCodeOf(
                kind == kOwnTextKind ? Stamp::Kind::FrameText : static_cast<Stamp::Kind>(kind),
                arena.at(stampOffset), static_cast<std::size_t>(length & 31), m_timeReader);
        }
    }
    m_rxSeconds[at] = m_lastSeconds;
}

// Consecutive records with the same reception text share one copy in m_own. Callers pass only
// non-empty text, and the -1 length after clear matches nothing, so the compare reads only a text
// already stored.
std::uint64_t RecordStore::ownText(QByteArrayView text)
{
    if (m_lastTextLength == text.size() &&
        std::memcmp(m_own.at(m_lastText), text.data(), static_cast<std::size_t>(text.size())) == 0)
        return m_lastText;
    m_lastText = m_own.append(bytesOf(text));
    m_lastTextLength = static_cast<int>(text.size());
    return m_lastText;
}

void RecordStore::append(const std::uint8_t *payload, QByteArrayView rxTime)
{
    const QByteArrayView text = cut(rxTime);
    // Room for the payload and the text in one block of the store's own bytes.
    prepareAppend(kBeaconPayloadLength + text.size());
    // kOwnPayload marks the offset as one in m_own, which markLost never checks against the
    // frames.
    const std::uint64_t at = m_own.commit({payload, kBeaconPayloadLength});
    if (text.isEmpty())
        fill(at | kOwnPayload, 0, 0, 0);
    else
        fill(at | kOwnPayload, kOwnTextKind, static_cast<std::uint64_t>(text.size()),
             ownText(text));
}

// The payload stays in the frames arena and the stamp is referenced where it lies; the next
// overload also takes the seconds code already worked out.
void RecordStore::appendKept(std::uint64_t payloadOffset, const Stamp &stamp)
{
    prepareAppend();
    fill(payloadOffset, static_cast<std::uint64_t>(stamp.kind), stamp.length, stamp.offset);
}

void RecordStore::appendKept(std::uint64_t payloadOffset, const Stamp &stamp, std::uint32_t seconds)
{
    prepareAppend();
    fill(payloadOffset, static_cast<std::uint64_t>(stamp.kind), stamp.length, stamp.offset,
         &seconds);
}

// The payload stays in the frames arena but the reception text is copied into own bytes as
// kOwnTextKind, so only the text needs room.
void RecordStore::appendKept(std::uint64_t payloadOffset, QByteArrayView rxTime)
{
    const QByteArrayView text = cut(rxTime);
    prepareAppend(text.size());
    if (text.isEmpty())
        fill(payloadOffset, 0, 0, 0);
    else
        fill(payloadOffset, kOwnTextKind, static_cast<std::uint64_t>(text.size()), ownText(text));
}

// Slots are 1-based; a slot without kFilled, or one marked lost, gives a default record.
BeaconRecord RecordStore::record(int slot) const
{
    const std::uint64_t word = m_refs[static_cast<std::size_t>(slot - 1)];
    if (!(word & kFilled) || isLost(slot))
        return BeaconRecord();
    const ReceptionTime rx = rxTime(slot);
    return payload::record(payloadOf(word), rx.view());
}

double RecordStore::value(int slot, int index) const
{
    const std::uint64_t word = m_refs[static_cast<std::size_t>(slot - 1)];
    return (word & kFilled) && !isLost(slot) ? payload::value(payloadOf(word), index) : 0.0;
}

ReceptionTime RecordStore::rxTime(int slot) const
{
    const auto i = static_cast<std::size_t>(slot - 1);
    const std::uint64_t word = m_refs[i];
    // The kind takes two bits and the length five, so a stamp text is at most 31 bytes.
    const std::uint64_t kind = word >> kKindShift & 3;
    if (!(word & kFilled) || kind == static_cast<std::uint64_t>(Stamp::Kind::None) || isLost(slot))
        return {};
    const std::uint64_t offset = stampOffsetOf(i);
    const auto length = static_cast<qsizetype>(word >> kLengthShift & 31);
    // A millisecond stamp is formatted into exactly kRxTimeLength characters; a value that cannot
    // be formatted gives no time.
    if (kind == static_cast<std::uint64_t>(Stamp::Kind::FrameMilliseconds)) {
        const std::uint8_t *b = m_frames->at(offset);
        std::uint64_t ms = 0;
        for (int k = 0; k < 8; ++k)
            ms = ms << 8 | b[k];
        char text[kRxTimeLength];
        if (!stamptext::formatMilliseconds(ms, text))
            return {};
        return ReceptionTime(QByteArrayView(text, kRxTimeLength));
    }
    const ByteArena &arena = kind == kOwnTextKind ? m_own : *m_frames;
    return ReceptionTime(QByteArrayView(reinterpret_cast<const char *>(arena.at(offset)), length));
}

std::optional<double> RecordStore::rxSeconds(int slot) const
{
    const std::uint32_t code = rxSecondsCode(slot);
    if (code == kNoRxSeconds)
        return std::nullopt;
    // The seconds did not fit the code, so they are parsed again from the text, fraction included.
    if (code == kRxSecondsInText) {
        const ReceptionTime rx = rxTime(slot);
        return timetext::secondsOf(rx.view());
    }
    return code;
}

std::uint32_t RecordStore::rawAt(std::size_t record, int index) const
{
    return payload::rawField(payloadOf(m_refs[record]), index);
}

// Slots first..last, 1-based and inclusive, minus lost runs; the summary takes 0-based half-open
// ranges, hence a - 1 and b. Raw extremes convert to value extremes because conversion keeps the
// order; with no readable slot the result is {0, 0}.
RecordStore::ValueRange RecordStore::valueRange(int index, int first, int last) const
{
    ValueSummary::MinMax all = ValueSummary::MinMax::none();
    forEachReadableRun(first, last, [&](int a, int b) {
        const ValueSummary::MinMax mm =
            m_summary.range(index, static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b),
                            [this, index](std::size_t r) { return rawAt(r, index); });
        all.add(mm);
        return true;
    });
    if (all.isNone())
        return {0, 0};
    return {payload::fromRaw(index, all.low), payload::fromRaw(index, all.high)};
}

// Returns the first readable slot in first..last whose value lies in [low, high], or 0 when there
// is none.
int RecordStore::findValue(int index, int first, int last, double low, double high) const
{
    // The raw fields whose values lie in [low, high]: a run, since conversion keeps the order.
    const std::uint32_t top = payload::rawMaximum(index);
    // Binary search over raws 0..top, in 64 bits so top + 1 cannot wrap: the first raw whose value
    // is at least v, or above v when not inclusive. Were fromRaw r / 2, low 1 and high 2 give
    // rawLow 2 and rawEnd 5, so raws 2..4.
    auto firstAtLeast = [&](double v, bool inclusive) {
        std::uint64_t lo = 0;
        std::uint64_t hi = std::uint64_t{top} + 1;
        while (lo < hi) {
            const std::uint64_t mid = (lo + hi) / 2;
            const double m = payload::fromRaw(index, static_cast<std::uint32_t>(mid));
            if (inclusive ? m >= v : m > v)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    const std::uint64_t rawLow = firstAtLeast(low, true);
    const std::uint64_t rawEnd = firstAtLeast(high, false);
    // An empty raw run, as when low is above high, matches nothing.
    if (rawLow >= rawEnd)
        return 0;
    int slot = 0;
    forEachReadableRun(first, last, [&](int a, int b) {
        const auto end = static_cast<std::size_t>(b);
        const std::size_t found = m_summary.find(
            index, static_cast<std::size_t>(a - 1), end, static_cast<std::uint32_t>(rawLow),
            static_cast<std::uint32_t>(rawEnd - 1),
            [this, index](std::size_t r) { return rawAt(r, index); });
        if (found < end)
            slot = static_cast<int>(found) + 1;
        // Stops at the first run with a match, so the lowest slot wins.
        return slot == 0;
    });
    return slot;
}

// Calls f(a, b) for each maximal run of slots in first..last outside m_lost, in order, until f
// returns false. Lost {3..4, 8} over 1..9 gives f(1,2), f(5,7), f(9,9).
template <typename F> void RecordStore::forEachReadableRun(int first, int last, F f) const
{
    int from = first;
    if (!m_lost.empty()) {
        // m_lost holds sorted, disjoint inclusive runs, so lower_bound finds the first run ending
        // at or after first.
        auto it =
            std::lower_bound(m_lost.begin(), m_lost.end(), first,
                             [](const std::pair<int, int> &run, int s) { return run.second < s; });
        for (; it != m_lost.end() && it->first <= last; ++it) {
            if (it->first > from && !f(from, it->first - 1))
                return;
            from = std::max(from, it->second + 1);
        }
    }
    if (from <= last)
        f(from, last);
}

// The lost run holding slot, or nullptr when the slot is readable.
const std::pair<int, int> *RecordStore::lostRunOf(int slot) const
{
    const auto it =
        std::lower_bound(m_lost.begin(), m_lost.end(), slot,
                         [](const std::pair<int, int> &run, int s) { return run.second < s; });
    return it != m_lost.end() && it->first <= slot ? &*it : nullptr;
}

// Rebuilds the lost runs over slots 1..m_count. isLost reads the old list throughout, swapped out
// only at the end, so a slot lost before stays lost. Payloads in m_own are not checked; frame
// payloads, frame texts and 8-byte millisecond stamps are checked with intact(offset, length).
// Returns how many slots were newly lost.
int RecordStore::markLost(const std::function<bool(std::uint64_t, std::uint64_t)> &intact)
{
    std::vector<std::pair<int, int>> lost;
    int newly = 0;
    for (int slot = 1; slot <= m_count; ++slot) {
        const auto i = static_cast<std::size_t>(slot - 1);
        bool gone = isLost(slot);
        if (!gone) {
            const std::uint64_t word = m_refs[i];
            const std::uint64_t kind = word >> kKindShift & 3;
            const std::uint64_t stampOffset =
                kind == static_cast<std::uint64_t>(Stamp::Kind::None) ? 0 : stampOffsetOf(i);
            gone = (!(word & kOwnPayload) && !intact(word & kOffsetMask, kBeaconPayloadLength)) ||
                   (kind == static_cast<std::uint64_t>(Stamp::Kind::FrameText) &&
                    !intact(stampOffset, word >> kLengthShift & 31)) ||
                   (kind == static_cast<std::uint64_t>(Stamp::Kind::FrameMilliseconds) &&
                    !intact(stampOffset, 8));
            if (gone) {
                ++newly;
                // No time either: whoever orders records by time leaves it out.
                m_rxSeconds[i] = kNoRxSeconds;
            }
        }
        if (!gone)
            continue;
        // Consecutive lost slots extend one run: slots 4, 5 and 6 give (4, 6).
        if (!lost.empty() && lost.back().second == slot - 1)
            lost.back().second = slot;
        else
            lost.emplace_back(slot, slot);
    }
    m_lost.swap(lost);
    return newly;
}

int RecordStore::lostCount() const
{
    int n = 0;
    for (const auto &[a, b] : m_lost)
        n += b - a + 1;
    return n;
}

// Counts lost slots in first..last by each run's overlap; a run outside the range has a negative
// overlap, clamped to 0.
int RecordStore::lostCount(int first, int last) const
{
    int n = 0;
    for (const auto &[a, b] : m_lost)
        n += std::max(0, std::min(b, last) - std::max(a, first) + 1);
    return n;
}

// The start of the first readable run, or last + 1 when every slot in the range is lost.
int RecordStore::firstReadable(int first, int last) const
{
    int found = last + 1;
    forEachReadableRun(first, last, [&](int a, int) {
        found = a;
        return false;
    });
    return found;
}

// Walks back from last, jumping over each lost run to the slot before it; first - 1 when no slot
// in the range is readable.
int RecordStore::lastReadable(int first, int last) const
{
    int slot = last;
    while (slot >= first) {
        const std::pair<int, int> *run = lostRunOf(slot);
        if (run == nullptr)
            return slot;
        slot = run->first - 1;
    }
    return first - 1;
}

std::size_t RecordStore::memoryUsed() const
{
    return m_refs.memoryUsed() + m_rxSeconds.memoryUsed() + m_farStamps.memoryUsed() +
           m_summary.memoryUsed() + static_cast<std::size_t>(m_own.blockBytes());
}

} // namespace torven
