// SPDX-License-Identifier: GPL-3.0-or-later

#include "LiveFeed.h"

#include "Recording.h"

#include "decode/BeaconFormat.h"
#include "intake/FrameIntake.h"
#include "intake/KissEncoder.h"
#include "intake/TimeStamp.h"

#include <new>

namespace torven {

// The returned function holds `session` by reference, so the session must outlive every LiveFeed
// that uses this Intake.
LiveFeed::Intake LiveFeed::intoSession(LogSession &session)
{
    return [&session](std::span<const std::uint8_t> frame) { intakeFrame(session, frame); };
}

void LiveFeed::feed(const std::uint8_t *p, const std::uint8_t *end, std::uint64_t arrivalMs)
{
    // The three buffers hold only this call's frames. A frame cut short at `end` stays inside
    // m_framer and comes out of a later feed().
    m_toRecord.clear();
    m_pending.clear();
    m_pendingEnds.clear();
    m_framer.feed(p, end, [&](std::span<const std::uint8_t> frame) { collect(frame, arrivalMs); });
    if (m_recording && !m_toRecord.isEmpty())
        m_recording->append(m_toRecord);
    // m_pendingEnds holds running end offsets into m_pending. For a stamp of 9 bytes then a beacon
    // of 59, the ends are 9 and 68, giving the spans [0,9) and [9,68).
    qsizetype from = 0;
    for (const qsizetype to : m_pendingEnds) {
        intake({reinterpret_cast<const std::uint8_t *>(m_pending.constData()) + from,
                static_cast<std::size_t>(to - from)});
        from = to;
    }
}

void LiveFeed::collect(std::span<const std::uint8_t> frame, std::uint64_t arrivalMs)
{
    ++m_frames;
    if (frame.size() == kBeaconFrameLength) {
        ++m_beacons;
        // The stamp is kept before the beacon, so it goes ahead of it both in m_toRecord and in
        // m_pending.
        std::uint8_t stamp[timestamp::kMillisecondsFrameLength];
        timestamp::millisecondsFrame(arrivalMs, stamp);
        keep(stamp);
    }
    keep(frame);
    if (m_tap)
        m_tap(frame, arrivalMs);
}

void LiveFeed::keep(std::span<const std::uint8_t> frame)
{
    // When no recording is open, only the intake copy is kept.
    if (m_recording && m_recording->isOpen())
        appendKissFrame(m_toRecord, frame);
    m_pending.append(reinterpret_cast<const char *>(frame.data()),
                     static_cast<qsizetype>(frame.size()));
    m_pendingEnds.push_back(m_pending.size());
}

void LiveFeed::intake(std::span<const std::uint8_t> frame)
{
    try {
        m_intake(frame);
    } catch (const std::bad_alloc &) {
        // Only std::bad_alloc is caught. The frame is counted and the rest of the call's frames
        // are still taken in.
        ++m_leftOut;
    }
}

} // namespace torven
