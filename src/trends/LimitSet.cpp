// SPDX-License-Identifier: GPL-3.0-or-later

#include "LimitSet.h"

#include <algorithm>
#include <limits>

namespace torven {

// Maps each of the four bounds to its field; None yields no value, as does any bound whose field
// is unset.
std::optional<double> ParameterLimits::at(LimitBound bound) const
{
    switch (bound) {
    case LimitBound::RedLow:
        return redLow;
    case LimitBound::YellowLow:
        return yellowLow;
    case LimitBound::YellowHigh:
        return yellowHigh;
    case LimitBound::RedHigh:
        return redHigh;
    case LimitBound::None:
        break;
    }
    return std::nullopt;
}

double ParameterLimits::innerLow() const
{
    // With red_low 7.0 and yellow_low 7.3 this gives 7.3. With neither set it gives -infinity, so
    // no finite value lies below it.
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    return std::max(redLow.value_or(kNone), yellowLow.value_or(kNone));
}

double ParameterLimits::innerHigh() const
{
    // Mirrors innerLow(): the lower of the two high limits, or +infinity when neither is set.
    constexpr double kNone = std::numeric_limits<double>::infinity();
    return std::min(redHigh.value_or(kNone), yellowHigh.value_or(kNone));
}

LimitCheck classifyValue(double value, const ParameterLimits &limits)
{
    // Red is tested before yellow, so a value beyond both limits is red. With red_low 7.0 and
    // yellow_low 7.3, the value 6.9 gives {Red, RedLow, 7.0}. The value 7.0 is not below red_low
    // but is below yellow_low, so it gives {Yellow, YellowLow, 7.3}.
    if (limits.redLow && value < *limits.redLow)
        return {LimitLevel::Red, LimitBound::RedLow, *limits.redLow};
    if (limits.redHigh && value > *limits.redHigh)
        return {LimitLevel::Red, LimitBound::RedHigh, *limits.redHigh};
    if (limits.yellowLow && value < *limits.yellowLow)
        return {LimitLevel::Yellow, LimitBound::YellowLow, *limits.yellowLow};
    if (limits.yellowHigh && value > *limits.yellowHigh)
        return {LimitLevel::Yellow, LimitBound::YellowHigh, *limits.yellowHigh};
    // The default LimitCheck: Inside, bound None, limit 0.
    return {};
}

bool LimitSet::isEmpty() const
{
    // True only when every parameter has all four limits unset, as in a default-built LimitSet.
    return std::all_of(m_limits.begin(), m_limits.end(),
                       [](const ParameterLimits &l) { return l.isEmpty(); });
}

const char *levelName(LimitLevel level)
{
    switch (level) {
    case LimitLevel::Red:
        return "red";
    case LimitLevel::Yellow:
        return "yellow";
    case LimitLevel::Inside:
        break;
    }
    // Inside has no word; callers get the empty string.
    return "";
}

const char *boundKey(LimitBound bound)
{
    switch (bound) {
    case LimitBound::RedLow:
        return "red_low";
    case LimitBound::YellowLow:
        return "yellow_low";
    case LimitBound::YellowHigh:
        return "yellow_high";
    case LimitBound::RedHigh:
        return "red_high";
    case LimitBound::None:
        break;
    }
    // None has no key; callers get the empty string.
    return "";
}

} // namespace torven
