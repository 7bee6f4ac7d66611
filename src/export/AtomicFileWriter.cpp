// SPDX-License-Identifier: GPL-3.0-or-later

#include "AtomicFileWriter.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torven {

namespace {

// Writes to a file descriptor through a buffer of its own, with every system call's error kept.
// Qt's file buffer loses errno when a flush writes only part of its data (a file-size limit cuts
// a write short), and then can only say "Unknown error".
class DescriptorDevice : public QIODevice
{
public:
    explicit DescriptorDevice(int fd) : m_fd(fd)
    {
        m_buffer.reserve(kBufferSize);
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    // Hands every buffered byte to the system; false, with the reason set, when it refused.
    bool drain()
    {
        if (!writeOut(m_buffer.constData(), m_buffer.size()))
            return false;
        m_buffer.clear();
        return true;
    }

    bool failed() const { return m_failed; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_failed)
            return -1;
        // The writers hand over their own buffers, hundreds of kilobytes at a time: such a piece
        // goes to the system as it is, after what is held, rather than copied first.
        if (size >= kDirectSize)
            return drain() && writeOut(data, size) ? size : -1;
        m_buffer.append(data, size);
        if (m_buffer.size() >= kBufferSize && !drain())
            return -1;
        return size;
    }

private:
    static constexpr qsizetype kBufferSize = 1 << 18;
    static constexpr qint64 kDirectSize = 1 << 16;

    bool writeOut(const char *data, qint64 size)
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::write(m_fd, data + done, static_cast<size_t>(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write that takes nothing without an error would loop for ever: it is a
                // failure too.
                fail(n < 0 ? errno : EIO);
                return false;
            }
            done += n;
        }
        return true;
    }

    void fail(int error)
    {
        m_failed = true;
        setErrorString(qt_error_string(error));
    }

    int m_fd;
    QByteArray m_buffer;
    bool m_failed = false;
};

// How the target is written.
struct Target
{
    enum class Kind
    {
        Replace,    // a regular file or none yet: through a temporary file and a rename
        Direct,     // a device, FIFO or socket: opened and written in place
        Descriptor, // one of this program's open descriptors: written through it
    };
    Kind kind = Kind::Replace;
    int descriptor = -1;
};

// The folder of `path` with its links resolved, and the name in it.
bool splitResolved(const QByteArray &path, QByteArray &folder, QByteArray &name)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray dir = slash < 0    ? QByteArray(".")
                           : slash == 0 ? QByteArray("/")
                                        : path.left(slash);
    name = path.mid(slash + 1);
    char resolved[PATH_MAX];
    if (::realpath(dir.constData(), resolved) == nullptr)
        return false;
    folder = resolved;
    return true;
}

// When the path's links lead to /proc/<this process>/fd/N (/dev/stdout, /dev/fd/N), the
// descriptor N; else -1.
int ownDescriptorBehind(const QString &path)
{
    const QByteArray procFd = "/proc/" + QByteArray::number(::getpid()) + "/fd";
    QByteArray at = QFile::encodeName(path);
    for (int hop = 0; hop < 40; ++hop) {
        QByteArray folder;
        QByteArray name;
        if (!splitResolved(at, folder, name))
            return -1;
        if (folder == procFd) {
            bool isNumber = false;
            const int fd = name.toInt(&isNumber);
            return isNumber ? fd : -1;
        }
        const QByteArray full = (folder == "/" ? QByteArray() : folder) + '/' + name;
        struct stat st;
        if (::lstat(full.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return -1;
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t n =
            ::readlink(full.constData(), link.data(), static_cast<size_t>(link.size()));
        if (n <= 0 || n >= link.size())
            return -1;
        link.truncate(n);
        at = link.startsWith('/') ? link : folder + '/' + link;
    }
    return -1;
}

Target targetOf(const QString &path)
{
    Target target;
    target.descriptor = ownDescriptorBehind(path);
    if (target.descriptor >= 0) {
        target.kind = Target::Kind::Descriptor;
        return target;
    }
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISDIR(st.st_mode))
        target.kind = Target::Kind::Direct;
    return target;
}

QString reasonOf(const QIODevice &device)
{
    const QString reason = device.errorString();
    return reason == QLatin1String("Unknown error") ? QString() : reason;
}

// Runs the content into the descriptor and hands every byte to the system; the reason of the
// first failure, or empty.
QString fill(int fd, const AtomicFileWriter::Content &content,
             const AtomicFileWriter::DeviceFilter &filter)
{
    DescriptorDevice file(fd);
    std::unique_ptr<QIODevice> between = filter ? filter(file) : nullptr;
    QIODevice &out = between ? *between : static_cast<QIODevice &>(file);
    const bool produced = content(out);
    // The device that refused knows why; the file's own error comes next.
    QString reason = produced ? QString() : reasonOf(out);
    between.reset();
    if (!file.failed() && !file.drain() && reason.isEmpty())
        reason = reasonOf(file);
    if (file.failed() && reason.isEmpty())
        reason = reasonOf(file);
    if (!produced || file.failed())
        return reason.isEmpty() ? QStringLiteral("the content could not be written") : reason;
    return {};
}

WriteOutcome writeDirectly(const QString &path, const Target &target,
                           const AtomicFileWriter::Content &content,
                           const AtomicFileWriter::DeviceFilter &filter)
{
    if (target.kind == Target::Kind::Descriptor) {
        const QString reason = fill(target.descriptor, content, filter);
        return {reason.isEmpty(), reason};
    }
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return {false, qt_error_string(errno)};
    const QString reason = fill(fd, content, filter);
    ::close(fd);
    return {reason.isEmpty(), reason};
}

} // namespace

WriteOutcome AtomicFileWriter::write(const QString &path, const Content &content) const
{
    const Target target = targetOf(path);
    if (target.kind != Target::Kind::Replace)
        return writeDirectly(path, target, content, m_filter);

    // Qt refuses a file it may not write in words of its own; the system's are
    // "Permission denied" or "Read-only file system".
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) != 0 &&
        errno != ENOENT)
        return {false, qt_error_string(errno)};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, file.errorString()};
    // The bytes go to the temporary file's descriptor, past Qt's buffer (see DescriptorDevice).
    QString reason = fill(file.handle(), content, m_filter);
    // commit() syncs too, but does not look at the outcome.
    if (reason.isEmpty() && ::fsync(file.handle()) != 0)
        reason = qt_error_string(errno);
    if (!reason.isEmpty()) {
        file.cancelWriting(); // the temporary file goes, the old file stays
        return {false, reason};
    }
    if (!file.commit())
        return {false, file.errorString()};
    // The rename lives in the folder, which commit() leaves unsynced.
    if (const QString folderReason = syncFolderOf(path); !folderReason.isEmpty())
        return {false, folderReason};
    return {true, {}};
}

QString syncFolderOf(const QString &path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    const QByteArray folder =
        QFile::encodeName(QFileInfo(real.isEmpty() ? path : real).absolutePath());
    int fd = -1;
    do {
        fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // A folder one may write in but not read (mode -wx) cannot be opened to sync it; the rename
    // stands all the same, as it did before folders were synced.
    if (fd < 0)
        return errno == EACCES || errno == EPERM ? QString() : qt_error_string(errno);
    // A file system that cannot sync a folder (EINVAL) keeps its entries by its own means.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    return synced ? QString() : qt_error_string(error);
}

void reportFileSizeLimitAsWriteError()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace torven
