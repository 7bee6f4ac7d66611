// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "FrameStream.h"
#include "KissLogReader.h"

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

namespace torven {

// A log named on a command line: a path, kept as the bytes the user gave (a name that is not
// valid UTF-8 still opens), or standard input.
struct LogName
{
    QByteArray path; // empty for standard input
    QString shown;   // how messages name it
    bool standardInput = false;

    static LogName stdIn();
    static LogName file(const QByteArray &path, const QString &shown);
};

// An open log, closed when it goes.
class OpenLog
{
public:
    OpenLog() = default;
    explicit OpenLog(int fd, bool owned) : m_fd(fd), m_owned(owned) {}
    OpenLog(OpenLog &&other) noexcept : m_fd(other.m_fd), m_owned(other.m_owned)
    {
        other.m_fd = -1;
    }
    OpenLog &operator=(OpenLog &&other) noexcept;
    OpenLog(const OpenLog &) = delete;
    OpenLog &operator=(const OpenLog &) = delete;
    ~OpenLog();

    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    bool m_owned = false;
};

struct OpenOutcome
{
    OpenLog log;
    std::optional<ReadProblem> problem; // CannotOpen
    bool interrupted = false;           // the interrupt flag was raised while open() waited
};

struct StreamReadResult
{
    qint64 bytes = 0;
    std::optional<ReadProblem> problem; // ReadFailed: the frames before it were handed on
    bool interrupted = false;
};

// Reads logs of any kind, regular files, pipes, FIFOs, devices, as a stream of chunks into a
// FrameStream, holding one chunk at a time. A flag raised from a signal handler ends a read or a
// wait for a FIFO's writer at the next chunk.
class LogStreamReader
{
public:
    explicit LogStreamReader(const volatile std::sig_atomic_t *interrupted = nullptr);

    // Opens a log for reading. A folder cannot be opened ("it is a folder"). Opening a FIFO
    // waits for its writer.
    OpenOutcome open(const LogName &name) const;

    // Reads the open log to its end, or until the stream stops, into the stream: a frame open
    // at the end is complete (endOfLog), one cut short by a failed read is dropped.
    StreamReadResult read(const OpenLog &log, const LogName &name, FrameStream &stream);

    static constexpr std::size_t kChunk = 1 << 20;

    // Reads each chunk into the next of `count` buffers in turn (one by default), so that a sink
    // may refer to the frames of the last count - 1 chunks in place while the next is read.
    void setBufferCount(std::size_t count) { m_buffers.resize(std::max<std::size_t>(count, 1)); }

private:
    bool interrupted() const { return m_interrupted != nullptr && *m_interrupted != 0; }

    const volatile std::sig_atomic_t *m_interrupted;
    std::vector<std::unique_ptr<std::uint8_t[]>> m_buffers{1};
    std::size_t m_next = 0; // the buffer the next chunk goes to
};

// The system's text for an errno value, as Qt's file errors give it.
QString systemReason(int error);

} // namespace torven
