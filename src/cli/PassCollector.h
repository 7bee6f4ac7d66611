// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "OutputBuffer.h"

#include "decode/TimeText.h"
#include "intake/FrameStream.h"

#include <optional>
#include <vector>

namespace torven::cli {

// --passes: the reception time of every beacon going by (8 bytes each, nothing else kept), then
// one JSON line per pass, split by the window's rule:
//   {"pass":1,"start":"2019-02-13 12:00:00","end":"2019-02-13 12:09:30","duration_s":570,
//    "beacons":58}
// Beacons without a reception time belong to no pass; they are counted.
class PassCollector : public FrameSink
{
public:
    bool beacon(const StreamBeacon &beacon) override;

    qint64 withoutTime() const { return m_withoutTime; }
    // The times no longer fitted in memory: the stream was stopped.
    bool outOfMemory() const { return m_outOfMemory; }
    // Sorts the times and writes the passes; false when the output refused them.
    bool writePasses(OutputBuffer &out, double gapSeconds);

private:
    std::vector<double> m_times;
    qint64 m_withoutTime = 0;
    bool m_outOfMemory = false;
    timetext::Reader m_reader;
};

} // namespace torven::cli
