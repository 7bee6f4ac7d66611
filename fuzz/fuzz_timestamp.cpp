// SPDX-License-Identifier: GPL-3.0-or-later

// The time-stamp test on one frame against the plain rules of Reference.h: the same frames are
// time stamps, they give the same text, and the reader's quick pre-test never turns one away.
//
// Input: the frame's bytes, command byte first.

#include "FuzzCheck.h"
#include "Reference.h"

#include "intake/TimeStamp.h"

#include <cstdint>
#include <span>

using namespace torven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> frame(data, size);
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<QByteArray> milliseconds = fuzzref::millisecondsTimeStamp(bytes);
    const std::optional<QByteArray> text = fuzzref::textTimeStamp(bytes);
    const timestamp::Applied expectedKind = milliseconds ? timestamp::Applied::Milliseconds
                                            : text       ? timestamp::Applied::Text
                                                         : timestamp::Applied::No;
    const std::optional<QByteArray> expected = milliseconds ? milliseconds : text;

    LastTimeStamp stamp;
    stamp.set("before");
    const timestamp::Applied applied = timestamp::apply(frame, stamp);
    FUZZ_CHECK(applied == expectedKind);
    FUZZ_CHECK(stamp.text() == QByteArrayView(expected ? expected->left(19) : "before"));
    if (applied != timestamp::Applied::No)
        FUZZ_CHECK(timestamp::mayBeTimeStamp(frame));
    return 0;
}
