// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "KissFramer.h"
#include "TimeStamp.h"

#include "decode/BeaconFormat.h"
#include "decode/BeaconPayload.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include <QByteArrayView>

namespace torven {

// One beacon as it goes by: its number in the batch and where its bytes are, valid only during
// the call that hands it over. The values are the ones the record store gives for the same bytes.
struct StreamBeacon
{
    qint64 record = 0;                     // 1, 2, ... over all logs of the batch
    const std::uint8_t *payload = nullptr; // frame positions 1..58: payload[p - 1] is position p
    QByteArrayView rxTime;                 // the reception time, at most 19 bytes

    double value(int index) const { return payload::value(payload, index); }
};

// Part of a frame that grew too long to be held whole (see FrameStream).
struct FramePiece
{
    std::span<const std::uint8_t> bytes;
    bool first = false;       // the frame's first bytes, command byte included
    bool last = false;        // the frame is complete
    std::uint64_t length = 0; // the whole frame's length; set on the last piece
};

// What a FrameStream hands on, in reading order. Each hook returns false to stop the reading
// (the sink has what it wanted, or it could not write); the defaults ignore what they get.
class FrameSink
{
public:
    virtual ~FrameSink() = default;
    // A frame held whole.
    virtual bool frame(std::span<const std::uint8_t> bytes)
    {
        Q_UNUSED(bytes);
        return true;
    }
    // A frame too long to hold whole, in pieces; it never reaches frame().
    virtual bool framePiece(const FramePiece &piece)
    {
        Q_UNUSED(piece);
        return true;
    }
    // A frame that was being handed on in pieces was cut short by a failed read: it never ends.
    virtual void framePiecesDropped() {}
    // Whether the sink uses the reception times of beacons; a sink that lists frames only spares
    // the stream testing every frame for a time stamp.
    virtual bool usesReceptionTimes() const { return true; }
    // Every 59-byte frame, right after frame() for it.
    virtual bool beacon(const StreamBeacon &beacon)
    {
        Q_UNUSED(beacon);
        return true;
    }
    // Before each chunk is fed: where its bytes are. Frames that lie whole in the chunk without
    // an escape are handed over where they lie there.
    virtual void chunkStarting(std::span<const std::uint8_t> chunk) { Q_UNUSED(chunk); }
    // After each chunk fed: the bytes outside frames so far, counted to the chunk's end (also
    // when the sink asked to stop in it), for a sink that hands the frames on elsewhere and must
    // tell the count at the chunk where it would have stopped.
    virtual void chunkFed(std::uint64_t skippedBytes) { Q_UNUSED(skippedBytes); }
};

// Decodes a batch of logs as it is read, in constant memory, keeping nothing but the latest
// reception time: every frame and every beacon goes to the sink the moment it is complete. The
// framing, the time-stamp rule and the beacon values are the window's reader's own, so both give
// the same frames, times and numbers.
//
// A frame still open after more than `wholeFrameLimit` bytes (a log with a lost FEND, or no FEND
// at all) is handed on in pieces rather than held: it is tested for a time stamp piece by piece,
// and it cannot be a beacon.
class FrameStream
{
public:
    static constexpr std::size_t kDefaultWholeFrameLimit = std::size_t{64} * 1024;
    static constexpr std::size_t kReadPadding = KissFramer::kReadPadding;

    // Frames that matter whole, beacons and binary time stamps, always fit under the limit.
    static constexpr std::size_t kSmallestWholeFrameLimit = 64;

    // `framing`: the log rules, or a live connection's for logs that put bytes between frames.
    explicit FrameStream(FrameSink &sink, std::size_t wholeFrameLimit = kDefaultWholeFrameLimit,
                         KissFraming framing = KissFraming::Log)
        : m_sink(sink), m_limit(std::max(wholeFrameLimit, kSmallestWholeFrameLimit)),
          m_stamps(sink.usesReceptionTimes()), m_framer(framing)
    {}

    // The next bytes of the current log; the buffer must have kReadPadding readable bytes past
    // `end`. Frames after a sink asked to stop are not handed on.
    void feed(const std::uint8_t *p, const std::uint8_t *end);
    // The current log has ended: a frame still open is complete as it stands (by the live rules
    // it is dropped).
    void endOfLog();
    // The current log broke off (a read error): a frame still open is dropped.
    void abandonLog();
    // A whole frame cut out elsewhere (by a live connection's framer): taken as a log's frame is.
    void takeFrame(std::span<const std::uint8_t> frame) { onFrame(frame); }

    bool stopped() const { return m_stopped; }
    qint64 frames() const { return m_frames; }
    qint64 beacons() const { return m_beacons; }
    // Bytes outside frames, discarded by the framing rules, in every log so far.
    std::uint64_t skippedBytes() const { return m_framer.skippedBytes(); }
    const LastTimeStamp &lastTimeStamp() const { return m_stamp; }

private:
    void onFrame(std::span<const std::uint8_t> frame);
    void handOn(bool keepGoing)
    {
        if (!keepGoing)
            m_stopped = true;
    }
    void releaseLongFrame();

    FrameSink &m_sink;
    std::size_t m_limit;
    bool m_stamps; // time-stamp frames are looked for
    LogFramer m_framer;
    LastTimeStamp m_stamp;
    qint64 m_frames = 0;
    qint64 m_beacons = 0;
    bool m_stopped = false;
    // A frame being handed on in pieces.
    bool m_inPieces = false;
    std::uint64_t m_piecesLength = 0;
    timestamp::TextStampScan m_scan;
};

} // namespace torven
