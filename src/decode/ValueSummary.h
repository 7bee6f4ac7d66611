// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "BeaconFormat.h"
#include "base/ChunkedArray.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace torven {

// The lowest and the highest raw field of every parameter over runs of records, in levels: a
// level-0 bucket covers 64 records, a level-1 bucket 64 level-0 buckets, and so on. It grows
// as records are added, a bucket at a time, so asking for the lowest and highest value of any
// run of records costs at most a few hundred look-ups however long the run, and adding records
// never rebuilds what is there.
//
// It holds raw fields (bytes, 16- and 32-bit words): every conversion to a value keeps their
// order. A bucket's lowest and highest field take twice the field's width, no more: a summary
// of byte fields costs a quarter of one of 32-bit words. Only complete buckets are kept; the
// records of the unfinished ones are read directly.
class ValueSummary
{
public:
    static constexpr unsigned kFanBits = 6;
    static constexpr std::size_t kFan = std::size_t{1} << kFanBits;

    struct MinMax
    {
        std::uint32_t low;
        std::uint32_t high;

        static constexpr MinMax none() { return {0xFFFFFFFF, 0}; }
        bool isNone() const { return low > high; }
        void add(std::uint32_t raw)
        {
            low = std::min(low, raw);
            high = std::max(high, raw);
        }
        void add(MinMax other)
        {
            low = std::min(low, other.low);
            high = std::max(high, other.high);
        }
    };
    using Fields = std::array<std::uint32_t, kParameterCount>;

    ValueSummary() = default;
    ValueSummary(const ValueSummary &) = delete;
    ValueSummary &operator=(const ValueSummary &) = delete;

    std::size_t count() const { return m_count; }

    // Room for one more record: after it, add() cannot fail.
    void prepareAdd()
    {
        if (m_levels.empty() || m_levels[0]->openCount + 1 >= kFan)
            prepareLevels();
    }
    // The raw fields of the next record; room for it must have been prepared.
    void add(const Fields &raw)
    {
        ++m_count;
        Level &l = *m_levels[0];
        for (std::size_t p = 0; p < raw.size(); ++p) {
            l.openLow[p] = std::min(l.openLow[p], raw[p]);
            l.openHigh[p] = std::max(l.openHigh[p], raw[p]);
        }
        if (++l.openCount == kFan)
            closeBuckets();
    }
    // The same without reading the record yet: once it completes a bucket, the bucket's records
    // are read together, rangesOf(first, low, high) taking the raw fields of records first ..
    // first + kFan - 1 (from 0) into low (each the lowest so far) and high. Their bytes must stay
    // as they are until then. Fields of many records together are taken in a few instructions
    // a record, where taking in the 22 of each record as it comes takes dozens.
    template <typename RangesOf> void addLater(RangesOf &&rangesOf)
    {
        ++m_count;
        Level &l = *m_levels[0];
        if (++l.openCount < kFan)
            return;
        rangesOf(m_count - kFan, l.openLow, l.openHigh);
        closeBuckets();
    }
    // Forgets every record.
    void clear();

    // Lowest and highest raw field of parameter p over records [first, end), 0-based;
    // rawAt(i) reads record i's raw field. MinMax::none() for an empty run.
    template <typename RawAt>
    MinMax range(int p, std::size_t first, std::size_t end, RawAt &&rawAt) const;

    // The first record in [first, end) whose raw field of parameter p lies in [low, high], or end.
    template <typename RawAt>
    std::size_t find(int p, std::size_t first, std::size_t end, std::uint32_t low,
                     std::uint32_t high, RawAt &&rawAt) const;

    std::size_t memoryUsed() const;

private:
    // The complete buckets of one parameter at one level, as wide as its fields need.
    class Buckets
    {
    public:
        void setWidth(FieldReading reading) { m_reading = reading; }
        std::size_t size() const
        {
            switch (m_reading) {
            case FieldReading::U8:
                return m_bytes.size();
            case FieldReading::U16LE:
                return m_words.size();
            case FieldReading::U32LE:
                break;
            }
            return m_wide.size();
        }
        MinMax operator[](std::size_t i) const
        {
            switch (m_reading) {
            case FieldReading::U8: {
                const std::uint16_t b = m_bytes[i];
                return {static_cast<std::uint32_t>(b & 0xFF), static_cast<std::uint32_t>(b >> 8)};
            }
            case FieldReading::U16LE: {
                const std::uint32_t w = m_words[i];
                return {w & 0xFFFF, w >> 16};
            }
            case FieldReading::U32LE:
                break;
            }
            return m_wide[i];
        }
        void reserveMore(std::size_t n);
        // The fields of a bucket of this parameter's records fit its width.
        void push_back(MinMax mm);
        void clear();
        std::size_t memoryUsed() const;

