// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "KissLogReader.h"

#include <optional>

#include <QStringList>

namespace torven {

struct LogSession;

// What a batch tells whoever shows it. Every hook has a do-nothing default.
class BatchObserver
{
public:
    virtual ~BatchObserver() = default;
    // Before a log is opened: the window shows its path and lets pending events run. False ends
    // the batch there, before that log is opened (the program is closing).
    virtual bool fileStarting(const QString &path)
    {
        Q_UNUSED(path);
        return true;
    }
    // While a log is read (busy pointer on), and after it, whether it read or not.
    virtual void busyChanged(bool busy) { Q_UNUSED(busy); }
    // After each chunk of a log: the bytes of the batch read so far, of `batchBytes` (the sizes
    // of the batch's logs when it began; 0 when none could be told), and whether the log had
    // more bytes than read so far when the batch began. False stops the reading after this
    // chunk: the frames read whole so far stay, and the log ends as one whose reading failed
    // there.
    virtual bool progress(const QString &path, qint64 batchRead, qint64 batchBytes, bool more)
    {
        Q_UNUSED(path);
        Q_UNUSED(batchRead);
        Q_UNUSED(batchBytes);
        Q_UNUSED(more);
        return true;
    }
    // After a log was read to its end (or up to a read failure): the window refreshes its view.
    virtual void fileFinished(const QString &path, const ReadResult &result)
    {
        Q_UNUSED(path);
        Q_UNUSED(result);
    }
};

struct BatchResult
{
    int filesRead = 0; // logs opened and read, the one that failed midway included
    qint64 frames = 0;
    qint64 beacons = 0;
    qint64 skippedBytes = 0;            // bytes outside frames in every log read
    std::optional<ReadProblem> problem; // the log that ended the batch early
    bool stopped = false;               // the observer ended it (between two logs or in one)

    bool ok() const { return !problem.has_value(); }
};

// Reads logs one after another into the session, in the order given: the reception time carries
// over from log to log and the records accumulate. CurrentLogPath names each log before it is
// opened. A log that cannot be opened, or fails while read, or is stopped while read, ends the
// batch there; the logs before it stay decoded. readChunk: bytes asked of a log at a time.
// framing: the log rules, or a live connection's for logs that put bytes between frames.
BatchResult loadBatch(LogSession &session, const QStringList &paths,
                      BatchObserver *observer = nullptr,
                      qint64 readChunk = KissLogReader::kDefaultChunk,
                      KissFraming framing = KissFraming::Log);

} // namespace torven
