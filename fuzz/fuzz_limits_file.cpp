// SPDX-License-Identifier: GPL-3.0-or-later

// The limits file's parser on any bytes: it must neither crash nor break its promises. A file
// with a problem sets no limit; a problem names a line the file has, in order, in one line of
// text without control characters; limits read are finite and in order, a value on a limit is
// inside it, and what the Trends window would save reads back the same.
//
// Input: the file's bytes.

#include "FuzzCheck.h"

#include "trends/LimitsFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace torven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    const LimitsReadResult r = parseLimits(bytes);

    const qsizetype lines = std::count(bytes.begin(), bytes.end(), '\n') + 1;
    int before = 0;
    for (const LimitsProblem &p : r.problems) {
        FUZZ_CHECK(p.line >= 1 && p.line <= lines);
        FUZZ_CHECK(p.line >= before);
        before = p.line;
        FUZZ_CHECK(
            std::none_of(p.what.begin(), p.what.end(), [](QChar c) { return c.unicode() < 0x20; }));
    }
    if (!r.ok()) {
        FUZZ_CHECK(r.limits.isEmpty());
        return 0;
    }
    for (int p = 0; p < kParameterCount; ++p) {
        const ParameterLimits &l = r.limits.of(p);
        double last = -INFINITY;
        for (LimitBound b : {LimitBound::RedLow, LimitBound::YellowLow, LimitBound::YellowHigh,
                             LimitBound::RedHigh}) {
            if (const auto v = l.at(b)) {
                FUZZ_CHECK(std::isfinite(*v) && *v >= last);
                last = *v;
                FUZZ_CHECK(classifyValue(*v, l).bound != b);
            }
        }
    }
    const LimitsReadResult again = parseLimits(limitsFileText(r.limits));
    FUZZ_CHECK(again.ok() && again.limits == r.limits);
    return 0;
}
