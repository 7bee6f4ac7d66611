// SPDX-License-Identifier: GPL-3.0-or-later

#include "TimeIndex.h"

#include "decode/TimeText.h"

#include "decode/BeaconPayload.h"
#include "decode/RecordStore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>

namespace torven {

namespace {

struct Entry
{
    double time;
    int slot;
    bool operator<(const Entry &o) const
    {
        return time < o.time || (time == o.time && slot < o.slot);
    }
};

// Sorts times and slots, placed in record order, stably by time when every time is a whole
// number of seconds within 2^32 of the others (as reception and on-board times are): a radix sort
// by 16 bits at a time, in time linear in the count, whatever the number of runs (a log copied many
// times over goes back in time at every copy). A radix sort keeps the order of equal keys, so equal
// times keep record order. False, touching nothing, for any other times.
bool radixSortByTime(std::vector<double> &times, std::vector<int> &recordSlots)
{
    const std::size_t n = times.size();
    if (n < 2)
        return true;
    constexpr double kExact = 9007199254740992.0; // 2^53: every whole number below is exact
    double lo = times[0];
    double hi = times[0];
    for (const double t : times) {
        if (!(t == std::floor(t) && std::fabs(t) < kExact))
            return false;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    if (hi - lo >= 4294967296.0)
        return false;
    constexpr std::size_t kDigits = 1 << 16;
    const auto keyOf = [lo](double t) { return static_cast<std::uint32_t>(t - lo); };
    std::vector<std::size_t> low(kDigits + 1);
    std::vector<std::size_t> high(kDigits + 1);
    for (const double t : times) {
        const std::uint32_t key = keyOf(t);
        ++low[(key & 0xFFFF) + 1];
        ++high[(key >> 16) + 1];
    }
    for (std::size_t d = 1; d <= kDigits; ++d) {
        low[d] += low[d - 1];
        high[d] += high[d - 1];
    }
    // By the low 16 bits into the copies, then by the high 16 bits back (when any differ).
    std::vector<std::uint32_t> keys(n);
    std::vector<int> bySlots(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t key = keyOf(times[i]);
        const std::size_t to = low[key & 0xFFFF]++;
        keys[to] = key;
        bySlots[to] = recordSlots[i];
    }
    if (hi - lo < double(kDigits)) {
        for (std::size_t i = 0; i < n; ++i) {
            times[i] = lo + keys[i];
            recordSlots[i] = bySlots[i];
        }
        return true;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t to = high[keys[i] >> 16]++;
        times[to] = lo + keys[i];
        recordSlots[to] = bySlots[i];
    }
    return true;
}

// Sorts by (time, slot). Entries come in record order, so they are ascending runs (one per
// station's log, or per wrap of a clock): a few runs are merged, in time linear in their count;
// many are sorted.
void sortRuns(std::vector<Entry> &entries)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i] < entries[i - 1]) {
            starts.push_back(i);
            if (starts.size() > 64) {
                std::vector<double> times;
                std::vector<int> recordSlots;
                times.reserve(entries.size());
                recordSlots.reserve(entries.size());
                for (const Entry &e : entries) {
                    times.push_back(e.time);
                    recordSlots.push_back(e.slot);
                }
                if (!radixSortByTime(times, recordSlots)) {
                    std::sort(entries.begin(), entries.end());
                    return;
                }
                for (std::size_t k = 0; k < entries.size(); ++k)
                    entries[k] = Entry{times[k], recordSlots[k]};
                return;
            }
        }
    }
    starts.push_back(entries.size());
    // Neighbouring runs merged pairwise, round after round.
    while (starts.size() > 2) {
        std::vector<std::size_t> merged{0};
        for (std::size_t r = 0; r + 1 < starts.size(); r += 2) {
            const std::size_t end = r + 2 < starts.size() ? starts[r + 2] : starts[r + 1];
            if (r + 2 < starts.size())
                std::inplace_merge(entries.begin() + static_cast<std::ptrdiff_t>(starts[r]),
                                   entries.begin() + static_cast<std::ptrdiff_t>(starts[r + 1]),
                                   entries.begin() + static_cast<std::ptrdiff_t>(end));
            merged.push_back(end);
        }
        starts.swap(merged);
    }
}

