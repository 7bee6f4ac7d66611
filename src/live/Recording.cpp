// SPDX-License-Identifier: GPL-3.0-or-later

#include "Recording.h"

#include "export/AtomicFileWriter.h"
#include "intake/KissFramer.h"

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torven {

namespace recording {

bool needsClosingFend(QIODevice &log)
{
    constexpr qint64 kChunk = 1 << 20;
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk + KissFramer::kReadPadding);
    KissFramer framer;
    auto ignore = [](std::span<const std::uint8_t>) {};
    std::uint8_t last = kFend;
    for (;;) {
        const qint64 n = log.read(reinterpret_cast<char *>(buffer.get()), kChunk);
        if (n <= 0)
            break;
        framer.feed(buffer.get(), buffer.get() + n, ignore);
        last = buffer[static_cast<std::size_t>(n - 1)];
    }
    // At the end a reader stands where a frame may start only after a FEND that closed a frame
    // or ended skipped bytes; inside a frame, finish() hands over what it holds.
    bool open = false;
    framer.finish([&open](std::span<const std::uint8_t>) { open = true; });
    return open || last != kFend;
}

} // namespace recording

namespace {
// How many leading bytes of `frames` (FEND ... FEND each, FEND never inside) make whole frames:
// up to the last FEND of an even count.
qint64 wholeFramesIn(QByteArrayView frames)
{
    qint64 whole = 0;
    bool inside = false;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (static_cast<std::uint8_t>(frames[i]) != kFend)
            continue;
        inside = !inside;
        if (!inside)
            whole = i + 1;
    }
    return whole;
}

QString notRegular(const struct stat &st)
{
    return S_ISDIR(st.st_mode) ? QStringLiteral("it is a folder")
                               : QStringLiteral("not a regular file");
}
} // namespace

Recording::~Recording()
{
    close();
}

bool Recording::open(const QString &path, QString *reason)
{
    close();
    m_path = path;
    m_failure.clear();
    m_written = 0;
    auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    const QByteArray name = QFile::encodeName(path);
    // A FIFO without a reader would hold the open for good and a device never ends: the name is
    // looked at first, and what was opened again, since the name may change hands in between.
    struct stat st;
    const bool existed = ::stat(name.constData(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode))
        return refuse(notRegular(st));
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return refuse(qt_error_string(errno));
    auto refuseOpen = [&](const QString &why) {
        ::close(fd);
        return refuse(why);
    };
    if (::fstat(fd, &st) != 0)
        return refuseOpen(qt_error_string(errno));
    if (!S_ISREG(st.st_mode))
        return refuseOpen(notRegular(st));
    bool closeFirst = false;
    if (st.st_size > 0) {
        // Frames appended to a CSV or a report would spoil it, and the log would not read back.
        char first = 0;
        const ssize_t n = ::pread(fd, &first, 1, 0);
        if (n < 0)
            return refuseOpen(qt_error_string(errno));
        if (n != 1 || static_cast<std::uint8_t>(first) != kFend)
            return refuseOpen(QStringLiteral("it is not a KISS log"));
        QFile existing;
        if (!existing.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return refuseOpen(existing.errorString());
        closeFirst = recording::needsClosingFend(existing);
    }
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                     QFileDevice::AutoCloseHandle))
        return refuseOpen(m_file.errorString());
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_unsynced = false;
    m_folderUnsynced = !existed;
    if (closeFirst && !append(QByteArray(1, static_cast<char>(kFend)))) {
        if (reason)
            *reason = m_failure;
        close();
        return false;
    }
    return true;
}

void Recording::close()
{
    if (!m_file.isOpen())
        return;
    sync();
    closeFile();
}

void Recording::closeFile()
{
    if (m_file.isOpen())
        m_file.close();
}

bool Recording::append(const QByteArray &frames)
{
    if (hasFailed())
        return false;
    if (!m_file.isOpen() || frames.isEmpty())
        return m_file.isOpen();
    qint64 done = 0;
    while (done < frames.size()) {
        // A short write says nothing of why; the next write of the rest fails with the reason.
        const qint64 n = m_file.write(frames.constData() + done, frames.size() - done);
        if (n <= 0) {
            m_failure = m_file.errorString();
            // A frame cut short at the end of the file would read back as a frame of its own:
            // the file keeps the whole frames that went in, and nothing after them.
            const qint64 whole = wholeFramesIn(frames.first(done));
            if (whole < done)
                m_file.resize(m_file.size() - (done - whole));
            m_written += whole;
            // What the file keeps reaches the disk all the same.
            ::fdatasync(m_file.handle());
            closeFile();
            return false;
        }
        done += n;
        m_unsynced = true;
    }
    m_written += done;
    return true;
}

bool Recording::sync()
{
    if (!m_file.isOpen())
        return !hasFailed();
    if (m_unsynced) {
        if (::fdatasync(m_file.handle()) != 0) {
            // The system may have dropped what it could not write: the file holds less than
            // was handed to it, so the recording cannot go on as if nothing happened.
            m_failure = qt_error_string(errno);
            closeFile();
            return false;
        }
        m_unsynced = false;
    }
    if (m_folderUnsynced) {
        // A new file whose folder entry never reached the disk is lost whole in a power cut.
        const QString reason = syncFolderOf(m_path);
        if (!reason.isEmpty()) {
            m_failure = reason;
            closeFile();
            return false;
        }
        m_folderUnsynced = false;
    }
    return true;
}

Recording::NameChange Recording::follow()
{
    if (!m_file.isOpen())
        return NameChange::None;
    struct stat st;
    NameChange change = NameChange::None;
    if (::stat(QFile::encodeName(m_path).constData(), &st) == 0) {
        if (st.st_dev == m_device && st.st_ino == m_inode)
            return NameChange::None;
        change = NameChange::Replaced;
    } else if (errno == ENOENT || errno == ENOTDIR) {
        change = NameChange::Removed;
    } else {
        return NameChange::None; // nothing to tell by (a folder without search rights): go on
    }
    const QString path = m_path;
    const qint64 written = m_written;
    close();
    QString reason;
    if (!open(path, &reason))
        m_failure = reason;
    m_written += written;
    return change;
}

} // namespace torven
