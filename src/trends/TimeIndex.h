// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/BeaconFormat.h"
#include "decode/RecordStore.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace torven {

enum class TimeAxis
{
    ReceptionTime,
    OnboardTime,
    BeaconNumber
};

// The beacons of a record store in the order of one time axis, without copying or reordering
// the records: the slot numbers sorted by time (equal times keep record order) and the time of
// each, in seconds since 1970 UTC (the beacon number on the BeaconNumber axis). A beacon without
// a time on the axis (no reception time that names one; an on-board time of 0, a clock never
// set) is left out and counted.
//
// When every record has a time and the records are in time order already (one station's log
// over reception time; always over beacon number), the position of a record is its slot less one
// and the times are read from the store: nothing is copied or sorted. Otherwise the index holds
// 12 bytes a beacon, for slot and time. Summaries add one per 1024 positions of each parameter
// asked for, made when first needed; all of it stays under 16 bytes a beacon.
//
// Not for use from several threads at once: the summaries are made by const functions.
class TimeIndex
{
public:
    static constexpr int kBucketSize = 1024;
    // Records in up to this many runs of ascending times are merged, more are sorted (by radix
    // when the times are whole seconds).
    static constexpr std::size_t kMostRuns = 64;

    TimeIndex() = default;
    TimeIndex(const TimeIndex &) = delete;
    TimeIndex &operator=(const TimeIndex &) = delete;

    // Over records 1..recordCount() of the store, which must outlive the index.
    void rebuild(const RecordStore &records, TimeAxis axis);
    // Adds the records appended since the last rebuild() or extend(). After the store was reset,
    // rebuild() instead (a store that holds fewer records than were indexed is indexed anew).
    void extend(const RecordStore &records);
    void clear();

    TimeAxis axis() const { return m_axis; }
    // Records looked at: size() + missing().
    int recordsIndexed() const { return m_indexed; }
    int size() const { return m_direct ? m_indexed : static_cast<int>(m_slots.size()); }
    int missing() const { return m_indexed - size(); }
    // Positions are slots less one, in record order.
    bool inRecordOrder() const { return m_direct; }
    int slotAt(int pos) const
    {
        return m_direct ? pos + 1 : m_slots[static_cast<std::size_t>(pos)];
    }
    double timeAt(int pos) const
    {
        if (!m_direct)
            return m_times[static_cast<std::size_t>(pos)];
        return m_axis == TimeAxis::BeaconNumber ? pos + 1 : m_records->rxSecondsCode(pos + 1);
    }
    // The first position whose time is not before t / is after t; size() when none.
    int lowerBound(double t) const;
    int upperBound(double t) const;
    // Position of a record, -1 when it has no time on this axis or is not indexed.
    int positionOfSlot(int slot) const;
    // The time a record has on this axis, if any.
    std::optional<double> timeOfSlot(int slot) const;

    // Index and summaries, in bytes.
    std::size_t memoryUsed() const;

    // The summary of one parameter over positions bucket*1024 .. +1023, for the statistics.
    struct Bucket
    {
        double mean;
        double m2; // sum of squared deviations from the mean
        double low;
        double high;
    };
    // The complete buckets of a parameter up to position `end`, made when first asked for.
    // Only the statistics and violation searches use it. When the index leaves runs of
    // consecutive records often, every bucket of the parameter is made at once from one pass over
    // the records in record order (4 bytes a beacon while it lasts).
    const std::vector<Bucket> &buckets(int parameter, int end) const;
    // How many buckets of a parameter are made so far.
    int bucketsMade(int parameter) const
    {
        return static_cast<int>(m_buckets[static_cast<std::size_t>(parameter)].size());
    }

    // The positions after which the next position holds not the next record: where the index
    // leaves a run of consecutive records (the logs of several stations merged by time). Over a
    // run of positions without a break, the store's own summary gives the lowest and highest
    // value. Made when first asked for; null when there are more than one per
    // kMostBreaksPer positions, which would cost more than they save.
    static constexpr std::size_t kMostBreaksPer = 64;
    const std::vector<int> *runBreaks() const;

private:
    // Places records firstSlot..recordCount().
    void place(const RecordStore &records, int firstSlot);
    // An empty index over reception time whose records form at most kMostRuns runs of ascending
    // times (the logs of a few stations): the runs merged straight from the store into the
    // index, without a copy in record order first. False, placing nothing, for any other.
    bool placeMerged(const RecordStore &records);
    // Room for `more` entries, grown by an eighth at a time so that memory stays near 12 bytes a
    // beacon while records arrive.
    void reserveMore(std::size_t more);
    // Whether records firstSlot..recordCount() can be taken in record order, after the ones
    // indexed so far.
    bool directFrom(const RecordStore &records, int firstSlot) const;
    // Slot and time of every position, for an index no longer in record order.
    void materialize();
    // Whether summaries read the beacons in record order: when the index leaves runs of
    // consecutive records often (a log copied many times over), rather than in time order.
    bool readInRecordOrder() const;
    // The raw field of a parameter of every record placed, by slot, read in record order.
    std::vector<std::uint32_t> rawFieldsBySlot(int parameter) const;
    // Summaries of the buckets after those in list up to `complete`, of the values by position.
    template <typename ValueAt>
    static void addBuckets(std::vector<Bucket> &list, std::size_t complete, ValueAt valueAt);

    const RecordStore *m_records = nullptr;
    TimeAxis m_axis = TimeAxis::ReceptionTime;
    int m_indexed = 0;
    bool m_direct = false;
    std::vector<int> m_slots;
    std::vector<double> m_times;
    mutable std::array<std::vector<Bucket>, kParameterCount> m_buckets;
    mutable std::vector<int> m_breaks;
    mutable bool m_breaksMade = false;
    mutable bool m_tooManyBreaks = false;
};

} // namespace torven
