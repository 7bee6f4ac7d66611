// SPDX-License-Identifier: GPL-3.0-or-later

#include "LogStreamReader.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torven {

// Standard input has no path and is marked standardInput, so open() uses STDIN_FILENO and never
// closes it.
LogName LogName::stdIn()
{
    return LogName{{}, QStringLiteral("standard input"), true};
}

LogName LogName::file(const QByteArray &path, const QString &shown)
{
    return LogName{path, shown, false};
}

OpenLog &OpenLog::operator=(OpenLog &&other) noexcept
{
    // Guards self-move, which would otherwise close the descriptor it then keeps.
    if (this != &other) {
        if (m_owned && m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_owned = other.m_owned;
        // The source keeps its owned flag but holds -1, so its destructor closes nothing.
        other.m_fd = -1;
    }
    return *this;
}

OpenLog::~OpenLog()
{
    if (m_owned && m_fd >= 0)
        ::close(m_fd);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

LogStreamReader::LogStreamReader(const volatile std::sig_atomic_t *interrupted)
    : m_interrupted(interrupted)
{}

OpenOutcome LogStreamReader::open(const LogName &name) const
{
    OpenOutcome outcome;
    // Nothing was read yet, so the problem's offset is 0.
    auto cannotOpen = [&](const QString &reason) {
        outcome.problem = ReadProblem{ReadProblem::Kind::CannotOpen, name.shown, reason, 0};
        return std::move(outcome);
    };
    int fd = -1;
    if (name.standardInput) {
        fd = STDIN_FILENO;
    } else {
        // A signal can cut open() short with EINTR, for instance while a FIFO waits for its
        // writer; it retries unless the interrupt flag is raised.
        for (;;) {
            fd = ::open(name.path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 || errno != EINTR)
                break;
            if (interrupted()) {
                outcome.interrupted = true;
                return outcome;
            }
        }
        if (fd < 0)
            return cannotOpen(systemReason(errno));
    }
    // Owning the descriptor for files makes every early return below close it.
    OpenLog log(fd, !name.standardInput);
    struct stat st
    {};
    // If fstat fails, the log is still handed back and the reads decide.
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return cannotOpen(QStringLiteral("it is a folder"));
        if (S_ISREG(st.st_mode))
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    outcome.log = std::move(log);
    return outcome;
}

StreamReadResult LogStreamReader::read(const OpenLog &log, const LogName &name, FrameStream &stream)
{
    StreamReadResult result;
    while (!stream.stopped()) {
        if (interrupted()) {
            result.interrupted = true;
            break;
        }
        // Buffers are taken in turn and allocated on first use, with FrameStream::kReadPadding
        // spare bytes past the kChunk that read() fills.
        std::unique_ptr<std::uint8_t[]> &buffer = m_buffers[m_next];
        if (!buffer)
            buffer =
                std::make_unique_for_overwrite<std::uint8_t[]>(kChunk + FrameStream::kReadPadding);
        const ssize_t n = ::read(log.fd(), buffer.get(), kChunk);
        if (n < 0) {
            // A signal interrupted read(): the loop checks the flag and the stream again first.
            if (errno == EINTR)
                continue;
            result.problem = ReadProblem{ReadProblem::Kind::ReadFailed, name.shown,
                                         systemReason(errno), result.bytes};
            break;
        }
        if (n == 0)
            break;
        result.bytes += n;
        m_next = (m_next + 1) % m_buffers.size();
        stream.feed(buffer.get(), buffer.get() + n);
    }
    // After a failure or an interrupt, a frame cut short is dropped rather than completed.
    if (result.problem || result.interrupted)
        stream.abandonLog();
    else
        stream.endOfLog();
    return result;
}

} // namespace torven
