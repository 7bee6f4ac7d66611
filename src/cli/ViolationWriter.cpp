// SPDX-License-Identifier: GPL-3.0-or-later

#include "ViolationWriter.h"

#include "export/JsonLinesFormat.h"
#include "trends/LimitsFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace torven::cli {

namespace {

// Copies the text without its terminating zero and returns the position just past it, so calls
// chain.
char *put(char *p, const char *text)
{
    const std::size_t n = std::strlen(text);
    return std::copy_n(text, n, p);
}

// Record number, reception time (19 bytes escaped), key, value, words and bound.
constexpr std::size_t kMaxLine = 512;

} // namespace

// The parameters with limits are listed once, so beacon() looks only at them.
ViolationWriter::ViolationWriter(const LimitSet &limits, OutputBuffer &out)
    : m_limits(limits), m_out(out)
{
    for (int p = 0; p < kParameterCount; ++p)
        if (limits.has(p))
            m_checked << p;
}

// Each violation is written straight into room reserved in the output buffer and committed when
// complete; the violation is counted even when that room cannot be had.
bool ViolationWriter::beacon(const StreamBeacon &beacon)
{
    for (int p : m_checked) {
        const LimitCheck check = m_limits.check(p, beacon.value(p));
        if (check.level == LimitLevel::Inside)
            continue;
        ++m_violations;
        // kMaxLine bytes are reserved before writing, as the pieces are written without checking
        // their lengths.
        char *const start = m_out.room(kMaxLine);
        if (!start)
            return false;
        char *o = put(start, "{\"record\":");
        // At most 24 characters are given to the record number.
        o = std::to_chars(o, o + 24, beacon.record).ptr;
        o = put(o, ",\"rx_time\":");
        // A beacon without a reception time gets a JSON null rather than an empty string.
        if (beacon.rxTime.isEmpty()) {
            o = put(o, "null");
        } else {
            *o++ = '"';
            o = jsonlines::writeText(o, beacon.rxTime);
            *o++ = '"';
        }
        o = put(o, ",\"parameter\":\"");
        o = put(o, jsonlines::kParameterKeys[static_cast<std::size_t>(p)]);
        o = put(o, "\",\"value\":");
        o = m_numbers.write(o, beacon.payload, p);
        o = put(o, ",\"level\":\"");
        o = put(o, levelName(check.level));
        o = put(o, "\",\"limit\":\"");
        o = put(o, boundKey(check.bound));
        o = put(o, "\",\"bound\":");
        const QByteArray bound = limitNumberText(check.limit);
        // The limit's text is copied by its length, with no terminator.
        std::memcpy(o, bound.constData(), static_cast<std::size_t>(bound.size()));
        o += bound.size();
        o = put(o, "}\n");
        // The buffer takes the line only now, so a line is never left half written in it.
        m_out.commit(o);
        if (!m_out.endLine())
            return false;
    }
    return true;
}

} // namespace torven::cli
