// SPDX-License-Identifier: GPL-3.0-or-later

#include "FramingThread.h"

#include <algorithm>
#include <new>

namespace torven {

FramingThread::FramingThread(const std::uint8_t *log, std::uint64_t size, std::uint64_t from,
                             std::uint64_t chunk, LogFramer &framer)
    : m_log(log), m_size(size), m_from(from), m_chunk(std::max<std::uint64_t>(1, chunk)),
      m_framer(framer)
{
    m_thread = std::thread([this] { run(); });
}

FramingThread::~FramingThread()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool FramingThread::next(Chunk &chunk)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_ready.empty() || m_done; });
    if (m_ready.empty())
        return false;
    chunk = std::move(m_ready.front());
    m_ready.pop_front();
    lock.unlock();
    m_changed.notify_all();
    return true;
}

bool FramingThread::hand(Chunk &&chunk)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_ready.size() < kAhead || m_stopped; });
    if (m_stopped)
        return false;
    m_ready.push_back(std::move(chunk));
    lock.unlock();
    m_changed.notify_all();
    return true;
}

void FramingThread::run()
{
    Chunk chunk;
    const std::uint8_t *logEnd = m_log + m_size;
    auto onFrame = [&chunk, this, logEnd](std::span<const std::uint8_t> frame) {
        // A frame found whole in the log stays there; one the framer put together (escapes, or
        // the padded copy of the log's end) is copied before the framer reuses its buffer.
        if (frame.data() >= m_log && frame.data() + frame.size() <= logEnd) {
            chunk.frames.push_back({frame.data(), 0, frame.size()});
        } else {
            chunk.frames.push_back({nullptr, chunk.copies.size(), frame.size()});
            chunk.copies.insert(chunk.copies.end(), frame.begin(), frame.end());
        }
    };
    // The framer may look up to kReadPadding bytes past the end it is given: the log's last bytes
    // go by a padded copy.
    const std::uint64_t safe = m_size - std::min<std::uint64_t>(m_size, KissFramer::kReadPadding);
    std::vector<std::uint8_t> tail;
    bool failed = false;
    for (std::uint64_t at = m_from; at < m_size && !failed;) {
        const std::uint64_t end = std::min(at + m_chunk, m_size);
        chunk = Chunk{};
        try {
            chunk.frames.reserve(static_cast<std::size_t>((end - at) / 64 + 16));
            const std::uint64_t direct = std::clamp(safe, at, end);
            if (direct > at)
                m_framer.feed(m_log + at, m_log + direct, onFrame);
            if (direct < end) {
                tail.assign(m_log + direct, m_log + end);
                tail.resize(tail.size() + KissFramer::kReadPadding);
                m_framer.feed(tail.data(), tail.data() + (end - direct), onFrame);
            }
        } catch (const std::bad_alloc &) {
            chunk.outOfMemory = true;
            failed = true;
        }
        chunk.end = end;
        chunk.skipped = m_framer.skippedBytes();
        if (!hand(std::move(chunk)))
            return;
        at = end;
    }
    if (!failed) {
        chunk = Chunk{};
        chunk.last = true;
        try {
            m_framer.finish(onFrame);
        } catch (const std::bad_alloc &) {
            chunk.outOfMemory = true;
        }
        chunk.end = m_size;
        chunk.skipped = m_framer.skippedBytes();
        if (!hand(std::move(chunk)))
            return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
}

} // namespace torven