// Times and slots placed in record order, when they form a few ascending runs (each station's
// log): merged in place of the sort below, run with run, without copying them into entries
// first. Ties keep record order, as the sort does. False, touching nothing, for many runs.
bool mergeRuns(std::vector<double> &recordTimes, std::vector<int> &recordSlots)
{
    const std::size_t n = recordTimes.size();
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 1; i < n; ++i) {
        if (recordTimes[i] < recordTimes[i - 1]) {
            starts.push_back(i);
            if (starts.size() > 64)
                return false;
        }
    }
    starts.push_back(n);
    std::vector<double> toTimes(n);
    std::vector<int> toSlots(n);
    while (starts.size() > 2) {
        std::vector<std::size_t> merged{0};
        for (std::size_t r = 0; r + 1 < starts.size(); r += 2) {
            const std::size_t a = starts[r];
            const std::size_t b = starts[r + 1];
            const std::size_t c = r + 2 < starts.size() ? starts[r + 2] : b;
            std::size_t i = a;
            std::size_t j = b;
            std::size_t k = a;
            while (i < b && j < c) {
                // The left run holds the lower recordSlots: it goes first among equal recordTimes.
                if (recordTimes[j] < recordTimes[i]) {
                    toTimes[k] = recordTimes[j];
                    toSlots[k++] = recordSlots[j++];
                } else {
                    toTimes[k] = recordTimes[i];
                    toSlots[k++] = recordSlots[i++];
                }
            }
            for (; i < b; ++i, ++k) {
                toTimes[k] = recordTimes[i];
                toSlots[k] = recordSlots[i];
            }
            for (; j < c; ++j, ++k) {
                toTimes[k] = recordTimes[j];
                toSlots[k] = recordSlots[j];
            }
            merged.push_back(c);
        }
        starts.swap(merged);
        recordTimes.swap(toTimes);
        recordSlots.swap(toSlots);
    }
    return true;
}

} // namespace

void TimeIndex::clear()
{
    m_records = nullptr;
    m_indexed = 0;
    m_direct = false;
    m_slots.clear();
    m_times.clear();
    m_breaks.clear();
    m_breaksMade = false;
    for (auto &b : m_buckets)
        b.clear();
}

void TimeIndex::rebuild(const RecordStore &records, TimeAxis axis)
{
    clear();
    m_slots.shrink_to_fit();
    m_times.shrink_to_fit();
    for (auto &b : m_buckets)
        b.shrink_to_fit();
    m_records = &records;
    m_axis = axis;
    if (directFrom(records, 1)) {
        m_direct = true;
        m_indexed = records.recordCount();
        return;
    }
    place(records, 1);
}

bool TimeIndex::directFrom(const RecordStore &records, int firstSlot) const
{
    const int last = records.recordCount();
    // Records lost with their log's bytes have no place in the index.
    if (firstSlot <= last && records.lostCount(firstSlot, last) > 0)
        return false;
    if (m_axis == TimeAxis::BeaconNumber)
        return true;
    if (m_axis != TimeAxis::ReceptionTime)
        return false;
    // Slots from..to ascend, each a time of its own, from the one before `from` on.
    const auto ascending = [&records](int from, int to) {
        std::uint32_t previous = from > 1 ? records.rxSecondsCode(from - 1) : 0;
        for (int slot = from; slot <= to; ++slot) {
            const std::uint32_t t = records.rxSecondsCode(slot);
            // The two codes that are no time of their own are above every time.
            if (t < previous || t >= RecordStore::kRxSecondsInText)
                return false;
            previous = t;
        }
        return true;
    };
    // Millions of records: each half on a core of its own.
    constexpr int kSplitAbove = 1 << 20;
    if (last - firstSlot < kSplitAbove)
        return ascending(firstSlot, last);
    const int mid = firstSlot + (last - firstSlot) / 2;
    bool laterAscends = false;
    std::thread worker([&] { laterAscends = ascending(mid + 1, last); });
    const bool earlierAscends = ascending(firstSlot, mid);
    worker.join();
    return earlierAscends && laterAscends;
}

void TimeIndex::materialize()
{
    const auto n = static_cast<std::size_t>(m_indexed);
    m_slots.reserve(n);
    m_times.reserve(n);
    for (int pos = 0; pos < m_indexed; ++pos) {
        m_slots.push_back(pos + 1);
        m_times.push_back(timeAt(pos));
    }
    m_direct = false;
}

void TimeIndex::extend(const RecordStore &records)
{
    if (m_records != &records || records.recordCount() < m_indexed) {
        rebuild(records, m_axis);
        return;
    }
    if (m_direct) {
        if (directFrom(records, m_indexed + 1)) {
            m_indexed = records.recordCount();
            return;
        }
        materialize();
    }
    place(records, m_indexed + 1);
}

