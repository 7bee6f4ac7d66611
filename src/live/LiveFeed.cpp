// SPDX-License-Identifier: GPL-3.0-or-later

#include "LiveFeed.h"

#include "Recording.h"

#include "decode/BeaconFormat.h"
#include "intake/FrameIntake.h"
#include "intake/KissEncoder.h"
#include "intake/TimeStamp.h"

namespace torven {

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
}

void LiveFeed::intake(std::span<const std::uint8_t> frame)
{
    const bool becameRecord = intakeFrame(m_session, frame);
    if (m_recording && m_recording->isOpen())
        appendKissFrame(m_toRecord, frame);
    if (m_sink)
        m_sink(frame, becameRecord);
}

} // namespace torven
