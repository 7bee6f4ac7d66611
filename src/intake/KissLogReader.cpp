// SPDX-License-Identifier: GPL-3.0-or-later

#include "KissLogReader.h"

#include "FrameIntake.h"
#include "FramingThread.h"
#include "LogSession.h"

#include "base/RegularFile.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

#include <QFile>

namespace torven {

QString KissLogReader::outOfMemoryReason()
{
    return QStringLiteral("not enough memory");
}

inline void KissLogReader::processFrame(std::span<const std::uint8_t> frame, bool mapped,
                                        bool loadBuffer, const timestamp::Applied *stampKind,
                                        std::uint32_t stampSeconds)
{
    const bool beacon = intakeFrame(m_session, frame, mapped, loadBuffer, stampKind, stampSeconds);
    ++m_result.frames;
    if (beacon)
        ++m_result.beacons;
}

ReadResult KissLogReader::readDevice(QIODevice &device, const QString &path)
{
    m_result = {};
    const std::uint64_t skippedBefore = m_framer.skippedBytes();
    auto onFrame = [this](std::span<const std::uint8_t> frame) { processFrame(frame); };
    auto problem = [&](ReadProblem::Kind kind, const QString &reason) {
        m_result.problem = ReadProblem{kind, path, reason, m_result.bytes};
    };
    // Nothing is reserved from the log's size: a sparse or growing file may claim any size, and
    // the tables grow in steps that never copy.
    std::unique_ptr<std::uint8_t[]> buffer;
    try {
        buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(m_chunk) +
                                                                KissFramer::kReadPadding);
    } catch (const std::bad_alloc &) {
        problem(ReadProblem::Kind::ReadFailed, outOfMemoryReason());
        return m_result;
    }
    for (;;) {
        try {
            const qint64 n = device.read(reinterpret_cast<char *>(buffer.get()), m_chunk);
            if (n < 0) {
                problem(ReadProblem::Kind::ReadFailed, device.errorString());
                break;
            }
            if (n == 0)
                break;
            m_result.bytes += n;
            m_framer.feed(buffer.get(), buffer.get() + n, onFrame);
        } catch (const std::bad_alloc &) {
            problem(ReadProblem::Kind::ReadFailed, outOfMemoryReason());
            break;
        }
        if (m_hook && !m_hook(m_result.bytes)) {
            problem(ReadProblem::Kind::Stopped, QStringLiteral("stopped"));
            break;
        }
    }
    if (!m_result.problem) {
        try {
            m_framer.finish(onFrame);
        } catch (const std::bad_alloc &) {
            problem(ReadProblem::Kind::ReadFailed, outOfMemoryReason());
        }
    }
    // After a failure the frames read whole before it count; one it cut short does not.
    if (m_result.problem)
        m_framer.abandon();
    m_result.skippedBytes = static_cast<qint64>(m_framer.skippedBytes() - skippedBefore);
    return m_result;
}

ReadResult KissLogReader::readFile(const QString &path)
{
    // Only regular files are logs: a device never ends and a FIFO may block for good.
    QFile file;
    const QString reason = openRegularFile(path, file, QIODevice::Unbuffered);
    if (!reason.isEmpty()) {
        ReadResult result;
        result.problem = ReadProblem{ReadProblem::Kind::CannotOpen, path, reason, 0};
        return result;
    }
    // A log is mapped rather than copied where the system lets it be; else it is read.
    std::unique_ptr<MappedLog> mapped = MappedLog::map(file.handle(), path);
    if (mapped) {
        try {
            m_session.rawFrames.beginMapped(std::move(mapped), m_framer.framing());
            return readMapped(path);
        } catch (const std::bad_alloc &) {
            // No offsets or memory left for the mapping: read as any other log.
        }
    }
    return readDevice(file, path);
}