void TimeIndex::reserveMore(std::size_t more)
{
    const std::size_t need = m_slots.size() + more;
    if (need <= m_slots.capacity())
        return;
    const std::size_t room = m_slots.empty() ? need : need + need / 8;
    m_slots.reserve(room);
    m_times.reserve(room);
}

std::optional<double> TimeIndex::timeOfSlot(int slot) const
{
    if (!m_records || slot < 1 || slot > m_indexed || m_records->isLost(slot))
        return std::nullopt;
    switch (m_axis) {
    case TimeAxis::BeaconNumber:
        return slot;
    case TimeAxis::OnboardTime: {
        const double t = m_records->value(slot, kUnixTimeParameter);
        return t == 0 ? std::nullopt : std::optional<double>(t);
    }
    case TimeAxis::ReceptionTime:
        break;
    }
    return m_records->rxSeconds(slot);
}

bool TimeIndex::placeMerged(const RecordStore &records)
{
    const int last = records.recordCount();
    if (m_axis != TimeAxis::ReceptionTime || !m_slots.empty() || records.lostCount(1, last) > 0)
        return false;
    // The runs of ascending times, as slot ranges; beacons without a time are passed over.
    struct Run
    {
        int slot; // the next slot of the run
        int end;  // one past its last slot
    };
    std::vector<Run> runs;
    std::size_t placed = 0;
    std::uint32_t previous = 0;
    int runStart = 1;
    for (int slot = 1; slot <= last; ++slot) {
        const std::uint32_t t = records.rxSecondsCode(slot);
        if (t == RecordStore::kNoRxSeconds)
            continue;
        if (t == RecordStore::kRxSecondsInText)
            return false;
        if (t < previous) {
            runs.push_back({runStart, slot});
            if (runs.size() > kMostRuns)
                return false;
            runStart = slot;
        }
        previous = t;
        ++placed;
    }
    runs.push_back({runStart, last + 1});
    // Appended rather than resized first: the pages are written once, not cleared before.
    reserveMore(placed);
    auto skipMissing = [&](Run &run) {
        while (run.slot < run.end && records.rxSecondsCode(run.slot) == RecordStore::kNoRxSeconds)
            ++run.slot;
    };
    for (Run &run : runs)
        skipMissing(run);
    // Each place taken by the earliest head of the runs; among equal times the earlier run,
    // whose slots are lower. A few runs: a look at each head costs less than a heap.
    std::size_t k = 0;
    while (k < placed) {
        std::size_t best = runs.size();
        std::uint32_t bestTime = 0;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            if (runs[r].slot >= runs[r].end)
                continue;
            const std::uint32_t t = records.rxSecondsCode(runs[r].slot);
            if (best == runs.size() || t < bestTime) {
                best = r;
                bestTime = t;
            }
        }
        // Take from the best run while it stays at or before every other head.
        Run &run = runs[best];
        std::uint32_t limit = RecordStore::kNoRxSeconds;
        bool strict = false; // a later run's equal time must wait; an earlier run's goes first
        for (std::size_t r = 0; r < runs.size(); ++r) {
            if (r == best || runs[r].slot >= runs[r].end)
                continue;
            const std::uint32_t t = records.rxSecondsCode(runs[r].slot);
            if (t < limit || (t == limit && r < best)) {
                limit = t;
                strict = r < best;
            }
        }
        while (run.slot < run.end) {
            const std::uint32_t t = records.rxSecondsCode(run.slot);
            if (t != RecordStore::kNoRxSeconds) {
                if (t > limit || (strict && t == limit))
                    break;
                m_times.push_back(t);
                m_slots.push_back(run.slot);
                ++k;
            }
            ++run.slot;
        }
    }
    m_indexed = last;
    return true;
}

