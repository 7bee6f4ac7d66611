// SPDX-License-Identifier: GPL-3.0-or-later

#include "Passes.h"

#include "TimeIndex.h"

#include <algorithm>

namespace torven {

namespace {

template <typename TimeAt> std::vector<Pass> split(int count, double gapSeconds, TimeAt timeAt)
{
    std::vector<Pass> passes;
    if (count <= 0)
        return passes;
    Pass pass{0, 0, timeAt(0), timeAt(0)};
    for (int pos = 1; pos < count; ++pos) {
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
    return split(index.size(), gapSeconds, [&](int pos) { return index.timeAt(pos); });
}

std::vector<Pass> splitPasses(std::span<const double> sortedTimes, double gapSeconds)
{
    return split(static_cast<int>(sortedTimes.size()), gapSeconds,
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
