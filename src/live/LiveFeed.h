// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "intake/KissFramer.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include <QByteArray>

namespace torven {

struct LogSession;
class Recording;

// Takes the bytes of a live connection in frame by frame, as a log's frames are taken in, and
// appends every frame to the recording.
//
// The recording comes first: the frames of each feed() are in the file before the first of them
// is taken in, so whatever taking them in meets (an output that went away or blocks, a signal,
// no memory) the file already holds everything received.
//
// A beacon received live was received when it arrived: before each beacon goes a binary
// time-stamp frame (command 0x09, milliseconds since 1970 UTC) of its arrival, both to the intake
// and to the recording. So whatever takes the frames in sees what reading the recording back
// gives, frame for frame, reception times included.
class LiveFeed
{
public:
    // Takes one frame in: into the window's session, or through a decoder that keeps nothing.
    // May throw std::bad_alloc, leaving the frame out.
    using Intake = std::function<void(std::span<const std::uint8_t> frame)>;

    static constexpr std::size_t kReadPadding = LiveKissFramer::kReadPadding;

    explicit LiveFeed(Intake intake) : m_intake(std::move(intake)) {}
    // Into a session, as the log reader takes a log's frames.
    static Intake intoSession(LogSession &session);

    // Sees every frame received (not the arrival stamps) with its arrival: what is forwarded.
    using Tap = std::function<void(std::span<const std::uint8_t> frame, std::uint64_t arrivalMs)>;
    void setTap(Tap tap) { m_tap = std::move(tap); }

    // Where frames are recorded from now on; null records nothing.
    void setRecording(Recording *recording) { m_recording = recording; }

    // Bytes received at arrivalMs (milliseconds since 1970 UTC), with kReadPadding readable bytes
    // after `end`. The frames they complete are taken in and recorded.
    void feed(const std::uint8_t *p, const std::uint8_t *end, std::uint64_t arrivalMs);
    // The connection ended: a frame it cut short is no frame. The next connection starts afresh.
    void connectionEnded() { m_framer.abandon(); }

    // Frames and beacons received since the feed was made (arrival stamps not counted).
    qint64 framesReceived() const { return m_frames; }
    qint64 beaconsReceived() const { return m_beacons; }
    // Frames (arrival stamps included) the intake had no memory for; the recording has them.
    qint64 framesLeftOut() const { return m_leftOut; }
    // Bytes outside frames (before the first FEND of a connection, frames over 64 KiB),
    // discarded.
    std::uint64_t skippedBytes() const { return m_framer.skippedBytes(); }
    // Frames dropped for being longer than 64 KiB; their bytes count in skippedBytes().
    std::uint64_t overlongFrames() const { return m_framer.overlongFrames(); }
    static constexpr std::size_t kMaxFrame = LiveKissFramer::kMaxLiveFrame;

private:
    void collect(std::span<const std::uint8_t> frame, std::uint64_t arrivalMs);
    void keep(std::span<const std::uint8_t> frame);
    void intake(std::span<const std::uint8_t> frame);

    Intake m_intake;
    Tap m_tap;
    LiveKissFramer m_framer;
    Recording *m_recording = nullptr;
    QByteArray m_toRecord; // frames of one feed(), written together
    QByteArray m_pending;  // the same frames as they are taken in, one after the other
    std::vector<qsizetype> m_pendingEnds;
    qint64 m_frames = 0;
    qint64 m_beacons = 0;
    qint64 m_leftOut = 0;
};

} // namespace torven
