// SPDX-License-Identifier: GPL-3.0-or-later

#include "BatchLoader.h"

#include "LogSession.h"

#include <vector>

#include <QFileInfo>

namespace torven {

// Every path is sized before any log is read, so progress reports against a fixed batch total; a
// path that is not a regular file counts 0 bytes. One reader reads every log, so its state carries
// from log to log. A CannotOpen problem ends the batch without counting that log; any other
// problem counts it and reaches fileFinished first.
BatchResult loadBatch(LogSession &session, const QStringList &paths, BatchObserver *observer,
                      qint64 readChunk, KissFraming framing)
{
    BatchObserver quiet;
    BatchObserver &obs = observer ? *observer : quiet;
    BatchResult batch;
    KissLogReader reader(session, framing);
    reader.setChunkSize(readChunk);
    // The count is taken once: a list changed from inside a hook does not change the batch.
    const QStringList &files = paths;
    qint64 batchBytes = 0;
    std::vector<qint64> sizes;
    sizes.reserve(static_cast<std::size_t>(files.size()));
    for (const QString &path : files) {
        const QFileInfo info(path);
        sizes.push_back(info.isFile() ? info.size() : 0);
        batchBytes += sizes.back();
    }
    qint64 readBefore = 0; // bytes of the logs read to their end
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &path = files[i];
        const qint64 size = sizes[static_cast<std::size_t>(i)];
        session.currentLogPath = path;
        if (!obs.fileStarting(path)) {
            batch.stopped = true;
            batch.problem =
                ReadProblem{ReadProblem::Kind::Stopped, path, QStringLiteral("stopped"), 0};
            break;
        }
        // Batch progress is the bytes of logs finished before plus this log's read so far; more
        // compares with the size taken at the start, so a 10000-byte log read 4096 reports true.
        reader.setChunkHook([&](qint64 read) {
            return obs.progress(path, readBefore + read, batchBytes, read < size);
        });
        obs.busyChanged(true);
        const ReadResult result = reader.readFile(path);
        obs.busyChanged(false);
        readBefore += result.bytes;
        if (result.problem && result.problem->kind == ReadProblem::Kind::Stopped)
            batch.stopped = true;
        batch.frames += result.frames;
        batch.beacons += result.beacons;
        batch.skippedBytes += result.skippedBytes;
        if (result.problem && result.problem->kind == ReadProblem::Kind::CannotOpen) {
            batch.problem = result.problem;
            break;
        }
        ++batch.filesRead;
        obs.fileFinished(path, result);
        if (result.problem) {
            batch.problem = result.problem;
            break;
        }
    }
    return batch;
}

} // namespace torven
