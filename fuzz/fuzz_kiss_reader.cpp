// SPDX-License-Identifier: GPL-3.0-or-later

// The KISS reader both ways a log is read, fed in chunks of random sizes, against the plain
// byte-by-byte rules of Reference.h:
//  - the window's: KissLogReader::readDevice into a LogSession (readFile calls it once the file
//    is open): every frame and its hex line, the bytes skipped outside frames, the FrameBuffer,
//    the time stamps and every record;
//  - the window's reading of a log file, which maps it and frames it again when a frame is asked
//    for: the same checks, the log written to a file in memory;
//  - the command line's: a FrameStream, with a small limit above which frames go on in pieces:
//    every frame (put together again from its pieces), the bytes skipped, and every beacon's
//    reception time and values.
//
// Input: two bytes that choose the chunk sizes and the stream's limit (the top bit of the second:
// the log read with standard framing, against the live rules of Reference.h), then the log.

#include "ChunkSizes.h"
#include "FuzzCheck.h"
#include "Reference.h"
#include "ReferenceDecoder.h"

#include "decode/BeaconRecord.h"
#include "decode/FrameBuffer.h"
#include "decode/TimeText.h"
#include "intake/FrameStream.h"
#include "intake/KissLogReader.h"
#include "intake/LogSession.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <QIODevice>
#include <QString>

#include <sys/mman.h>
#include <unistd.h>

using namespace torven;

