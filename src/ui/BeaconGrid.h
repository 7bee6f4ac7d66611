// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/BeaconFormat.h"

#include <array>

#include <QPoint>
#include <QRect>

namespace torven::ui::grid {

// Eight lines of up to three cells inside the "Beacon" frame. Each cell holds the option button,
// value box and unit label of one parameter. Lines 5 to 7 hold their first two indices swapped.
inline constexpr int kEmpty = -1;
inline constexpr std::array<std::array<int, 3>, 8> kLines{{
    {0, 1, 2},
    {3, 4, 5},
    {6, 7, 8},
    {9, 10, 11},
    {13, 12, 14},
    {16, 15, 17},
    {19, 18, 20},
    {21, kEmpty, kEmpty},
}};
inline constexpr std::array<int, 3> kCellLefts{8, 232, 456};
inline constexpr int kFirstLineTop = 16;
inline constexpr int kLineStep = 16;

// A cell's parts, relative to the cell's top left corner.
inline constexpr QRect kOptionRect{0, 0, 121, 17};
inline constexpr QRect kValueRect{128, 0, 49, 19};
inline constexpr QRect kUnitRect{184, 0, 25, 17};

// Top left corner of parameter index's cell inside the frame.
constexpr QPoint cellOrigin(int index)
{
    for (std::size_t line = 0; line < kLines.size(); ++line) {
        for (std::size_t cell = 0; cell < kLines[line].size(); ++cell) {
            if (kLines[line][cell] == index)
                return {kCellLefts[cell], kFirstLineTop + kLineStep * static_cast<int>(line)};
        }
    }
    return {};
}

constexpr bool everyParameterOnce()
{
    for (int i = 0; i < kParameterCount; ++i) {
        int seen = 0;
        for (const auto &line : kLines)
            for (int cell : line)
                seen += cell == i;
        if (seen != 1)
            return false;
    }
    return true;
}
static_assert(everyParameterOnce(), "the grid shows every parameter exactly once");

} // namespace torven::ui::grid
