// SPDX-License-Identifier: GPL-3.0-or-later

#include "StandardOutput.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torven::cli {

namespace {
constexpr int kPollMs = 100;
} // namespace

StandardOutput::StandardOutput(int fd, const volatile std::sig_atomic_t *interrupted)
    : m_fd(fd), m_interrupted(interrupted)
{}

bool StandardOutput::openForWriting()
{
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        setErrorString(qt_error_string(flags < 0 ? errno : EBADF));
        return false;
    }
    struct stat st
    {};
    if (::fstat(m_fd, &st) == 0) {
        m_pipe = S_ISFIFO(st.st_mode);
        m_mayWait = m_pipe || S_ISSOCK(st.st_mode) || ::isatty(m_fd) == 1;
    }
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool StandardOutput::waitUntilWritable()
{
    for (;;) {
        if (interrupted())
            return false;
        pollfd watch{m_fd, POLLOUT, 0};
        // A closed reader shows as POLLERR; the write that follows tells why.
        if (::poll(&watch, 1, kPollMs) > 0)
            return true;
    }
}

qint64 StandardOutput::pipeRoom() const
{
    if (!m_pipe)
        return 0;
    // The pipe holds its bytes in pages, the first and last of them maybe in part: the pages
    // that hold none are room for sure.
    const int capacity = ::fcntl(m_fd, F_GETPIPE_SZ);
    int unread = 0;
    if (capacity <= 0 || ::ioctl(m_fd, FIONREAD, &unread) != 0 || unread < 0)
        return 0;
    static const qint64 page = ::sysconf(_SC_PAGESIZE);
    const qint64 held = (unread + page - 1) / page + 1;
    return std::max<qint64>(capacity / page - held, 0) * page;
}

qint64 StandardOutput::writeData(const char *data, qint64 size)
{
    qint64 done = 0;
    bool wait = m_mayWait;
    while (done < size) {
        if (interrupted() || (wait && !waitUntilWritable())) {
            setErrorString(qt_error_string(EINTR));
            return -1;
        }
        // After POLLOUT a pipe takes PIPE_BUF bytes without waiting, and as much as it has room
        // for; more might wait for the reader with a signal already missed.
        const qint64 chunk =
            wait ? std::min<qint64>(size - done, std::max<qint64>(PIPE_BUF, pipeRoom()))
                 : size - done;
        const ssize_t n = ::write(m_fd, data + done, static_cast<std::size_t>(chunk));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) { // a descriptor set not to wait
                wait = true;
                continue;
            }
            setErrorString(qt_error_string(errno));
            return -1;
        }
        done += n;
    }
    return done;
}

} // namespace torven::cli
