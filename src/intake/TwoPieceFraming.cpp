// SPDX-License-Identifier: GPL-3.0-or-later

#include "TwoPieceFraming.h"

#include "decode/BeaconFormat.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace torven {

namespace {

const std::uint8_t *findFend(const std::uint8_t *p, const std::uint8_t *end)
{
    const void *hit = std::memchr(p, kFend, static_cast<std::size_t>(end - p));
    return hit == nullptr ? end : static_cast<const std::uint8_t *>(hit);
}

// One piece framed: its frames and beacons as FramedLog keeps them, and which beacons came before
// the piece's first time stamp.
struct Piece
{
    FramedLog framed;
    std::size_t beaconsBeforeStamp = 0;
    bool stampSeen = false;
    LastTimeStamp stamp;
};

void framePiece(std::span<const std::uint8_t> bytes, KissFraming framing, bool finish, Piece &piece)
{
    LogFramer framer(framing);
    FramedLog &out = piece.framed;
    auto onFrame = [&](std::span<const std::uint8_t> frame) {
        if (timestamp::mayBeTimeStamp(frame) &&
            timestamp::apply(frame, piece.stamp) != timestamp::Applied::No)
            piece.stampSeen = true;
        out.bytes.insert(out.bytes.end(), frame.begin(), frame.end());
        out.ends.push_back(out.bytes.size());
        if (frame.size() == kBeaconFrameLength) {
            out.beacons.push_back({out.ends.size() - 1, ReceptionTime(piece.stamp.text())});
            if (!piece.stampSeen)
                ++piece.beaconsBeforeStamp;
        }
    };
    framer.feed(bytes.data(), bytes.data() + bytes.size(), onFrame);
    if (finish)
        framer.finish(onFrame);
    out.skippedBytes = framer.skippedBytes();
}

void startWith(Piece &piece, const ReceptionTime &before)
{
    piece.stamp.set(before.view());
    piece.stampSeen = true; // the time the piece starts with is known
}

FramedLog finished(Piece &&piece)
{
    piece.framed.lastTime = ReceptionTime(piece.stamp.text());
    return std::move(piece.framed);
}

} // namespace

std::optional<FramingSeam> findFramingSeam(std::span<const std::uint8_t> log, std::size_t from,
                                           KissFraming framing)
{
    const std::uint8_t *begin = log.data();
    const std::uint8_t *end = begin + log.size();
    if (from >= log.size())
        return std::nullopt;
    const std::uint8_t *fend = findFend(begin + from, end);
    if (fend == end)
        return std::nullopt;
    if (framing == KissFraming::Live) {
        // Both pieces take this FEND: it ends the first piece's frame, and it opens the second
        // piece's first frame as it opens every frame after a FEND.
        const auto at = static_cast<std::size_t>(fend - begin);
        return FramingSeam{at + 1, at};
    }
    // After a run of FENDs a frame is open or may start; the next byte, not a FEND, either lies
    // in the open frame or is skipped, and the FEND after it leaves the same state either way.
    const std::uint8_t *p = fend;
    while (p < end && *p == kFend)
        ++p;
    if (p == end)
        return std::nullopt;
    const std::uint8_t *closing = findFend(p, end);
    if (closing == end)
        return std::nullopt;
    const auto at = static_cast<std::size_t>(closing - begin) + 1;
    return FramingSeam{at, at};
}

FramedLog frameLog(std::span<const std::uint8_t> log, KissFraming framing,
                   const ReceptionTime &before)
{
    Piece piece;
    startWith(piece, before);
    framePiece(log, framing, true, piece);
    return finished(std::move(piece));
}

FramedLog frameLogInTwo(std::span<const std::uint8_t> log, KissFraming framing,
                        const ReceptionTime &before, std::size_t cutNear)
{
    const std::optional<FramingSeam> seam = findFramingSeam(log, cutNear, framing);
    if (!seam)
        return frameLog(log, framing, before);

    Piece first;
    Piece second;
    startWith(first, before);
    std::thread worker([&] { framePiece(log.subspan(seam->secondBegin), framing, true, second); });
    framePiece(log.first(seam->firstEnd), framing, false, first);
    worker.join();

    // The second piece's frames follow the first's; its beacons before its first time stamp take
    // the time the first piece ends with.
    FramedLog &joined = first.framed;
    const FramedLog &tail = second.framed;
    const std::uint64_t byteBase = joined.bytes.size();
    const std::size_t frameBase = joined.ends.size();
    const ReceptionTime carried(first.stamp.text());
    joined.bytes.insert(joined.bytes.end(), tail.bytes.begin(), tail.bytes.end());
    for (const std::uint64_t e : tail.ends)
        joined.ends.push_back(byteBase + e);
    for (std::size_t i = 0; i < tail.beacons.size(); ++i) {
        FramedLog::Beacon b = tail.beacons[i];
        b.frame += frameBase;
        if (i < second.beaconsBeforeStamp)
            b.rxTime = carried;
        joined.beacons.push_back(b);
    }
    joined.skippedBytes += tail.skippedBytes;
    if (!second.stampSeen)
        second.stamp.set(first.stamp.text());
    joined.lastTime = ReceptionTime(second.stamp.text());
    return std::move(joined);
}

} // namespace torven
