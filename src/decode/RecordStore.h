// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "BeaconFormat.h"
#include "BeaconRecord.h"
#include "TimeText.h"
#include "ValueSummary.h"
#include "base/ByteArena.h"
#include "base/ChunkedArray.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArrayView>
#include <QString>

namespace torven {

// A record's reception time: up to 19 characters, held by value because some are formatted when
// read. view() lives as long as the object, so keep the object, not a view of a temporary.
class ReceptionTime
{
public:
    static constexpr int kMaxLength = 19;

    ReceptionTime() = default;
    explicit ReceptionTime(QByteArrayView text);

    QByteArrayView view() const & { return QByteArrayView(m_text, m_length); }
    QByteArrayView view() const && = delete;
    QString toString() const { return QString::fromLatin1(m_text, m_length); }
    int length() const { return m_length; }
    bool operator==(const ReceptionTime &other) const { return view() == other.view(); }

private:
    char m_text[kMaxLength] = {};
    std::uint8_t m_length = 0;
};

// The decoded beacons, slots numbered from 1. Slots 1..1000 exist from the start; the store grows
// past them when a batch brings more, so no beacon is ever dropped. A reset forgets the count but
// keeps every slot's contents, and a slot beyond the count shows what it last held.
//
// A slot keeps where the beacon's 58 frame bytes live and where its reception time lives, not
// decoded numbers and strings, and that time in seconds, worked out once when the record is
// appended (the stamp's bytes are at hand then; reading them again later for millions of records
// means reading the whole log): 12 bytes a beacon, and nothing of it twice. A reception time
// mostly lies a few bytes before the beacon (its time stamp frame), so the slot keeps how far
// before; where it lies far off, a table keeps it for the run of slots that share it. Values and
// texts are decoded when read. The bytes are either copied into the store (append) or, where the
// raw frame list of the log session keeps them anyway, found there by their offset (appendKept).
//
// The store also keeps a summary of every parameter's lowest and highest value over runs of
// records, grown with the records, so the lowest and highest value of any run is found in a few
// hundred steps however many records it spans. It reads the records of a run of 64 when the run
// is complete, so their bytes must hold still until then, as they do for reading them later.
//
// A record whose bytes were lost (its log changed on disk) is marked lost: it reads as a slot
// never filled, and the ranges and searches of values leave it out. Whoever reads many records
// asks isLost() first.
//
// Appending needs memory; when there is none it throws std::bad_alloc and changes nothing.
class RecordStore
{
public:
    static constexpr int kInitialSlots = 1000;
    static constexpr int kRxTimeLength = ReceptionTime::kMaxLength;

    // Where a record's reception time comes from.
    struct Stamp
    {
        enum class Kind : std::uint8_t
        {
            None,              // no reception time: empty
            FrameText,         // `length` characters at `offset` of the frames
            FrameMilliseconds, // 8 bytes at `offset` of the frames: milliseconds since 1970, MSB
                               // first
        };
        Kind kind = Kind::None;
        std::uint8_t length = 0;
        std::uint64_t offset = 0;
    };

    // `frames` holds the bytes appendKept() refers to; it must outlive the store.
    explicit RecordStore(const ByteArena *frames = nullptr);
    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;

    int recordCount() const { return m_count; }
    // Slots that exist, filled or not: at least 1000.
    int slotCount() const { return static_cast<int>(m_refs.size()); }
    bool hasSlot(int slot) const { return slot >= 1 && slot <= slotCount(); }

    void reset();
    // Forgets every record and every slot's contents and gives their memory back: the 1000 slots
    // of the start, empty. For when the frames the slots refer to go away.
    void clear();

    // Room for one more record and `ownBytes` of bytes the store copies for it (58 for the frame
    // bytes of append(), the length of a reception time that lives nowhere else): after it, that
    // append cannot fail.
    void prepareAppend(qsizetype ownBytes = 0);
    // Fills the next slot from frame positions 1..58 (copied) and the reception time (cut to 19
    // bytes, copied unless it is the one the slot before has).
    void append(const std::uint8_t *payload, QByteArrayView rxTime);
    // The same for a beacon whose positions 1..58 lie at `payloadOffset` of the frames, with its
    // reception time there too.
    void appendKept(std::uint64_t payloadOffset, const Stamp &stamp);
    // The same with the stamp's time worked out already: its rxSecondsCodeOf().
    void appendKept(std::uint64_t payloadOffset, const Stamp &stamp, std::uint32_t seconds);
    // The same with a reception time that lives nowhere else (cut to 19 bytes and copied).
    void appendKept(std::uint64_t payloadOffset, QByteArrayView rxTime);

    // Marks the records whose bytes in the frames no longer hold what was read, as `intact`
    // (offset, length in the frames) tells: the beacon's bytes or the reception time there.
    // Returns how many records were newly marked.
    int markLost(const std::function<bool(std::uint64_t, std::uint64_t)> &intact);
    bool isLost(int slot) const { return !m_lost.empty() && lostRunOf(slot) != nullptr; }
    // Records marked lost, all told, and among slots first..last.
    int lostCount() const;
    int lostCount(int first, int last) const;
    // The first and the last slot of first..last that is not lost: last + 1 and first - 1 when
    // there is none.
    int firstReadable(int first, int last) const;
    int lastReadable(int first, int last) const;