void TimeIndex::place(const RecordStore &records, int firstSlot)
{
    const int last = records.recordCount();
    if (firstSlot > last)
        return;
    m_breaksMade = false;
    if (firstSlot == 1 && placeMerged(records))
        return;
    const std::size_t before = m_slots.size();
    reserveMore(static_cast<std::size_t>(last - firstSlot) + 1);
    // Placed in record order first: one log's times nearly always ascend already.
    for (int slot = firstSlot; slot <= last; ++slot) {
        if (records.isLost(slot))
            continue;
        std::optional<double> t;
        switch (m_axis) {
        case TimeAxis::BeaconNumber:
            t = slot;
            break;
        case TimeAxis::OnboardTime: {
            const double v = records.value(slot, kUnixTimeParameter);
            if (v != 0)
                t = v;
            break;
        }
        case TimeAxis::ReceptionTime: {
            const std::uint32_t code = records.rxSecondsCode(slot);
            if (code < RecordStore::kRxSecondsInText)
                t = code;
            else if (code == RecordStore::kRxSecondsInText)
                t = records.rxSeconds(slot);
            break;
        }
        }
        if (t) {
            m_times.push_back(*t);
            m_slots.push_back(slot);
        }
    }
    m_indexed = last;
    if (m_times.size() == before)
        return;
    const bool newSorted =
        std::is_sorted(m_times.begin() + static_cast<std::ptrdiff_t>(before), m_times.end());
    if (newSorted && (before == 0 || m_times[before - 1] <= m_times[before]))
        return;
    if (before == 0 && (mergeRuns(m_times, m_slots) || radixSortByTime(m_times, m_slots)))
        return;
    // Out of order (logs of several stations): the new entries sorted by (time, slot), the order
    // a stable sort gives, then merged with those placed before. New slots are higher than every
    // placed one, so among equal times they go last.
    std::vector<Entry> added;
    added.reserve(m_times.size() - before);
    for (std::size_t i = before; i < m_times.size(); ++i)
        added.push_back({m_times[i], m_slots[i]});
    if (!newSorted)
        sortRuns(added);
    m_times.resize(before);
    m_slots.resize(before);
    const auto at = static_cast<std::size_t>(upperBound(added.front().time));
    std::vector<int> mergedSlots;
    std::vector<double> mergedTimes;
    const std::size_t total = before + added.size();
    mergedSlots.reserve(std::max(total, m_slots.capacity()));
    mergedTimes.reserve(std::max(total, m_times.capacity()));
    mergedSlots.assign(m_slots.begin(), m_slots.begin() + static_cast<std::ptrdiff_t>(at));
    mergedTimes.assign(m_times.begin(), m_times.begin() + static_cast<std::ptrdiff_t>(at));
    std::size_t i = at;
    std::size_t j = 0;
    while (i < before || j < added.size()) {
        if (j == added.size() || (i < before && m_times[i] <= added[j].time)) {
            mergedSlots.push_back(m_slots[i]);
            mergedTimes.push_back(m_times[i]);
            ++i;
        } else {
            mergedSlots.push_back(added[j].slot);
            mergedTimes.push_back(added[j].time);
            ++j;
        }
    }
    m_slots.swap(mergedSlots);
    m_times.swap(mergedTimes);
    // Summaries of the buckets from the first changed position on are made again when asked for.
    const std::size_t keep = at / kBucketSize;
    for (auto &b : m_buckets)
        if (b.size() > keep)
            b.resize(keep);
}

