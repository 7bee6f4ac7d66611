// SPDX-License-Identifier: GPL-3.0-or-later

// conf.ini's parser on any bytes: it must neither crash nor break its promises. A value holds no
// line end and no surrounding spaces, a problem names a line the file has, and only a file over
// the size limit is reported as too large.
//
// Input: the file's bytes.

#include "FuzzCheck.h"

#include "config/ConfIni.h"

#include <algorithm>
#include <cstdint>

using namespace torven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    const config::ConfIni conf = config::parseConfIni(bytes);

    if (conf.imagePath) {
        FUZZ_CHECK(!conf.imagePath->contains(u'\r') && !conf.imagePath->contains(u'\n'));
        FUZZ_CHECK(!conf.imagePath->startsWith(u' ') && !conf.imagePath->endsWith(u' '));
    }
    const qsizetype read = std::min<qsizetype>(bytes.size(), config::kMaxConfBytes);
    const qsizetype lineEnds = std::count_if(bytes.begin(), bytes.begin() + read,
                                             [](char c) { return c == '\r' || c == '\n'; });
    bool tooLarge = false;
    for (const config::ConfProblem &problem : conf.problems) {
        FUZZ_CHECK(problem.line >= 0 && problem.line <= lineEnds + 1);
        FUZZ_CHECK(!problem.detail.contains(u'\r') && !problem.detail.contains(u'\n'));
        tooLarge = tooLarge || problem.kind == config::ConfProblem::Kind::TooLarge;
    }
    FUZZ_CHECK(tooLarge == (bytes.size() > config::kMaxConfBytes));
    return 0;
}
