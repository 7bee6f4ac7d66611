// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>
#include <memory>

#include <QString>

class QIODevice;

namespace torven {

struct WriteOutcome
{
    bool ok = false;
    QString reason; // why the file could not be written, in the system's words; empty on success
};

// Writes a file whole or not at all. The content goes into a temporary file beside the target;
// every byte is written, flushed and synced, each step's error checked, before the temporary file
// is renamed over the target; the folder is synced after the rename, so that a power cut leaves
// the old file or the new one, never none. Any failure (a full disk, a file-size limit, a refused
// write) removes the temporary file and leaves the old file byte for byte as it was; the reason is
// the system's own ("No space left on device", "File too large").
//
// A target that exists and is not a regular file (a terminal, /dev/null, a FIFO, a socket) is
// written to directly, never renamed over; so is an open descriptor named through /dev/stdout,
// /dev/fd/N or /proc/self/fd/N, which is written as it stands (a log opened for appending is
// appended to).
class AtomicFileWriter
{
public:
    // Puts the file's content into the device; false when a write was refused.
    using Content = std::function<bool(QIODevice &out)>;
    // Places a device of its own between the content and the temporary file, opened for writing
    // and passing what it accepts on to `file`; a test uses it to make a write fail midway.
    using DeviceFilter = std::function<std::unique_ptr<QIODevice>(QIODevice &file)>;

    AtomicFileWriter() = default;
    explicit AtomicFileWriter(DeviceFilter filter) : m_filter(std::move(filter)) {}

    WriteOutcome write(const QString &path, const Content &content) const;

private:
    DeviceFilter m_filter;
};

// Hands the entry of `path` in its folder (a file made or renamed there) to the disk; links to the
// file are followed to the folder that holds it. Empty, also for a folder that may not be read,
// or the system's reason.
QString syncFolderOf(const QString &path);

// By default a file-size limit (ulimit -f) ends the process with SIGXFSZ in the middle of a
// write: the window would go with every beacon it holds, and no one would say why. Programs that
// write call this once at start-up, so such a write fails with "File too large" and is reported
// like any other failed write.
void reportFileSizeLimitAsWriteError();

} // namespace torven
