// SPDX-License-Identifier: GPL-3.0-or-later

#include "BatchLoader.h"

#include "LogSession.h"

namespace torven {

BatchResult loadBatch(LogSession &session, const QStringList &paths, BatchObserver *observer)
{
    BatchObserver quiet;
    BatchObserver &obs = observer ? *observer : quiet;
    BatchResult batch;
    KissLogReader reader(session);
    // The count is taken once: a list changed from inside a hook does not change the batch.
    const QStringList files = paths;
    for (const QString &path : files) {
        session.currentLogPath = path;
        if (!obs.fileStarting(path)) {
            batch.stopped = true;
            break;
        }
        obs.busyChanged(true);
        const ReadResult result = reader.readFile(path);
        obs.busyChanged(false);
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
