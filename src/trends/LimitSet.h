// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/BeaconFormat.h"

#include <array>
#include <optional>

namespace torven {

enum class LimitLevel
{
    Inside,
    Yellow,
    Red
};
// Which limit a value lies beyond.
enum class LimitBound
{
    None,
    RedLow,
    YellowLow,
    YellowHigh,
    RedHigh
};

// The optional limits of one parameter.
struct ParameterLimits
{
    std::optional<double> redLow;
    std::optional<double> yellowLow;
    std::optional<double> yellowHigh;
    std::optional<double> redHigh;

    bool isEmpty() const { return !redLow && !yellowLow && !yellowHigh && !redHigh; }
    // The value a limit bound names, if set.
    std::optional<double> at(LimitBound bound) const;
    // Inside when the value lies within [low, high] of these two: the lowest and highest limit
    // set (the yellow one where there is one). Unbounded sides are infinite.
    double innerLow() const;
    double innerHigh() const;
    bool operator==(const ParameterLimits &) const = default;
};

struct LimitCheck
{
    LimitLevel level = LimitLevel::Inside;
    LimitBound bound = LimitBound::None;
    double limit = 0; // the value of that bound
};

// Below red_low or above red_high is red; else below yellow_low or above yellow_high is yellow;
// a value on a limit is inside.
LimitCheck classifyValue(double value, const ParameterLimits &limits);

// The limits of all 22 parameters, by parameter index.
class LimitSet
{
public:
    const ParameterLimits &of(int parameter) const
    {
        return m_limits[static_cast<std::size_t>(parameter)];
    }
    ParameterLimits &of(int parameter) { return m_limits[static_cast<std::size_t>(parameter)]; }
    void set(int parameter, const ParameterLimits &limits) { of(parameter) = limits; }
    bool has(int parameter) const { return !of(parameter).isEmpty(); }
    bool isEmpty() const;
    LimitCheck check(int parameter, double value) const
    {
        return classifyValue(value, of(parameter));
    }
    bool operator==(const LimitSet &) const = default;

private:
    std::array<ParameterLimits, kParameterCount> m_limits{};
};

// "red", "yellow" and "red_low", "yellow_low", "yellow_high", "red_high": the words of the
// limits file and of the command line's output. Empty for Inside / None.
const char *levelName(LimitLevel level);
const char *boundKey(LimitBound bound);

} // namespace torven