ReadResult KissLogReader::readMapped(const QString &path)
{
    m_result = {};
    const std::uint64_t skippedBefore = m_framer.skippedBytes();
    const MappedLog &log = m_session.rawFrames.mappedLog();
    auto problem = [&](ReadProblem::Kind kind, const QString &reason) {
        m_result.problem = ReadProblem{kind, path, reason, m_result.bytes};
    };
    // The framing runs on a thread of its own, a few chunks ahead; the frames of each chunk are
    // taken in here, in order, and the hook hears of each chunk as it would reading in turn.
    std::uint64_t skipped = skippedBefore;
    {
        FramingThread framing(log.data(), log.size(), 0, static_cast<std::uint64_t>(m_chunk),
                              m_framer);
        FramingThread::Chunk chunk;
        std::array<std::size_t, FrameBuffer::kSlots> last{};
        while (framing.next(chunk)) {
            std::size_t taken = 0;
            try {
                // The bytes of a frame a little ahead are asked for early: the framing thread
                // read them a few chunks ago, and the summaries and time stamps read them here.
                constexpr std::size_t kAhead = 8;
                const std::size_t n = chunk.frames.size();
                for (; taken < n; ++taken) {
                    if (taken + kAhead < n && chunk.frames[taken + kAhead].data) {
                        const std::uint8_t *ahead = chunk.frames[taken + kAhead].data;
                        __builtin_prefetch(ahead);
                        __builtin_prefetch(ahead + 56);
                    }
                    processFrame(chunk.frame(taken), true, false, &chunk.frames[taken].stamp,
                                 chunk.frames[taken].seconds);
                }
            } catch (const std::bad_alloc &) {
                problem(ReadProblem::Kind::ReadFailed, outOfMemoryReason());
            }
            // The FrameBuffer as the frames taken leave it, loaded in turn: a frame of L bytes
            // sets slots 1..min(L, 512), so only those no later frame reaches as far count. For
            // a whole chunk the framing thread found them.
            if (taken == chunk.frames.size() && !chunk.outOfMemory) {
                for (const std::size_t i : chunk.bufferFrames) {
                    const std::span<const std::uint8_t> frame = chunk.frame(i);
                    m_session.frameBuffer.load(frame.data(), frame.size());
                }
            } else {
                std::size_t count = 0;
                std::size_t reach = 0;
                for (std::size_t i = taken; i-- > 0 && reach < FrameBuffer::kSlots;) {
                    const std::size_t r =
                        std::min<std::size_t>(chunk.frames[i].length, FrameBuffer::kSlots);
                    if (r > reach) {
                        last[count++] = i;
                        reach = r;
                    }
                }
                while (count > 0) {
                    const std::span<const std::uint8_t> frame = chunk.frame(last[--count]);
                    m_session.frameBuffer.load(frame.data(), frame.size());
                }
            }
            if (m_result.problem)
                break;
            skipped = chunk.skipped;
            if (chunk.outOfMemory) {
                problem(ReadProblem::Kind::ReadFailed, outOfMemoryReason());
                break;
            }
            if (chunk.last)
                break;
            m_result.bytes = static_cast<qint64>(chunk.end);
            // Read through: the log's pages need not stay in the process's memory.
            log.doneReading(chunk.end);
            if (m_hook && !m_hook(m_result.bytes)) {
                problem(ReadProblem::Kind::Stopped, QStringLiteral("stopped"));
                break;
            }
        }
        // Leaving the block stops the framing where it got to; the framer is this thread's again.
    }
    log.readingEnded();
    if (m_result.problem)
        m_framer.abandon();
    m_result.skippedBytes = static_cast<qint64>(skipped - skippedBefore);
    return m_result;
}

ReadResult KissLogReader::readBytes(QByteArrayView bytes)
{
    m_result = {};
    const std::uint64_t skippedBefore = m_framer.skippedBytes();
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(m_chunk) +
                                                                 KissFramer::kReadPadding);
    auto onFrame = [this](std::span<const std::uint8_t> frame) { processFrame(frame); };
    for (qsizetype at = 0; at < bytes.size(); at += m_chunk) {
        const qsizetype n = std::min<qsizetype>(m_chunk, bytes.size() - at);
        std::copy_n(bytes.data() + at, n, reinterpret_cast<char *>(buffer.get()));
        m_framer.feed(buffer.get(), buffer.get() + n, onFrame);
        m_result.bytes += n;
    }
    m_framer.finish(onFrame);
    m_result.skippedBytes = static_cast<qint64>(m_framer.skippedBytes() - skippedBefore);
    return m_result;
}

} // namespace torven
