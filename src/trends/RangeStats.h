// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QtGlobal>

namespace torven {

class LimitSet;
class RecordStore;
class TimeIndex;

// The values of one parameter over a range of positions of a time index. first and last are the
// values at the range's ends, in time order. All zero when the range is empty.
struct RangeStats
{
    qint64 count = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
    double stddev = 0; // of the population (divided by count)
    double first = 0;
    double last = 0;
};

// Over positions firstPos..lastPos (clamped to the index). A few thousand values are read
// whatever the range: the rest comes from the index's summaries.
RangeStats rangeStats(const RecordStore &records, const TimeIndex &index, int parameterIndex,
                      int firstPos, int lastPos);

// The first position after fromPos (direction > 0) or before it (direction < 0) where a value of
// any of the parameters lies outside its limits (yellow or red); -1 when there is none. fromPos
// may be -1 or size() to search from either end.
int nextViolation(const RecordStore &records, const TimeIndex &index, const LimitSet &limits,
                  const QList<int> &parameters, int fromPos, int direction);

// Violations of one parameter within positions firstPos..lastPos.
qint64 countViolations(const RecordStore &records, const TimeIndex &index, const LimitSet &limits,
                       int parameterIndex, int firstPos, int lastPos);

} // namespace torven
