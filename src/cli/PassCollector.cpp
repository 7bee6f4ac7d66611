// SPDX-License-Identifier: GPL-3.0-or-later

#include "PassCollector.h"

#include "decode/TimeText.h"
#include "trends/Passes.h"

#include <algorithm>
#include <charconv>
#include <new>

namespace torven::cli {

// Times that cannot be read are only counted; returning false on exhausted memory stops the
// stream, with outOfMemory() telling why.
bool PassCollector::beacon(const StreamBeacon &beacon)
{
    const std::optional<double> t = m_reader.secondsOf(beacon.rxTime);
    if (!t) {
        ++m_withoutTime;
        return true;
    }
    try {
        m_times.push_back(*t);
    } catch (const std::bad_alloc &) {
        m_outOfMemory = true;
        return false;
    }
    return true;
}

bool PassCollector::writePasses(OutputBuffer &out, double gapSeconds)
{
    // Logs of several stations may come in any order; one log's times nearly always ascend.
    if (!std::is_sorted(m_times.begin(), m_times.end()))
        std::sort(m_times.begin(), m_times.end());
    const std::vector<Pass> passes = splitPasses(std::span<const double>(m_times), gapSeconds);
    qint64 number = 0;
    for (const Pass &pass : passes) {
        QByteArray line = "{\"pass\":";
        // Passes are numbered from 1 in time order.
        line += QByteArray::number(++number);
        line += ",\"start\":\"";
        line += timetext::utcText(pass.start).toLatin1();
        line += "\",\"end\":\"";
        line += timetext::utcText(pass.end).toLatin1();
        line += "\",\"duration_s\":";
        char buf[32];
        // to_chars gives the shortest text that reads back as the same double, so a whole number
        // such as 570.0 appears as 570.
        line.append(buf, std::to_chars(buf, buf + sizeof buf, pass.duration()).ptr - buf);
        line += ",\"beacons\":";
        line += QByteArray::number(pass.beacons());
        line += "}\n";
        // endLine() writes each line out at once when the buffer flushes each line.
        if (!out.append(line.constData(), static_cast<std::size_t>(line.size())) || !out.endLine())
            return false;
    }
    return true;
}

} // namespace torven::cli
