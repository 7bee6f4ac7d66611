// SPDX-License-Identifier: GPL-3.0-or-later

#include "FramingThread.h"

#include "decode/FrameBuffer.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace torven {

FramingThread::FramingThread(const std::uint8_t *log, std::uint64_t size, std::uint64_t from,
                             std::uint64_t chunk, LogFramer &framer)
    : m_log(log), m_size(size), m_at(from), m_chunk(std::max<std::uint64_t>(1, chunk)),
      m_framer(framer)
{
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        // No thread to be had: next() frames each chunk itself.
    } catch (const std::bad_alloc &) {
    }
}

FramingThread::~FramingThread()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool FramingThread::next(Chunk &chunk)
{
    if (!m_thread.joinable())
        return frameNext(chunk);
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_count > 0 || m_done; });
    if (m_count == 0)
        return false;
    chunk = std::move(m_ready[m_first]);
    m_first = (m_first + 1) % kAhead;
    --m_count;
    lock.unlock();
    m_changed.notify_all();
    return true;
}

bool FramingThread::hand(Chunk &&chunk)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_count < kAhead || m_stopped; });
    if (m_stopped)
        return false;
    m_ready[(m_first + m_count) % kAhead] = std::move(chunk);
    ++m_count;
    lock.unlock();
    m_changed.notify_all();
    return true;
}

void FramingThread::run()
{
    Chunk chunk;
    while (frameNext(chunk)) {
        if (!hand(std::move(chunk)))
            return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
}

bool FramingThread::frameNext(Chunk &chunk)
{
    if (m_ended)
        return false;
    chunk = Chunk{};
    const std::uint8_t *logEnd = m_log + m_size;
    std::size_t longest = 0;
    auto onFrame = [&chunk, this, logEnd, &longest](std::span<const std::uint8_t> frame) {
        longest = std::max(longest, frame.size());
        // A frame found whole in the log stays there; one the framer put together (escapes, or
        // the padded copy of the log's end) is copied before the framer reuses its buffer.
        // So is a time stamp's time in seconds, which the records after it keep.
        const timestamp::Applied stamp =
            timestamp::mayBeTimeStamp(frame) ? timestamp::classify(frame) : timestamp::Applied::No;
        const std::uint32_t seconds = stamp == timestamp::Applied::No
                                          ? 0
                                          : timestamp::secondsCode(frame, stamp, m_timeReader);
        if (frame.data() >= m_log && frame.data() + frame.size() <= logEnd) {
            chunk.frames.push_back({frame.data(), 0, frame.size(), stamp, seconds});
        } else {
            chunk.frames.push_back({nullptr, chunk.copies.size(), frame.size(), stamp, seconds});
            chunk.copies.insert(chunk.copies.end(), frame.begin(), frame.end());
        }
    };
    try {
        if (m_at < m_size) {
            const std::uint64_t end = std::min(m_at + m_chunk, m_size);
            chunk.end = end;
            chunk.frames.reserve(static_cast<std::size_t>((end - m_at) / 64 + 16));
            // The framer may look up to kReadPadding bytes past the end it is given: the log's
            // last bytes go by a padded copy.
            const std::uint64_t safe =
                m_size - std::min<std::uint64_t>(m_size, KissFramer::kReadPadding);
            const std::uint64_t direct = std::clamp(safe, m_at, end);
            if (direct > m_at)
                m_framer.feed(m_log + m_at, m_log + direct, onFrame);
            if (direct < end) {
                m_tail.assign(m_log + direct, m_log + end);
                m_tail.resize(m_tail.size() + KissFramer::kReadPadding);
                m_framer.feed(m_tail.data(), m_tail.data() + (end - direct), onFrame);
            }
            m_at = end;
        } else {
            chunk.last = true;
            chunk.end = m_size;
            m_framer.finish(onFrame);
            m_ended = true;
        }
        // The last frames reaching ever further, back from the end, until one reaches as far as
        // any; then in reading order.
        const std::size_t farthest = std::min<std::size_t>(longest, FrameBuffer::kSlots);
        std::size_t reach = 0;
        for (std::size_t i = chunk.frames.size(); i-- > 0 && reach < farthest;) {
            const std::size_t r =
                std::min<std::size_t>(chunk.frames[i].length, FrameBuffer::kSlots);
            if (r > reach) {
                chunk.bufferFrames.push_back(i);
                reach = r;
            }
        }
        std::reverse(chunk.bufferFrames.begin(), chunk.bufferFrames.end());
    } catch (const std::bad_alloc &) {
        chunk.outOfMemory = true;
        chunk.bufferFrames.clear();
        m_ended = true;
    }
    chunk.skipped = m_framer.skippedBytes();
    return true;
}

} // namespace torven
