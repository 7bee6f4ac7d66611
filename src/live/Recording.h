// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace torven {

// The file that keeps every frame received live, as a KISS log the reader reads back.
//
// An existing file is continued, never replaced: a frame the file left open is closed first, so
// the frames already in it and the new ones read back as they were written. Each append() goes to
// the system at once. When a write fails the file is cut back to its last whole frame and the
// recording stops; the frames received from then on live in memory only.
class Recording
{
public:
    Recording() = default;
    ~Recording();
    Recording(const Recording &) = delete;
    Recording &operator=(const Recording &) = delete;

    // Opens (or creates) the file for appending. False, with the reason, when it cannot.
    bool open(const QString &path, QString *reason);
    void close();

    bool isOpen() const { return m_file.isOpen(); }
    bool hasFailed() const { return !m_failure.isEmpty(); }
    // Why the recording stopped; empty while it goes on.
    QString failure() const { return m_failure; }
    QString path() const { return m_path; }
    qint64 bytesWritten() const { return m_written; }

    // Appends whole frames (FEND ... FEND each). False when the write failed now or earlier.
    bool append(const QByteArray &frames);

private:
    QFile m_file;
    QString m_path;
    QString m_failure;
    qint64 m_written = 0;
};

namespace recording {
// True when a FEND written after these bytes would not open a frame: the log ends inside a frame
// it never closed, or among bytes outside frames. One FEND then ends either, and the frames
// appended after it read back whole. Reads the device to its end.
bool needsClosingFend(QIODevice &log);
} // namespace recording

} // namespace torven