int TimeIndex::lowerBound(double t) const
{
    if (!m_direct)
        return static_cast<int>(std::lower_bound(m_times.begin(), m_times.end(), t) -
                                m_times.begin());
    int lo = 0;
    int hi = size();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (timeAt(mid) < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int TimeIndex::upperBound(double t) const
{
    if (!m_direct)
        return static_cast<int>(std::upper_bound(m_times.begin(), m_times.end(), t) -
                                m_times.begin());
    int lo = 0;
    int hi = size();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (timeAt(mid) <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int TimeIndex::positionOfSlot(int slot) const
{
    const std::optional<double> t = timeOfSlot(slot);
    if (!t)
        return -1;
    if (m_direct)
        return slot - 1;
    // Among equal mergedTimes the mergedSlots ascend.
    const auto first = m_slots.begin() + lowerBound(*t);
    const auto end = m_slots.begin() + upperBound(*t);
    const auto it = std::lower_bound(first, end, slot);
    return it != end && *it == slot ? static_cast<int>(it - m_slots.begin()) : -1;
}

const std::vector<TimeIndex::Bucket> &TimeIndex::buckets(int parameter, int end) const
{
    std::vector<Bucket> &list = m_buckets[static_cast<std::size_t>(parameter)];
    const std::size_t complete = static_cast<std::size_t>(std::min(end, size())) / kBucketSize;
    if (list.size() >= complete)
        return list;
    if (list.capacity() < complete)
        list.reserve(std::max(complete, static_cast<std::size_t>(size()) / kBucketSize));
    // Every record placed is filled, so its bytes are read straight, without the checks of
    // RecordStore::value().
    const RecordStore &records = *m_records;
    if (readInRecordOrder()) {
        // Time order would read the beacons' bytes back and forth, from disk when the log is
        // larger than memory: every raw field is read in record order first, in one pass, and the
        // summaries, all of them at once, are made from those in time order, value for value as
        // below.
        const std::vector<std::uint32_t> raw = rawFieldsBySlot(parameter);
        const auto rawAt = [&](std::size_t pos) {
            return payload::fromRaw(parameter,
                                    raw[static_cast<std::size_t>(slotAt(static_cast<int>(pos)))]);
        };
        addBuckets(list, static_cast<std::size_t>(size()) / kBucketSize, rawAt);
        return list;
    }
    const auto valueAt = [&](std::size_t pos) {
        return payload::value(records.payload(slotAt(static_cast<int>(pos))), parameter);
    };
    addBuckets(list, complete, valueAt);
    return list;
}

bool TimeIndex::readInRecordOrder() const
{
    if (m_direct)
        return false;
    // More than one place a bucket where the next position holds not the next record.
    const std::vector<int> *breaks = runBreaks();
    return !breaks || breaks->size() > m_slots.size() / kBucketSize;
}

std::vector<std::uint32_t> TimeIndex::rawFieldsBySlot(int parameter) const
{
    const RecordStore &records = *m_records;
    std::vector<std::uint32_t> raw(static_cast<std::size_t>(m_indexed) + 1);
    // Lost records are in no position; their bytes are gone.
    const auto read = [&](int from, int to) {
        for (int slot = from; slot <= to; ++slot)
            if (!records.isLost(slot))
                raw[static_cast<std::size_t>(slot)] =
                    payload::rawField(records.payload(slot), parameter);
    };
    // Millions of records: each half on a core of its own, which also keeps two reads from
    // disk going.
    constexpr int kSplitAbove = 1 << 20;
    if (m_indexed < kSplitAbove) {
        read(1, m_indexed);
        return raw;
    }
    const int mid = m_indexed / 2;
    std::thread worker([&] { read(mid + 1, m_indexed); });
    read(1, mid);
    worker.join();
    return raw;
}

template <typename ValueAt>
void TimeIndex::addBuckets(std::vector<Bucket> &list, std::size_t complete, ValueAt valueAt)
{
    for (std::size_t b = list.size(); b < complete; ++b) {
        const std::size_t first = b * kBucketSize;
        Bucket bucket{0, 0, 0, 0};
        // Welford's running mean and squared deviations, taken from the first value: values as
        // large as an uptime keep their small differences.
        const double shift = valueAt(first);
        double low = shift;
        double high = shift;
        double mean = 0;
        for (std::size_t k = 0; k < kBucketSize; ++k) {
            const double v = valueAt(first + k);
            low = std::min(low, v);
            high = std::max(high, v);
            const double delta = v - shift - mean;
            mean += delta / static_cast<double>(k + 1);
            bucket.m2 += delta * (v - shift - mean);
        }
        bucket.mean = shift + mean;
        bucket.low = low;
        bucket.high = high;
        list.push_back(bucket);
    }
}

const std::vector<int> *TimeIndex::runBreaks() const
{
    if (!m_breaksMade) {
        m_breaksMade = true;
        m_breaks.clear();
        m_tooManyBreaks = false;
        const std::size_t most = m_slots.size() / kMostBreaksPer;
        for (std::size_t pos = 0; !m_direct && pos + 1 < m_slots.size(); ++pos) {
            if (m_slots[pos + 1] == m_slots[pos] + 1)
                continue;
            if (m_breaks.size() >= most) {
                m_tooManyBreaks = true;
                break;
            }
            m_breaks.push_back(static_cast<int>(pos));
        }
        if (m_tooManyBreaks)
            std::vector<int>().swap(m_breaks);
        else
            m_breaks.shrink_to_fit();
    }
    return m_tooManyBreaks ? nullptr : &m_breaks;
}

std::size_t TimeIndex::memoryUsed() const
{
    std::size_t bytes = m_slots.capacity() * sizeof(int) + m_times.capacity() * sizeof(double) +
                        m_breaks.capacity() * sizeof(int);
    for (const auto &b : m_buckets)
        bytes += b.capacity() * sizeof(Bucket);
    return bytes;
}

} // namespace torven
