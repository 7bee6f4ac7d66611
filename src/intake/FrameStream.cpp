// SPDX-License-Identifier: GPL-3.0-or-later

#include "FrameStream.h"

namespace torven {

void FrameStream::onFrame(std::span<const std::uint8_t> frame)
{
    if (m_stopped)
        return;
    if (m_inPieces) { // the end of a frame handed on in pieces
        m_inPieces = false;
        m_piecesLength += frame.size();
        if (m_stamps)
            m_scan.add(frame);
        if (m_stamps && m_scan.isTextTimeStamp())
            m_stamp.set(m_scan.text());
        ++m_frames;
        handOn(m_sink.framePiece(FramePiece{frame, false, true, m_piecesLength}));
        return;
    }
    if (m_stamps && timestamp::mayBeTimeStamp(frame))
        timestamp::apply(frame, m_stamp);
    ++m_frames;
    handOn(m_sink.frame(frame));
    if (frame.size() == kBeaconFrameLength && !m_stopped) {
        ++m_beacons;
        handOn(m_sink.beacon(StreamBeacon{m_beacons, frame.data() + 1, m_stamp.text()}));
    }
}

void FrameStream::releaseLongFrame()
{
    const std::span<const std::uint8_t> open = m_framer.openFrame();
    if (m_stopped || (!m_inPieces && open.size() <= m_limit))
        return;
    const bool first = !m_inPieces;
    if (first) {
        m_inPieces = true;
        m_piecesLength = 0;
        m_scan = {};
    }
    m_piecesLength += open.size();
    if (m_stamps)
        m_scan.add(open);
    handOn(m_sink.framePiece(FramePiece{open, first, false, 0}));
    m_framer.releaseOpenFrame();
}

void FrameStream::feed(const std::uint8_t *p, const std::uint8_t *end)
{
    if (m_stopped)
        return;
    m_sink.chunkStarting(std::span<const std::uint8_t>(p, end));
    m_framer.feed(p, end, [this](std::span<const std::uint8_t> frame) { onFrame(frame); });
    // Between chunks an open frame holds at most the limit and one chunk.
    releaseLongFrame();
    m_sink.chunkFed(m_framer.skippedBytes());
}

void FrameStream::endOfLog()
{
    // By the live rules a frame the log leaves open is no frame: it goes as after a failed read,
    // also when it was being handed on in pieces.
    if (m_framer.framing() == KissFraming::Live) {
        abandonLog();
        return;
    }
    m_framer.finish([this](std::span<const std::uint8_t> frame) { onFrame(frame); });
}

void FrameStream::abandonLog()
{
    m_framer.abandon();
    if (m_inPieces) {
        m_inPieces = false;
        m_sink.framePiecesDropped();
    }
}

} // namespace torven
