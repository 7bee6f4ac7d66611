// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <span>
#include <vector>

namespace torven {

class TimeIndex;

// A maximal run of beacons, in time order, whose consecutive times lie at most the gap
// threshold apart. Positions are those of the time index.
struct Pass
{
    int firstPos = 0;
    int lastPos = 0;
    double start = 0;
    double end = 0;

    int beacons() const { return lastPos - firstPos + 1; }
    double duration() const { return end - start; }
    bool operator==(const Pass &) const = default;
};

inline constexpr double kDefaultGapSeconds = 600;

// A gap longer than the threshold splits; one equal to it does not.
std::vector<Pass> splitPasses(const TimeIndex &index, double gapSeconds);
// The same over times in ascending order.
std::vector<Pass> splitPasses(std::span<const double> sortedTimes, double gapSeconds);

// The pass holding position pos, or -1 (a binary search over the passes).
int passAt(const std::vector<Pass> &passes, int pos);

} // namespace torven
