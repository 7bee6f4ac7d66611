// SPDX-License-Identifier: GPL-3.0-or-later

#include "RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torven {

namespace {
// A folder gets its own reason; a device, a FIFO or any other kind that is not a regular file gets
// the general one.
QString notRegular(const struct stat &st)
{
    return S_ISDIR(st.st_mode) ? QStringLiteral("it is a folder")
                               : QStringLiteral("not a regular file");
}
} // namespace

QString openRegularFile(const QString &path, QFile &file, QIODevice::OpenMode extraMode)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    // A failed stat is no refusal: the open then runs and gives the system's reason.
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return notRegular(st);
    int fd = -1;
    do {
        // With O_NONBLOCK, a FIFO put under the name after the stat cannot block this open; an
        // open cut short by a signal is tried again.
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return qt_error_string(errno);
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        QString reason = statted ? notRegular(st) : qt_error_string(errno);
        ::close(fd);
        return reason;
    }
    if (!file.open(fd, QIODevice::ReadOnly | extraMode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return QString();
}

} // namespace torven
