// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <csignal>

#include <QIODevice>

namespace torven::cli {

// Standard output (or another descriptor) that Ctrl-C and TERM can always get out of.
//
// A write to a pipe whose reader does not read (`| sleep 60`, a paused pager) waits, and a file
// device retries a write the signal interrupted: the program would wait for the reader whatever
// the user asked. Here a write that would wait waits in poll(), looking at the interrupt flag
// every 100 ms, and hands the pipe at most what it takes without waiting (the empty pages of a
// pipe, else PIPE_BUF bytes); once the flag is up a write fails with "Interrupted". Regular files
// and /dev/null never wait and are written whole.
class StandardOutput : public QIODevice
{
public:
    StandardOutput(int fd, const volatile std::sig_atomic_t *interrupted);

    // Opens for writing, unbuffered. False when the descriptor is not open for writing.
    bool openForWriting();
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool interrupted() const { return m_interrupted != nullptr && *m_interrupted != 0; }
    // Until the descriptor takes bytes without waiting, or the flag is up (false then).
    bool waitUntilWritable();
    // Bytes a pipe takes now without waiting, as far as can be told (0 for anything else).
    qint64 pipeRoom() const;

    int m_fd;
    const volatile std::sig_atomic_t *m_interrupted;
    bool m_mayWait = false; // a pipe, socket or terminal
    bool m_pipe = false;
};

} // namespace torven::cli