    // Whole record of an existing slot; a slot never filled, or lost, gives zeros and empty texts.
    BeaconRecord record(int slot) const;
    double value(int slot, int index) const;
    ReceptionTime rxTime(int slot) const;
    // The reception time of a filled slot in seconds since 1970 UTC: timetext::secondsOf() of
    // rxTime(slot), without reading the text for every time from 1970 to 2106.
    std::optional<double> rxSeconds(int slot) const;
    // The same as a code for loops over many records: seconds since 1970, or one of these two.
    static constexpr std::uint32_t kNoRxSeconds = 0xFFFFFFFF;     // no time
    static constexpr std::uint32_t kRxSecondsInText = 0xFFFFFFFE; // a time outside the codes
    std::uint32_t rxSecondsCode(int slot) const
    {
        return m_rxSeconds[static_cast<std::size_t>(slot - 1)];
    }
    // The code of a reception time of `kind` (FrameText or FrameMilliseconds) whose `length`
    // bytes (at most 19; 8 for milliseconds) are at `bytes`, as a record with it gets.
    static std::uint32_t rxSecondsCodeOf(Stamp::Kind kind, const std::uint8_t *bytes,
                                         std::size_t length, timetext::Reader &reader);
    // Frame positions 1..58 of a filled slot (payload[p - 1] is position p), for writers that
    // format many records straight from the bytes.
    const std::uint8_t *payload(int slot) const
    {
        return payloadOf(m_refs[static_cast<std::size_t>(slot - 1)]);
    }

    // Lowest and highest value of parameter index over slots first..last, all within the record
    // count (first <= last).
    struct ValueRange
    {
        double low;
        double high;
    };
    // Lost records are left out; {0, 0} when every one of them is lost.
    ValueRange valueRange(int index, int first, int last) const;
    // The first slot of first..last whose value of parameter index lies in [low, high], or 0.
    int findValue(int index, int first, int last, double low, double high) const;

    // What one record costs in the store, but for reception times that lie far off.
    static constexpr std::size_t kSlotBytes = sizeof(std::uint64_t) + sizeof(std::uint32_t);
    // Bytes the store holds, for memory figures.
    std::size_t memoryUsed() const;

private:
    // A slot is one 64-bit word:
    //   bits 0..39   offset of positions 1..58
    //   bit 40       they lie in the store's own bytes, not in the frames
    //   bit 41       the slot was ever filled
    //   bits 42..43  kind of reception time (Stamp::Kind, or 3: own text)
    //   bits 44..48  its length
    //   bits 49..63  where it lies: kNearBias + (offset of positions 1..58 - its offset), or
    //                kFarStamp: m_farStamps holds it.
    static constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << 40) - 1;
    static constexpr std::uint64_t kOwnPayload = std::uint64_t{1} << 40;
    static constexpr std::uint64_t kFilled = std::uint64_t{1} << 41;
    static constexpr unsigned kKindShift = 42;
    static constexpr unsigned kLengthShift = 44;
    static constexpr unsigned kWhereShift = 49;
    static constexpr std::uint64_t kOwnTextKind = 3;
    static constexpr std::int64_t kNearBias = 0x3FFF;
    static constexpr std::uint64_t kFarStamp = 0x7FFF;

    // From this slot on, the slots whose reception time lies far off have it at this offset.
    struct FarStamp
    {
        int slot;
        std::uint32_t offsetLow;
        std::uint32_t offsetHigh;
        std::uint64_t offset() const { return std::uint64_t{offsetHigh} << 32 | offsetLow; }
    };

    const std::uint8_t *payloadOf(std::uint64_t word) const
    {
        const ByteArena &arena = (word & kOwnPayload) ? m_own : *m_frames;
        return arena.at(word & kOffsetMask);
    }
    void addInitialSlots();
    // A text that lives nowhere else, stored once for a run of slots that share it.
    std::uint64_t ownText(QByteArrayView text);
    // Fills the next slot: `payload` is the word's offset and bit 40, the reception time is of
    // `kind` and `length` at `stampOffset`.
    // `seconds`: the time's code, when known (a pointer: an optional passed by value goes
    // through memory in two parts and is read back whole, which stalls).
    void fill(std::uint64_t payload, std::uint64_t kind, std::uint64_t length,
              std::uint64_t stampOffset, const std::uint32_t *seconds = nullptr);
    // Where the reception time of slot i + 1 lies.
    std::uint64_t stampOffsetOf(std::size_t i) const;
    // The number of entries of m_farStamps for slots up to `slot`.
    std::size_t farStampsUpTo(int slot) const;
    // Room for one more far reception time; setFarStamp() for slot i + 1 cannot fail after it.
    void prepareFarStamp();
    void setFarStamp(std::size_t i, std::uint64_t offset);
    std::uint32_t rawAt(std::size_t record, int index) const;
    // The lost run (first, last) holding the slot, or null.
    const std::pair<int, int> *lostRunOf(int slot) const;
    // Calls f(a, b) for every run a..b of slots of first..last that are not lost, in order, while
    // f returns true.
    template <typename F> void forEachReadableRun(int first, int last, F f) const;

    const ByteArena *m_frames;
    ByteArena m_own; // copied frame bytes and reception times
    ChunkedArray<std::uint64_t> m_refs;
    ChunkedArray<std::uint32_t> m_rxSeconds;
    // Ascending by slot; what the last entry at or before a slot says holds for it.
    ChunkedArray<FarStamp> m_farStamps;
    ValueSummary m_summary;
    int m_count = 0;
    // Runs of lost slots (first, last), ascending, apart.
    std::vector<std::pair<int, int>> m_lost;
    // The own text stored last, which the next slot may share.
    std::uint64_t m_lastText = 0;
    int m_lastTextLength = -1;
    // The reception time of the record appended last, which the next one shares when it has the
    // same stamp; the reader converts a day's date once.
    std::uint64_t m_lastStampKind = 0;
    std::uint64_t m_lastStampLength = 0;
    std::uint64_t m_lastStampOffset = 0;
    std::uint32_t m_lastSeconds = kNoRxSeconds;
    timetext::Reader m_timeReader;
};

} // namespace torven
