// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>

namespace torven::ui {

class ChartSource;

// Where rows land on the screen: key k (row r has key r) at pixel (k - lower) / (upper - lower)
// * width + left, the chart axis's own mapping.
struct KeyMapping
{
    double lower;
    double upper;
    double left;
    double width;

    double pixel(double key) const { return (key - lower) / (upper - lower) * width + left; }
    double key(double pixel) const { return (pixel - left) / width * (upper - lower) + lower; }
};

// The rows whose pixel (rounded down) is one column x: their first and last row, their lowest and
// highest value, and the values of the first and the last row.
struct ChartColumn
{
    int x;
    int first;
    int last;
    double low;
    double high;
    double firstValue;
    double lastValue;

    bool operator==(const ChartColumn &) const = default;
};

// The columns of rows first..last, left to right, leaving out columns without a row with a value.
// One range query of the source per column: the cost follows the pixels, not the rows.
QList<ChartColumn> chartColumns(const ChartSource &source, int first, int last,
                                const KeyMapping &map);

// The first row of first..last + 1 whose pixel column is x or further right.
int firstRowAtOrRightOf(int x, int first, int last, const KeyMapping &map);

} // namespace torven::ui
