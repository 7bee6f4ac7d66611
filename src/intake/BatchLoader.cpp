// SPDX-License-Identifier: GPL-3.0-or-later

#include "BatchLoader.h"

#include "LogSession.h"

#include <QFileInfo>

namespace torven {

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
    for (const QString &path : files) {
        const QFileInfo info(path);
        if (info.isFile())
            batchBytes += info.size();
    }
    qint64 readBefore = 0; // bytes of the logs read to their end
    for (const QString &path : files) {
        session.currentLogPath = path;
        if (!obs.fileStarting(path)) {
            batch.stopped = true;
            batch.problem =
                ReadProblem{ReadProblem::Kind::Stopped, path, QStringLiteral("stopped"), 0};
            break;
        }
        reader.setChunkHook(
            [&](qint64 read) { return obs.progress(path, readBefore + read, batchBytes); });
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
