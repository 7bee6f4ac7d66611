// SPDX-License-Identifier: GPL-3.0-or-later

#include "RangeStats.h"

#include "LimitSet.h"
#include "TimeIndex.h"

#include "decode/RecordStore.h"

#include <algorithm>
#include <cmath>

namespace torven {

namespace {

// Bucket b covers positions b*kBucket .. (b+1)*kBucket-1 of the index.
constexpr int kBucket = TimeIndex::kBucketSize;

// Count, mean and squared deviations of a run of values; two runs combine without going back
// to their values (Chan et al.), so the sums never lose the small differences of large values.
struct Moments
{
    // A double, since every use of it divides.
    double n = 0;
    double shift = 0; // the first value: the mean is kept from it, so large values lose nothing
    double mean = 0;  // from shift
    double m2 = 0;
    double low = 0;
    double high = 0;

    // Welford's update, kept relative to shift. Take values 1e9+1 and 1e9+3: shift is 1e9+1. The
    // second value gives delta 2, mean 1 and m2 2, so the average is 1e9+2 and m2/n is 1.
    void add(double v)
    {
        if (n == 0) {
            shift = low = high = v;
        } else {
            low = std::min(low, v);
            high = std::max(high, v);
        }
        n += 1;
        const double delta = v - shift - mean;
        mean += delta / n;
        m2 += delta * (v - shift - mean);
    }
    // Each bucket holds exactly kBucket values. When nothing was added before, shift is the
    // bucket's mean, so delta is 0, mean stays 0 and m2 becomes the bucket's m2.
    void add(const TimeIndex::Bucket &b)
    {
        if (n == 0) {
            shift = b.mean;
            low = b.low;
            high = b.high;
        } else {
            low = std::min(low, b.low);
            high = std::max(high, b.high);
        }
        const double nb = kBucket;
        const double total = n + nb;
        const double delta = b.mean - shift - mean;
        mean += delta * nb / total;
        m2 += b.m2 + delta * delta * n * nb / total;
        n = total;
    }
    double average() const { return shift + mean; }
};

double valueAt(const RecordStore &records, const TimeIndex &index, int p, int pos)
{
    return records.value(index.slotAt(pos), p);
}

// A value on a limit counts as inside; unset sides are infinite and never reached.
bool outside(double v, const ParameterLimits &l)
{
    return v < l.innerLow() || v > l.innerHigh();
}

// The first (forward) or last (backward) position of [first, end) whose value lies outside the
// limits, or -1. Buckets whose lowest and highest value lie inside are passed over whole.
int search(const RecordStore &records, const TimeIndex &index, const ParameterLimits &l, int p,
           int first, int end, bool forward)
{
    if (first >= end)
        return -1;
    const double low = l.innerLow();
    const double high = l.innerHigh();
    // Summaries are asked for up to the end of the index, so the first search builds them for
    // every position, not only for the range searched.
    const std::vector<TimeIndex::Bucket> &buckets = index.buckets(p, index.size());
    const auto bucketInside = [&](int b) {
        const TimeIndex::Bucket &s = buckets[static_cast<std::size_t>(b)];
        return s.low >= low && s.high <= high;
    };
    const int nBuckets = static_cast<int>(buckets.size());
    if (forward) {
        int pos = first;
        while (pos < end) {
            const int b = pos / kBucket;
            // A bucket is skipped only from its first position and only when it lies wholly before
            // end, so no position outside [first, end) is judged by a summary.
            if (pos % kBucket == 0 && b < nBuckets && pos + kBucket <= end && bucketInside(b)) {
                pos += kBucket;
                continue;
            }
            const double v = valueAt(records, index, p, pos);
            if (v < low || v > high)
                return pos;
            ++pos;
        }
        return -1;
    }
    int pos = end - 1;
    while (pos >= first) {
        const int b = pos / kBucket;
        // The same rule going down: the skip starts at a bucket's last position, and the whole
        // bucket must lie at or after first.
        if (pos % kBucket == kBucket - 1 && b < nBuckets && pos - kBucket + 1 >= first &&
            bucketInside(b)) {
            pos -= kBucket;
            continue;
        }
        const double v = valueAt(records, index, p, pos);
        if (v < low || v > high)
            return pos;
        --pos;
    }
    return -1;
}

} // namespace

RangeStats rangeStats(const RecordStore &records, const TimeIndex &index, int p, int firstPos,
                      int lastPos)
{
    RangeStats stats;
    // Positions are clamped to the index; a range that ends up empty returns all zeros.
    firstPos = std::max(firstPos, 0);
    lastPos = std::min(lastPos, index.size() - 1);
    if (firstPos > lastPos)
        return stats;
    Moments m;
    const int end = lastPos + 1;
    // firstBucket is rounded up and endBucket down, so only buckets lying wholly in the range are
    // summed. With firstPos 1 and end 3*kBucket+2, positions 1..kBucket-1 are read singly, then
    // buckets 1 and 2 are added, then positions 3*kBucket and 3*kBucket+1 are read singly.
    const int firstBucket = (firstPos + kBucket - 1) / kBucket;
    const int endBucket = end / kBucket;
    if (firstBucket >= endBucket) {
        for (int pos = firstPos; pos < end; ++pos)
            m.add(valueAt(records, index, p, pos));
    } else {
        // Summaries are built only up to end, not for the whole index.
        const std::vector<TimeIndex::Bucket> &buckets = index.buckets(p, end);
        for (int pos = firstPos; pos < firstBucket * kBucket; ++pos)
            m.add(valueAt(records, index, p, pos));
        for (int b = firstBucket; b < endBucket; ++b)
            m.add(buckets[static_cast<std::size_t>(b)]);
        for (int pos = endBucket * kBucket; pos < end; ++pos)
            m.add(valueAt(records, index, p, pos));
    }
    stats.count = end - firstPos;
    stats.min = m.low;
    stats.max = m.high;
    stats.mean = m.average();
    // The clamp keeps a slightly negative m2 from rounding out of sqrt; dividing by n gives the
    // population deviation.
    stats.stddev = std::sqrt(std::max(0.0, m.m2 / m.n));
    stats.first = valueAt(records, index, p, firstPos);
    stats.last = valueAt(records, index, p, lastPos);
    return stats;
}

int nextViolation(const RecordStore &records, const TimeIndex &index, const LimitSet &limits,
                  const QList<int> &parameters, int fromPos, int direction)
{
    // Parameters outside 0..kParameterCount-1 or without limits are passed over.
    const bool forward = direction > 0;
    int best = -1;
    for (int p : parameters) {
        if (p < 0 || p >= kParameterCount || !limits.has(p))
            continue;
        // Only what lies nearer than the best found so far is searched.
        int first = forward ? std::max(fromPos + 1, 0) : 0;
        int end = forward ? index.size() : std::min(fromPos, index.size());
        if (best >= 0) {
            if (forward)
                end = best;
            else
                first = best + 1;
        }
        // The range was cut short of the best position found so far, so any hit is nearer than it
        // and replaces it.
        const int found = search(records, index, limits.of(p), p, first, end, forward);
        if (found >= 0)
            best = found;
    }
    return best;
}

qint64 countViolations(const RecordStore &records, const TimeIndex &index, const LimitSet &limits,
                       int p, int firstPos, int lastPos)
{
    if (!limits.has(p))
        return 0;
    firstPos = std::max(firstPos, 0);
    const int end = std::min(lastPos, index.size() - 1) + 1;
    if (firstPos >= end)
        return 0;
    const ParameterLimits &l = limits.of(p);
    const double low = l.innerLow();
    const double high = l.innerHigh();
    // Summaries only when the range holds a whole bucket: they are made from the first
    // position on, so a few beacons late in a long log would wait for all before them.
    static const std::vector<TimeIndex::Bucket> none;
    // True only when the range wholly holds at least one bucket; otherwise no summaries are built
    // and every value is read.
    const bool whole = (firstPos + kBucket - 1) / kBucket < end / kBucket;
    const std::vector<TimeIndex::Bucket> &buckets = whole ? index.buckets(p, end) : none;
    const int nBuckets = static_cast<int>(buckets.size());
    qint64 count = 0;
    int pos = firstPos;
    while (pos < end) {
        const int b = pos / kBucket;
        // A whole bucket inside both limits adds nothing. A whole bucket beyond one limit, say
        // s.high < low, adds kBucket at once. A bucket that straddles a limit is read value by
        // value.
        if (pos % kBucket == 0 && b < nBuckets && pos + kBucket <= end) {
            const TimeIndex::Bucket &s = buckets[static_cast<std::size_t>(b)];
            if (s.low >= low && s.high <= high) {
                pos += kBucket;
                continue;
            }
            if (s.high < low || s.low > high) {
                count += kBucket;
                pos += kBucket;
                continue;
            }
        }
        if (outside(valueAt(records, index, p, pos), l))
            ++count;
        ++pos;
    }
    return count;
}

} // namespace torven