    private:
        FieldReading m_reading = FieldReading::U32LE;
        ChunkedArray<std::uint16_t> m_bytes; // low | high << 8
        ChunkedArray<std::uint32_t> m_words; // low | high << 16
        ChunkedArray<MinMax> m_wide;
    };

    struct Level
    {
        std::array<Buckets, kParameterCount> buckets; // complete buckets only
        // The bucket being filled, and its parts so far.
        Fields openLow;
        Fields openHigh;
        std::size_t openCount = 0;

        void clearOpen()
        {
            openLow.fill(0xFFFFFFFF);
            openHigh.fill(0);
            openCount = 0;
        }
    };

    void prepareLevels();
    // The open bucket of level 0 is full: it moves into its level and into the open bucket of
    // the level above, and so on up while that fills a bucket too.
    void closeBuckets();

    // Records covered by one bucket of level L.
    static std::size_t span(std::size_t level) { return kFan << (kFanBits * level); }
    // The highest level whose bucket starting at `at` is complete and lies inside [at, end),
    // or -1 for none.
    int widestBucketAt(std::size_t at, std::size_t end, int maxLevel) const;
    template <typename RawAt>
    std::size_t findIn(int p, std::size_t first, std::size_t end, int maxLevel, std::uint32_t low,
                       std::uint32_t high, RawAt &rawAt) const;

    std::vector<std::unique_ptr<Level>> m_levels;
    std::size_t m_count = 0;
};

template <typename RawAt>
ValueSummary::MinMax ValueSummary::range(int p, std::size_t first, std::size_t end,
                                         RawAt &&rawAt) const
{
    MinMax mm = MinMax::none();
    const auto pi = static_cast<std::size_t>(p);
    // Records at both ends up to bucket edges, then buckets level by level, each level taking
    // the ends up to the edges of the level above.
    std::size_t a = first;
    std::size_t b = end;
    std::size_t up = kFan;
    const std::size_t aUp = (a + up - 1) / up * up;
    const std::size_t bDown = b / up * up;
    if (a >= b)
        return mm;
    if (aUp >= bDown || m_levels.empty()) {
        for (std::size_t i = a; i < b; ++i)
            mm.add(rawAt(i));
        return mm;
    }
    for (std::size_t i = a; i < aUp; ++i)
        mm.add(rawAt(i));
    for (std::size_t i = bDown; i < b; ++i)
        mm.add(rawAt(i));
    a = aUp / kFan;
    b = bDown / kFan;
    for (std::size_t level = 0; a < b; ++level) {
        const Buckets &buckets = m_levels[level]->buckets[pi];
        const bool top = level + 1 >= m_levels.size();
        const std::size_t la = top ? b : (a + kFan - 1) / kFan * kFan;
        const std::size_t lb = top ? b : b / kFan * kFan;
        if (la >= lb) {
            for (std::size_t i = a; i < b; ++i)
                mm.add(buckets[i]);
            break;
        }
        for (std::size_t i = a; i < la; ++i)
            mm.add(buckets[i]);
        for (std::size_t i = lb; i < b; ++i)
            mm.add(buckets[i]);
        a = la / kFan;
        b = lb / kFan;
    }
    return mm;
}

template <typename RawAt>
std::size_t ValueSummary::find(int p, std::size_t first, std::size_t end, std::uint32_t low,
                               std::uint32_t high, RawAt &&rawAt) const
{
    if (low > high)
        return end;
    return findIn(p, first, end, static_cast<int>(m_levels.size()) - 1, low, high, rawAt);
}

template <typename RawAt>
std::size_t ValueSummary::findIn(int p, std::size_t first, std::size_t end, int maxLevel,
                                 std::uint32_t low, std::uint32_t high, RawAt &rawAt) const
{
    const auto pi = static_cast<std::size_t>(p);
    std::size_t at = first;
    while (at < end) {
        const int level = widestBucketAt(at, end, maxLevel);
        if (level < 0) {
            const std::uint32_t raw = rawAt(at);
            if (raw >= low && raw <= high)
                return at;
            ++at;
            continue;
        }
        const auto l = static_cast<std::size_t>(level);
        const std::size_t s = span(l);
        const MinMax mm = m_levels[l]->buckets[pi][at / s];
        // A bucket whose values all lie outside the range is passed over whole.
        if (mm.high >= low && mm.low <= high) {
            const std::size_t found = findIn(p, at, at + s, level - 1, low, high, rawAt);
            if (found < at + s)
                return found;
        }
        at += s;
    }
    return end;
}

inline int ValueSummary::widestBucketAt(std::size_t at, std::size_t end, int maxLevel) const
{
    for (int level = maxLevel; level >= 0; --level) {
        const auto l = static_cast<std::size_t>(level);
        const std::size_t s = span(l);
        if (at % s == 0 && at + s <= end && at / s < m_levels[l]->buckets[0].size())
            return level;
    }
    return -1;
}

} // namespace torven
