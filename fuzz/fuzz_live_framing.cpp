// SPDX-License-Identifier: GPL-3.0-or-later

// Live reception's framing as LiveFeed runs it (a FEND both closes a frame and opens the next,
// keep-alives and empty frames give nothing, a frame open when the connection ends is dropped,
// an arrival stamp goes before each beacon), fed in chunks of random sizes with the connection
// lost now and then, against the byte-by-byte rules of Reference.h. Then every frame as the
// recording writes it must read back whole by the log rules.
//
// Input: two bytes that choose the chunk sizes and where connections end, then the stream.

#include "ChunkSizes.h"
#include "FuzzCheck.h"
#include "Reference.h"

#include "intake/KissEncoder.h"
#include "intake/KissFramer.h"
#include "live/LiveFeed.h"

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QList>

using namespace torven;

namespace {

constexpr std::uint64_t kArrival = 1550059200123; // 2019-02-13 12:00:00.123 UTC

FUZZ_NO_COVERAGE void check(const QList<QByteArray> &connections, const QList<QByteArray> &taken,
                            const LiveFeed &feed);
FUZZ_NO_COVERAGE void checkRecordingReadsBack(const QList<QByteArray> &frames);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint32_t seed = data[0] | static_cast<std::uint32_t>(data[1]) << 8;
    const QByteArray stream(reinterpret_cast<const char *>(data + 2),
                            static_cast<qsizetype>(size - 2));

    QList<QByteArray> taken;
    LiveFeed feed([&taken](std::span<const std::uint8_t> frame) {
        taken.append(QByteArray(reinterpret_cast<const char *>(frame.data()),
                                static_cast<qsizetype>(frame.size())));
    });
    fuzzref::ChunkSizes sizes(seed);
    QList<QByteArray> connections{QByteArray()};
    std::vector<std::uint8_t> chunk;
    for (qint64 at = 0; at < stream.size();) {
        const qint64 n = sizes.next(stream.size() - at);
        chunk.assign(stream.begin() + at, stream.begin() + at + n);
        chunk.resize(static_cast<std::size_t>(n) + LiveFeed::kReadPadding);
        feed.feed(chunk.data(), chunk.data() + n, kArrival);
        connections.last() += stream.mid(at, n);
        at += n;
        // Now and then the connection is lost after a chunk, and made again.
        if (sizes.chance(16)) {
            feed.connectionEnded();
            connections.append(QByteArray());
        }
    }
    feed.connectionEnded();

    check(connections, taken, feed);
    checkRecordingReadsBack(taken);
    return 0;
}

namespace {

FUZZ_NO_COVERAGE void check(const QList<QByteArray> &connections, const QList<QByteArray> &taken,
                            const LiveFeed &feed)
{
    QByteArray stamp(9, '\0');
    stamp[0] = '\x09';
    for (int i = 0; i < 8; ++i)
        stamp[8 - i] = static_cast<char>(kArrival >> (8 * i));

    QList<QByteArray> expected;
    qint64 received = 0;
    qint64 beacons = 0;
    qint64 skipped = 0;
    for (const QByteArray &connection : connections) {
        const fuzzref::Framing framing = fuzzref::liveFrames(connection);
        skipped += framing.skipped;
        for (const QByteArray &frame : framing.frames) {
            ++received;
            if (frame.size() == 59) {
                ++beacons;
                expected.append(stamp);
            }
            expected.append(frame);
        }
    }
    FUZZ_CHECK(taken == expected);
    FUZZ_CHECK(feed.framesReceived() == received);
    FUZZ_CHECK(feed.beaconsReceived() == beacons);
    FUZZ_CHECK(feed.skippedBytes() == std::uint64_t(skipped));
    FUZZ_CHECK(feed.framesLeftOut() == 0);
}

FUZZ_NO_COVERAGE void checkRecordingReadsBack(const QList<QByteArray> &frames)
{
    QByteArray recording;
    for (const QByteArray &frame : frames)
        appendKissFrame(recording,
                        std::span(reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                  static_cast<std::size_t>(frame.size())));
    const fuzzref::Framing back = fuzzref::frames(recording);
    FUZZ_CHECK(back.frames == frames);
    FUZZ_CHECK(back.skipped == 0);
}

} // namespace
