// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/types.h>

namespace torven {

// The file that keeps every frame received live, as a KISS log the reader reads back.
//
// Only a regular file records: a new one, or an existing KISS log (empty, or starting with a
// FEND), which is continued, never replaced: a frame the file left open is closed first, so the
// frames already in it and the new ones read back as they were written. A folder, FIFO, device or
// socket is refused without waiting on it, and so is a file of another kind (a CSV, a report).
//
// Each append() goes to the system at once; sync() hands it to the disk, so a power cut costs at
// most what came since the last sync. When a write fails the file is cut back to its last whole
// frame and the recording stops; the frames received from then on live in memory only.
class Recording
{
public:
    Recording() = default;
    ~Recording();
    Recording(const Recording &) = delete;
    Recording &operator=(const Recording &) = delete;

    // Opens (or creates) the file for appending. False, with the reason, when it cannot.
    bool open(const QString &path, QString *reason);
    // Syncs what was written, then closes.
    void close();

    bool isOpen() const { return m_file.isOpen(); }
    bool hasFailed() const { return !m_failure.isEmpty(); }
    // Why the recording stopped; empty while it goes on.
    QString failure() const { return m_failure; }
    QString path() const { return m_path; }
    qint64 bytesWritten() const { return m_written; }

    // Appends whole frames (FEND ... FEND each). False when the write failed now or earlier.
    bool append(const QByteArray &frames);

    // Hands what was appended since the last sync to the disk (and, for a file this recording
    // made, its folder entry). A failed sync stops the recording, as a failed write does.
    bool sync();

    // What follow() found when it looked at the name.
    enum class NameChange
    {
        None,     // the name still leads to the file being written
        Removed,  // the file is gone; a new one of that name records from now on
        Replaced, // another file has the name now and records from now on
    };
    // Looks whether the name still leads to the file being written. When it was removed or
    // replaced, what was written so far is synced into the old file and the name is opened
    // afresh; a name that cannot be opened (now a folder, or not a KISS log) stops the recording.
    NameChange follow();

private:
    void closeFile();

    QFile m_file;
    QString m_path;
    QString m_failure;
    qint64 m_written = 0;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_unsynced = false; // bytes written since the last sync
    bool m_folderUnsynced =
        false; // this recording made the file; its folder entry is not synced yet
};

namespace recording {
// True when a FEND written after these bytes would not open a frame: the log ends inside a frame
// it never closed, or among bytes outside frames. One FEND then ends either, and the frames
// appended after it read back whole. Reads the device to its end.
bool needsClosingFend(QIODevice &log);
} // namespace recording

} // namespace torven
