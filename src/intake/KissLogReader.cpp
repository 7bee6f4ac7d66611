// SPDX-License-Identifier: GPL-3.0-or-later

#include "KissLogReader.h"

#include "FrameIntake.h"
#include "LogSession.h"

#include <algorithm>
#include <memory>

#include <cerrno>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torven {

namespace {
constexpr qint64 kChunk = 1 << 20;
}

inline void KissLogReader::processFrame(std::span<const std::uint8_t> frame)
{
    ++m_result.frames;
    if (intakeFrame(m_session, frame))
        ++m_result.beacons;
}

ReadResult KissLogReader::readDevice(QIODevice &device, const QString &path)
{
    m_result = {};
    const std::uint64_t skippedBefore = m_framer.skippedBytes();
    const qint64 size = device.isSequential() ? 0 : device.size();
    if (size > 0) {
        // Frames never take more bytes than the log and a beacon no less than 61 of it; most
        // frames take 16 or more. Room reserved but never used is never touched, so it costs
        // address space only.
        m_session.rawFrames.reserve(static_cast<std::uint64_t>(size), static_cast<std::uint64_t>(size / 16 + 1));
        m_session.records.reserveMore(size / 61 + 1);
    }
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk + KissFramer::kReadPadding);
    auto onFrame = [this](std::span<const std::uint8_t> frame) { processFrame(frame); };
    for (;;) {
        const qint64 n = device.read(reinterpret_cast<char *>(buffer.get()), kChunk);
        if (n < 0) {
            m_result.problem = ReadProblem{ReadProblem::Kind::ReadFailed, path,
                                           device.errorString(), m_result.bytes};
            break;
        }
        if (n == 0)
            break;
        m_result.bytes += n;
        m_framer.feed(buffer.get(), buffer.get() + n, onFrame);
    }
    // After a read failure the frames read whole before it count; one it cut short does not.
    if (m_result.problem)
        m_framer.abandon();
    else
        m_framer.finish(onFrame);
    m_result.skippedBytes = static_cast<qint64>(m_framer.skippedBytes() - skippedBefore);
    return m_result;
}

ReadResult KissLogReader::readFile(const QString &path)
{
    const auto cannotOpen = [&](const QString &reason) {
        ReadResult result;
        result.problem = ReadProblem{ReadProblem::Kind::CannotOpen, path, reason, 0};
        return result;
    };
    const auto notRegular = [](const struct stat &st) {
        return S_ISDIR(st.st_mode) ? QStringLiteral("it is a folder")
                                   : QStringLiteral("not a regular file");
    };
    // Only regular files are logs: a device (/dev/zero) never ends and a FIFO without a writer
    // blocks in open. Checked before the open, and again on what was opened, which cannot block:
    // the name may have changed hands in between.
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return cannotOpen(notRegular(st));
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return cannotOpen(qt_error_string(errno));
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        const QString reason = statted ? notRegular(st) : qt_error_string(errno);
        ::close(fd);
        return cannotOpen(reason);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return cannotOpen(file.errorString());
    }
    return readDevice(file, path);
}

ReadResult KissLogReader::readBytes(QByteArrayView bytes)
{
    m_result = {};
    const std::uint64_t skippedBefore = m_framer.skippedBytes();
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk + KissFramer::kReadPadding);
    auto onFrame = [this](std::span<const std::uint8_t> frame) { processFrame(frame); };
    for (qsizetype at = 0; at < bytes.size(); at += kChunk) {
        const qsizetype n = std::min<qsizetype>(kChunk, bytes.size() - at);
        std::copy_n(bytes.data() + at, n, reinterpret_cast<char *>(buffer.get()));
        m_framer.feed(buffer.get(), buffer.get() + n, onFrame);
        m_result.bytes += n;
    }
    m_framer.finish(onFrame);
    m_result.skippedBytes = static_cast<qint64>(m_framer.skippedBytes() - skippedBefore);
    return m_result;
}

} // namespace torven
