// SPDX-License-Identifier: GPL-3.0-or-later

#include "Passes.h"

#include "TimeIndex.h"

#include <algorithm>
#include <thread>

namespace torven {

namespace {

// Positions first..count-1, as if a pass began at first.
template <typename TimeAt>
std::vector<Pass> split(int first, int count, double gapSeconds, TimeAt timeAt)
{
    std::vector<Pass> passes;
    if (count <= first)
        return passes;
    Pass pass{first, first, timeAt(first), timeAt(first)};
    for (int pos = first + 1; pos < count; ++pos) {
        const double t = timeAt(pos);
        if (t - pass.end > gapSeconds) {
            passes.push_back(pass);
            pass = Pass{pos, pos, t, t};
        } else {
            pass.lastPos = pos;
            pass.end = t;
        }
    }
    passes.push_back(pass);
    return passes;
}

} // namespace

std::vector<Pass> splitPasses(const TimeIndex &index, double gapSeconds)
{
    const auto timeAt = [&](int pos) { return index.timeAt(pos); };
    const int count = index.size();
    // Millions of beacons: each half on a core of its own. Whether a gap splits depends on two
    // neighbouring times only, so the halves join where the first's last pass and the second's
    // first lie no more than the threshold apart.
    constexpr int kSplitAbove = 1 << 20;
    if (count < kSplitAbove)
        return split(0, count, gapSeconds, timeAt);
    const int mid = count / 2;
    std::vector<Pass> later;
    std::thread worker([&] { later = split(mid, count, gapSeconds, timeAt); });
    std::vector<Pass> passes = split(0, mid, gapSeconds, timeAt);
    worker.join();
    auto from = later.begin();
    if (later.front().start - passes.back().end <= gapSeconds) {
        passes.back().lastPos = later.front().lastPos;
        passes.back().end = later.front().end;
        ++from;
    }
    passes.insert(passes.end(), from, later.end());
    return passes;
}

std::vector<Pass> splitPasses(std::span<const double> sortedTimes, double gapSeconds)
{
    return split(0, static_cast<int>(sortedTimes.size()), gapSeconds,
                 [&](int pos) { return sortedTimes[static_cast<std::size_t>(pos)]; });
}

int passAt(const std::vector<Pass> &passes, int pos)
{
    const auto it = std::upper_bound(passes.begin(), passes.end(), pos,
                                     [](int p, const Pass &pass) { return p < pass.firstPos; });
    if (it == passes.begin())
        return -1;
    const auto found = it - 1;
    return pos <= found->lastPos ? static_cast<int>(found - passes.begin()) : -1;
}

} // namespace torven
