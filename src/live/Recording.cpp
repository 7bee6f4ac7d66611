// SPDX-License-Identifier: GPL-3.0-or-later

#include "Recording.h"

#include "intake/KissFramer.h"

#include <memory>

#include <QFileInfo>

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
    const QFileInfo info(path);
    if (info.isDir()) {
        if (reason)
            *reason = QStringLiteral("it is a folder");
        return false;
    }
    bool closeFirst = false;
    if (info.isFile() && info.size() > 0) {
        QFile existing(path);
        if (!existing.open(QIODevice::ReadOnly)) {
            if (reason)
                *reason = existing.errorString();
            return false;
        }
        closeFirst = recording::needsClosingFend(existing);
    }
    m_file.setFileName(path);
    // A device or a pipe takes the frames as they come; only a file has an end to append to.
    const QIODevice::OpenMode mode = !info.exists() || info.isFile() ? QIODevice::Append : QIODevice::NotOpen;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | mode)) {
        if (reason)
            *reason = m_file.errorString();
        return false;
    }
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
            m_file.close();
            return false;
        }
        done += n;
    }
    m_written += done;
    return true;
}

} // namespace torven
