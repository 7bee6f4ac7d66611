// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "OutputBuffer.h"

#include "export/BeaconNumberTexts.h"
#include "intake/FrameStream.h"
#include "trends/LimitSet.h"

#include <QList>

namespace torven::cli {

// --violations: one JSON line for each value of a beacon going by that lies outside its limits,
// in record order and, within a beacon, in the order of the --json keys:
//   {"record":17,"rx_time":"2019-02-13 12:00:00","parameter":"eps_battery_volt_v","value":6.9,
//    "level":"red","limit":"red_low","bound":7.0}
class ViolationWriter : public FrameSink
{
public:
    ViolationWriter(const LimitSet &limits, OutputBuffer &out);

    bool beacon(const StreamBeacon &beacon) override;
    qint64 violations() const { return m_violations; }

private:
    const LimitSet &m_limits;
    OutputBuffer &m_out;
    BeaconNumberTexts m_numbers{'.'};
    QList<int> m_checked; // parameters with limits
    qint64 m_violations = 0;
};

} // namespace torven::cli
