// SPDX-License-Identifier: GPL-3.0-or-later

#include "KissLogReader.h"

#include "FrameIntake.h"
#include "LogSession.h"

#include "base/RegularFile.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include <QFile>

namespace torven {

QString KissLogReader::outOfMemoryReason()
{
    return QStringLiteral("not enough memory");
}

inline void KissLogReader::processFrame(std::span<const std::uint8_t> frame, bool mapped)
{
    const bool beacon = intakeFrame(m_session, frame, mapped);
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
    auto onFrame = [this](std::span<const std::uint8_t> frame) { processFrame(frame, true); };
    auto problem = [&](ReadProblem::Kind kind, const QString &reason) {
        m_result.problem = ReadProblem{kind, path, reason, m_result.bytes};
    };
    // The framer may look up to kReadPadding bytes past the end it is given: the log's last bytes
    // go by a padded copy.
    std::vector<std::uint8_t> tail;
    const auto size = static_cast<qint64>(log.size());
    while (m_result.bytes < size) {
        const qint64 n = std::min<qint64>(m_chunk, size - m_result.bytes);
        const std::uint8_t *from = log.data() + m_result.bytes;
        try {
            // In place up to the last kReadPadding bytes of the log.
            const qint64 direct = std::clamp<qint64>(
                size - static_cast<qint64>(KissFramer::kReadPadding) - m_result.bytes, 0, n);
            if (direct > 0)
                m_framer.feed(from, from + direct, onFrame);
            if (direct < n) {
                tail.assign(from + direct, from + n);
                tail.resize(tail.size() + KissFramer::kReadPadding);
                m_framer.feed(tail.data(), tail.data() + (n - direct), onFrame);
            }
            m_result.bytes += n;
            // Read through: the log's pages need not stay in the process's memory.
            log.doneReading(static_cast<std::uint64_t>(m_result.bytes));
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
    if (m_result.problem)
        m_framer.abandon();
    m_result.skippedBytes = static_cast<qint64>(m_framer.skippedBytes() - skippedBefore);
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
