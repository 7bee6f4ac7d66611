// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace torven::testing {

// A pipe for a program's standard output that the test reads, leaves full or closes, as the
// program's reader would (`| head -2`, `| sleep 60`).
class OutputPipe
{
public:
    OutputPipe()
    {
        if (::pipe2(m_fds, O_CLOEXEC) == 0)
            ::fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
    }
    ~OutputPipe()
    {
        closeReader();
        closeWriter();
    }
    OutputPipe(const OutputPipe &) = delete;
    OutputPipe &operator=(const OutputPipe &) = delete;

    bool isValid() const { return m_fds[0] >= 0; }
    // In the child, between fork and exec: standard output becomes the pipe.
    void becomeStandardOutput() const { ::dup2(m_fds[1], STDOUT_FILENO); }
    // Once the program started, so that only the program writes.
    void closeWriter() { closeFd(m_fds[1]); }
    void closeReader() { closeFd(m_fds[0]); }

    // Reads until `lines` line ends came or the patience ran out, serving the test's event loop.
    QByteArray readLines(int lines, int patienceMs)
    {
        QByteArray got;
        const QDeadlineTimer deadline(patienceMs);
        char buffer[4096];
        while (got.count('\n') < lines && !deadline.hasExpired()) {
            const ssize_t n = ::read(m_fds[0], buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
            else if (n == 0)
                break;
            else
                QTest::qWait(10);
        }
        return got;
    }
    // Whether the pipe is (about) full: a writer of more soon waits for a reader.
    bool isFull() const
    {
        int unread = 0;
        const int capacity = ::fcntl(m_fds[0], F_GETPIPE_SZ);
        // Short writes leave part of each page of the pipe unused.
        return ::ioctl(m_fds[0], FIONREAD, &unread) == 0 && capacity > 0 &&
               unread > capacity * 3 / 4;
    }

private:
    static void closeFd(int &fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    int m_fds[2] = {-1, -1};
};

} // namespace torven::testing
