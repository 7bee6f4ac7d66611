// SPDX-License-Identifier: GPL-3.0-or-later

#include "LiveFeed.h"

#include "Recording.h"

#include "decode/BeaconFormat.h"
#include "intake/FrameIntake.h"
#include "intake/KissEncoder.h"
#include "intake/TimeStamp.h"

#include <new>

namespace torven {

LiveFeed::Intake LiveFeed::intoSession(LogSession &session)
{
    return [&session](std::span<const std::uint8_t> frame) { intakeFrame(session, frame); };
}

void LiveFeed::feed(const std::uint8_t *p, const std::uint8_t *end, std::uint64_t arrivalMs)
{
    m_toRecord.clear();
    m_framer.feed(p, end, [&](std::span<const std::uint8_t> frame) { take(frame, arrivalMs); });
    if (m_recording && !m_toRecord.isEmpty())
        m_recording->append(m_toRecord);
}

void LiveFeed::take(std::span<const std::uint8_t> frame, std::uint64_t arrivalMs)
{
    ++m_frames;
    if (frame.size() == kBeaconFrameLength) {
        ++m_beacons;
        std::uint8_t stamp[timestamp::kMillisecondsFrameLength];
        timestamp::millisecondsFrame(arrivalMs, stamp);
        intake(stamp);
    }
    intake(frame);
    if (m_tap)
        m_tap(frame, arrivalMs);
}

void LiveFeed::intake(std::span<const std::uint8_t> frame)
{
    // The recording comes first: a frame there is safe whatever happens in memory.
    if (m_recording && m_recording->isOpen())
        appendKissFrame(m_toRecord, frame);
    try {
        m_intake(frame);
    } catch (const std::bad_alloc &) {
        ++m_leftOut;
    }
}

} // namespace torven
