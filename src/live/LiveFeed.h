// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "intake/KissFramer.h"

#include <cstdint>
#include <functional>
#include <span>

#include <QByteArray>

namespace torven {

struct LogSession;
class Recording;

// Takes the bytes of a live connection into a session exactly as a log's frames are taken in,
// and appends every frame to the recording.
//
// A beacon received live was received when it arrived: before each beacon goes a binary
// time-stamp frame (command 0x09, milliseconds since 1970 UTC) of its arrival, both in the
// session and in the recording. So the session holds what reading the recording back gives,
// frame for frame, reception times included.
class LiveFeed
{
public:
    // Each frame as the session takes it in; becameRecord when it is the store's newest record.
    using FrameSink = std::function<void(std::span<const std::uint8_t> frame, bool becameRecord)>;

    static constexpr std::size_t kReadPadding = LiveKissFramer::kReadPadding;

    explicit LiveFeed(LogSession &session) : m_session(session) {}

    void setSink(FrameSink sink) { m_sink = std::move(sink); }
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

private:
    void take(std::span<const std::uint8_t> frame, std::uint64_t arrivalMs);
    void intake(std::span<const std::uint8_t> frame);

    LogSession &m_session;
    LiveKissFramer m_framer;
    Recording *m_recording = nullptr;
    FrameSink m_sink;
    QByteArray m_toRecord; // frames of one feed(), written together
    qint64 m_frames = 0;
    qint64 m_beacons = 0;
};

} // namespace torven
