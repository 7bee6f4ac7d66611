// SPDX-License-Identifier: GPL-3.0-or-later

// Framing a log on two threads against one: cut at a random point, the joined pieces must give
// the frames, the beacons and their reception times, the bytes outside frames and the time after
// the log that one thread gives, and one thread must give what the window's reader puts in a
// session.
//
// Input: a byte of options (bit 0: the live rules; bit 1: the log starts with a reception time
// from the log before it), two bytes for the cut point, then the log.

#include "FuzzCheck.h"

#include "intake/KissLogReader.h"
#include "intake/LogSession.h"
#include "intake/TwoPieceFraming.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace torven;

namespace {

FUZZ_NO_COVERAGE void compareWithReader(const FramedLog &framed, const QByteArray &log,
                                        KissFraming framing, const ReceptionTime &before)
{
    LogSession session;
    session.lastTimeStamp.set(before.view());
    KissLogReader reader(session, framing);
    const ReadResult read = reader.readBytes(log);
    FUZZ_CHECK(read.frames == qint64(framed.frameCount()));
    FUZZ_CHECK(read.beacons == qint64(framed.beacons.size()));
    FUZZ_CHECK(read.skippedBytes == qint64(framed.skippedBytes));
    for (std::size_t i = 0; i < framed.frameCount(); ++i) {
        const std::span<const std::uint8_t> mine = framed.frame(i);
        const std::span<const std::uint8_t> theirs = session.rawFrames.frame(qsizetype(i));
        FUZZ_CHECK(mine.size() == theirs.size());
        FUZZ_CHECK(mine.empty() || std::memcmp(mine.data(), theirs.data(), mine.size()) == 0);
    }
    for (std::size_t b = 0; b < framed.beacons.size(); ++b) {
        const int slot = int(b) + 1;
        FUZZ_CHECK(framed.beacons[b].rxTime == session.records.rxTime(slot));
        FUZZ_CHECK(std::memcmp(session.records.payload(slot),
                               framed.frame(framed.beacons[b].frame).data() + 1, 58) == 0);
    }
    FUZZ_CHECK(framed.lastTime == ReceptionTime(session.lastTimeStamp.text()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    const KissFraming framing = (data[0] & 1) != 0 ? KissFraming::Live : KissFraming::Log;
    const ReceptionTime before =
        (data[0] & 2) != 0 ? ReceptionTime(QByteArrayView("2026-01-02 03:04:05")) : ReceptionTime();
    const std::size_t cutChoice = std::size_t(data[1]) << 8 | data[2];
    data += 3;
    size -= 3;

    std::vector<std::uint8_t> padded(size + KissFramer::kReadPadding, 0);
    if (size > 0)
        std::memcpy(padded.data(), data, size);
    const std::span<const std::uint8_t> log(padded.data(), size);
    const std::size_t cut = cutChoice % (size + 1);

    const FramedLog one = frameLog(log, framing, before);
    const FramedLog two = frameLogInTwo(log, framing, before, cut);
    FUZZ_CHECK(two.ends == one.ends);
    FUZZ_CHECK(two.bytes == one.bytes);
    FUZZ_CHECK(two.beacons == one.beacons);
    FUZZ_CHECK(two.skippedBytes == one.skippedBytes);
    FUZZ_CHECK(two.lastTime == one.lastTime);

    compareWithReader(one, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
                      framing, before);
    return 0;
}
