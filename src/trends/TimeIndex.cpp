// SPDX-License-Identifier: GPL-3.0-or-later

#include "TimeIndex.h"

#include "TimeText.h"

#include "decode/RecordStore.h"

#include <algorithm>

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

} // namespace

void TimeIndex::clear()
{
    m_records = nullptr;
    m_indexed = 0;
    m_slots.clear();
    m_times.clear();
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
    place(records, 1);
}

void TimeIndex::extend(const RecordStore &records)
{
    if (m_records != &records || records.recordCount() < m_indexed) {
        rebuild(records, m_axis);
        return;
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
    if (!m_records || slot < 1 || slot > m_indexed)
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
    const ReceptionTime rx = m_records->rxTime(slot);
    return timetext::secondsOf(rx.view());
}

void TimeIndex::place(const RecordStore &records, int firstSlot)
{
    const int last = records.recordCount();
    if (firstSlot > last)
        return;
    std::vector<Entry> added;
    added.reserve(static_cast<std::size_t>(last - firstSlot + 1));
    // Beacons of a pass often share one time stamp: its text is read once for all of them.
    ReceptionTime lastText;
    std::optional<double> lastTime;
    bool haveLast = false;
    for (int slot = firstSlot; slot <= last; ++slot) {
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
            const ReceptionTime rx = records.rxTime(slot);
            if (!haveLast || !(rx == lastText)) {
                lastText = rx;
                lastTime = timetext::secondsOf(rx.view());
                haveLast = true;
            }
            t = lastTime;
            break;
        }
        }
        if (t)
            added.push_back({*t, slot});
    }
    m_indexed = last;
    if (added.empty())
        return;
    if (!std::is_sorted(added.begin(), added.end()))
        std::sort(added.begin(), added.end()); // (time, slot): the order a stable sort gives
    reserveMore(added.size());
    if (m_times.empty() || m_times.back() <= added.front().time) {
        for (const Entry &e : added) {
            m_times.push_back(e.time);
            m_slots.push_back(e.slot);
        }
        return;
    }
    // Records older than some already placed (logs of several stations): merged in. New mergedSlots
    // are higher than every placed one, so among equal times they go last.
    const auto at = static_cast<std::size_t>(upperBound(added.front().time));
    std::vector<int> mergedSlots;
    std::vector<double> mergedTimes;
    const std::size_t total = m_slots.size() + added.size();
    mergedSlots.reserve(std::max(total, m_slots.capacity()));
    mergedTimes.reserve(std::max(total, m_times.capacity()));
    mergedSlots.assign(m_slots.begin(), m_slots.begin() + static_cast<std::ptrdiff_t>(at));
    mergedTimes.assign(m_times.begin(), m_times.begin() + static_cast<std::ptrdiff_t>(at));
    std::size_t i = at;
    std::size_t j = 0;
    while (i < m_slots.size() || j < added.size()) {
        if (j == added.size() || (i < m_slots.size() && m_times[i] <= added[j].time)) {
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
    return static_cast<int>(std::lower_bound(m_times.begin(), m_times.end(), t) - m_times.begin());
}

int TimeIndex::upperBound(double t) const
{
    return static_cast<int>(std::upper_bound(m_times.begin(), m_times.end(), t) - m_times.begin());
}

int TimeIndex::positionOfSlot(int slot) const
{
    const std::optional<double> t = timeOfSlot(slot);
    if (!t)
        return -1;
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
    for (std::size_t b = list.size(); b < complete; ++b) {
        const std::size_t first = b * kBucketSize;
        Bucket bucket{0, 0, 0, 0};
        // Welford's running mean and squared deviations, taken from the first value: values as
        // large as an uptime keep their small differences.
        const double shift = m_records->value(m_slots[first], parameter);
        double low = shift;
        double high = shift;
        double mean = 0;
        for (std::size_t k = 0; k < kBucketSize; ++k) {
            const double v = m_records->value(m_slots[first + k], parameter);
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
    return list;
}

std::size_t TimeIndex::memoryUsed() const
{
    std::size_t bytes = m_slots.capacity() * sizeof(int) + m_times.capacity() * sizeof(double);
    for (const auto &b : m_buckets)
        bytes += b.capacity() * sizeof(Bucket);
    return bytes;
}

} // namespace torven