namespace {

// Hands out the log a chunk at a time.
class ChunkedDevice : public QIODevice
{
public:
    ChunkedDevice(const QByteArray &bytes, std::uint32_t seed) : m_bytes(bytes), m_sizes(seed) {}

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min(m_sizes.next(m_bytes.size() - m_at), maxSize);
        std::memcpy(data, m_bytes.constData() + m_at, static_cast<std::size_t>(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
    fuzzref::ChunkSizes m_sizes;
};

// What a FrameStream handed on: frames whole (pieces put together) and beacons.
class CollectingSink : public FrameSink
{
public:
    bool frame(std::span<const std::uint8_t> bytes) override
    {
        frames.append(QByteArray(reinterpret_cast<const char *>(bytes.data()),
                                 static_cast<qsizetype>(bytes.size())));
        return true;
    }
    bool framePiece(const FramePiece &piece) override
    {
        FUZZ_CHECK(piece.first == !m_inPieces);
        if (piece.first)
            m_pieces.clear();
        m_pieces.append(reinterpret_cast<const char *>(piece.bytes.data()),
                        static_cast<qsizetype>(piece.bytes.size()));
        m_inPieces = !piece.last;
        if (piece.last) {
            FUZZ_CHECK(piece.length == std::uint64_t(m_pieces.size()));
            frames.append(m_pieces);
        }
        return true;
    }
    // No read fails here; by the live rules a frame the log leaves open is dropped.
    void framePiecesDropped() override
    {
        FUZZ_CHECK(m_inPieces);
        m_inPieces = false;
        ++dropped;
    }
    bool beacon(const StreamBeacon &beacon) override
    {
        beacons.append({beacon.record, QByteArray(beacon.rxTime.data(), beacon.rxTime.size()),
                        QByteArray(reinterpret_cast<const char *>(beacon.payload), 58)});
        for (int i = 0; i < kParameterCount; ++i)
            values.append(beacon.value(i));
        return true;
    }

    struct Beacon
    {
        qint64 record;
        QByteArray rxTime;
        QByteArray payload;
    };
    QList<QByteArray> frames;
    int dropped = 0;
    QList<Beacon> beacons;
    QList<double> values;

private:
    QByteArray m_pieces;
    bool m_inPieces = false;
};

// The command line's reading of the log: a FrameStream fed the same way.
FUZZ_NO_COVERAGE void checkStream(const QByteArray &log, const fuzzref::Framing &expected,
                                  std::uint32_t seed, KissFraming framing);

// The window's reading of the log as a file: mapped.
FUZZ_NO_COVERAGE void checkMapped(const QByteArray &log, const fuzzref::Framing &expected,
                                  std::uint32_t seed, KissFraming framing);

// The reader's results against the reference, frame by frame.
FUZZ_NO_COVERAGE void check(const QByteArray &log, const fuzzref::Framing &expected,
                            const ReadResult &result, const LogSession &session);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint32_t seed = data[0] | static_cast<std::uint32_t>(data[1]) << 8;
    const KissFraming framing = data[1] & 0x80 ? KissFraming::Live : KissFraming::Log;
    const QByteArray log(reinterpret_cast<const char *>(data + 2),
                         static_cast<qsizetype>(size - 2));

    auto session = std::make_unique<LogSession>();
    ChunkedDevice device(log, seed);
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    const ReadResult result =
        KissLogReader(*session, framing).readDevice(device, QStringLiteral("fuzz"));
    // The reference framing, worked out once for both readings.
    const fuzzref::Framing expected =
        framing == KissFraming::Live ? fuzzref::liveFrames(log) : fuzzref::frames(log);
    check(log, expected, result, *session);
    checkMapped(log, expected, seed, framing);
    checkStream(log, expected, seed, framing);
    return 0;
}

namespace {

FUZZ_NO_COVERAGE void check(const QByteArray &log, const fuzzref::Framing &expected,
                            const ReadResult &result, const LogSession &session)
{
    FUZZ_CHECK(result.ok());
    FUZZ_CHECK(result.bytes == log.size());
    FUZZ_CHECK(result.skippedBytes == expected.skipped);
    FUZZ_CHECK(result.frames == expected.frames.size());
    FUZZ_CHECK(session.rawFrames.count() == expected.frames.size());

    std::array<int, 513> expectedSlots{};
    QByteArray stamp;
    int beacons = 0;
    for (qsizetype i = 0; i < expected.frames.size(); ++i) {
        const QByteArray &frame = expected.frames[i];
        FUZZ_CHECK(session.rawFrames.frameBytes(i) == frame);
        FUZZ_CHECK(session.rawFrames.line(i) == fuzzref::line(frame));
        if (const auto text = fuzzref::timeStamp(frame))
            stamp = text->left(19);
        fuzzref::loadFrameBuffer(expectedSlots, frame);
        if (frame.size() != 59)
            continue;
        ++beacons;
        FUZZ_CHECK(beacons <= session.records.recordCount());
        FUZZ_CHECK(session.records.rxTime(beacons) == ReceptionTime(QByteArrayView(stamp)));
        // Its time in seconds, worked out while reading (by the framing thread for a mapped
        // log), as the text gives it.
        FUZZ_CHECK(session.records.rxSeconds(beacons) ==
                   (stamp.isEmpty() ? std::nullopt : timetext::secondsOf(QByteArrayView(stamp))));
        // The store's compact decoding against the field readers over this frame alone.
        FrameBuffer alone;
        alone.load(reinterpret_cast<const std::uint8_t *>(frame.constData()), 59);
        FUZZ_CHECK(session.records.record(beacons) ==
                   testing::decodeWithReaders(alone, QByteArrayView(stamp)));
    }
    FUZZ_CHECK(result.beacons == beacons);
    FUZZ_CHECK(session.records.recordCount() == beacons);
    FUZZ_CHECK(session.lastTimeStamp.text() == QByteArrayView(stamp));
    for (int k = 1; k <= FrameBuffer::kSlots; ++k)
        FUZZ_CHECK(session.frameBuffer.slot(k) == expectedSlots[static_cast<std::size_t>(k)]);
}

FUZZ_NO_COVERAGE void checkMapped(const QByteArray &log, const fuzzref::Framing &expected,
                                  std::uint32_t seed, KissFraming framing)
{
    // One file in memory for the whole run, its contents replaced for each input.
    static const int fd = ::memfd_create("fuzz.kss", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::ftruncate(fd, 0) == 0);
    FUZZ_CHECK(::pwrite(fd, log.constData(), static_cast<std::size_t>(log.size()), 0) ==
               log.size());
    auto session = std::make_unique<LogSession>();
    KissLogReader reader(*session, framing);
    fuzzref::ChunkSizes sizes(seed);
    reader.setChunkSize(sizes.next(std::max<qint64>(1, log.size())));
    const ReadResult result = reader.readFile(QStringLiteral("/proc/self/fd/%1").arg(fd));
    check(log, expected, result, *session);
}

FUZZ_NO_COVERAGE void checkStream(const QByteArray &log, const fuzzref::Framing &expected,
                                  std::uint32_t seed, KissFraming framing)
{
    CollectingSink sink;
    FrameStream stream(sink, FrameStream::kSmallestWholeFrameLimit + seed % 256, framing);
    fuzzref::ChunkSizes sizes(seed);
    std::vector<std::uint8_t> chunk;
    for (qint64 at = 0; at < log.size();) {
        const qint64 n = sizes.next(log.size() - at);
        chunk.assign(log.begin() + at, log.begin() + at + n);
        chunk.resize(static_cast<std::size_t>(n) + FrameStream::kReadPadding);
        stream.feed(chunk.data(), chunk.data() + n);
        at += n;
    }
    stream.endOfLog();

    FUZZ_CHECK(!stream.stopped());
    FUZZ_CHECK(sink.dropped <= (framing == KissFraming::Live ? 1 : 0));
    FUZZ_CHECK(stream.skippedBytes() == std::uint64_t(expected.skipped));
    FUZZ_CHECK(stream.frames() == expected.frames.size());
    FUZZ_CHECK(sink.frames == expected.frames);

    QByteArray stamp;
    qsizetype beacon = 0;
    for (const QByteArray &frame : expected.frames) {
        if (const auto text = fuzzref::timeStamp(frame))
            stamp = text->left(19);
        if (frame.size() != 59)
            continue;
        FUZZ_CHECK(beacon < sink.beacons.size());
        const CollectingSink::Beacon &got = sink.beacons[beacon];
        FUZZ_CHECK(got.record == beacon + 1);
        FUZZ_CHECK(got.rxTime == stamp);
        FUZZ_CHECK(got.payload == frame.mid(1));
        FrameBuffer alone;
        alone.load(reinterpret_cast<const std::uint8_t *>(frame.constData()), 59);
        const BeaconRecord record = testing::decodeWithReaders(alone, QByteArrayView(stamp));
        for (int i = 0; i < kParameterCount; ++i)
            FUZZ_CHECK(sink.values[beacon * kParameterCount + i] == record.values[std::size_t(i)]);
        ++beacon;
    }
    FUZZ_CHECK(beacon == sink.beacons.size());
    FUZZ_CHECK(stream.beacons() == beacon);
    FUZZ_CHECK(stream.lastTimeStamp().text() == QByteArrayView(stamp));
}

} // namespace
