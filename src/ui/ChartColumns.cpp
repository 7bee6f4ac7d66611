// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChartColumns.h"

#include "ChartRows.h"

#include <algorithm>
#include <cmath>

namespace torven::ui {

namespace {
int columnOf(int row, const KeyMapping &map)
{
    return static_cast<int>(std::floor(map.pixel(row)));
}
} // namespace

int firstRowAtOrRightOf(int x, int first, int last, const KeyMapping &map)
{
    // Rows land left to right, so the rows of a column are a run: found by halving.
    int lo = first;
    int hi = last + 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (columnOf(mid, map) >= x)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

QList<ChartColumn> chartColumns(const ChartSource &source, int first, int last,
                                const KeyMapping &map)
{
    QList<ChartColumn> columns;
    if (first > last)
        return columns;
    columns.reserve(std::min(columnOf(last, map) - columnOf(first, map) + 1, last - first + 1));
    for (int row = first; row <= last;) {
        const int x = columnOf(row, map);
        const int end = firstRowAtOrRightOf(x + 1, row, last, map);
        // A column of rows without values (lost beacons) is left out, as one without rows.
        const int a = source.firstWithValue(row, end - 1);
        if (a < end) {
            const int b = source.lastWithValue(a, end - 1);
            const ChartSource::Range r = source.range(a, b);
            columns.append(ChartColumn{x, a, b, r.low, r.high, source.value(a), source.value(b)});
        }
        row = end;
    }
    return columns;
}

} // namespace torven::ui
