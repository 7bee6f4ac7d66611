// SPDX-License-Identifier: GPL-3.0-or-later

#include "Session.h"

#include "live/LiveReception.h"

#include <QScopeGuard>
#include <QTimer>

namespace torven {

Session::Session(QObject *parent)
    : QObject(parent), m_reception(std::make_unique<LiveReception>(m_data))
{
    m_liveRefresh = new QTimer(this);
    // Single shot, and liveChanged() starts it only when idle: frames at 0, 30 and 80 ms give one
    // recordsAppended at 100 ms, never more than one per interval.
    m_liveRefresh->setSingleShot(true);
    m_liveRefresh->setInterval(kLiveRefreshMs);
    connect(m_liveRefresh, &QTimer::timeout, this, &Session::recordsAppended);
    connect(m_reception.get(), &LiveReception::framesArrived, this, &Session::liveChanged);
    // A flood of bytes outside frames completes no frame, and whoever shows the counts still
    // hears of it.
    connect(m_reception.get(), &LiveReception::bytesSkipped, this, &Session::liveChanged);
}

Session::~Session()
{
    // The window's commands may outlive the session by a moment while it closes: they hear
    // nothing of the reception ending.
    m_reception->disconnect();
}

void Session::startOver()
{
    // A pending live refresh is dropped so no stale recordsAppended arrives after recordsReplaced.
    m_liveRefresh->stop();
    m_data.startOver();
    emit recordsReplaced();
}

BatchResult Session::readBatch(const QStringList &paths, KissFraming framing, qint64 readChunk)
{
    // A readBatch() from a slot while a batch runs returns an empty result instead of starting
    // over underneath it.
    if (m_reading)
        return {};
    m_reading = true;
    m_stopRequested = false;
    // The guard clears both flags on every way out, so the next batch starts unblocked.
    auto done = qScopeGuard([this] {
        m_reading = false;
        m_stopRequested = false;
    });
    startOver();
    // Invalid, so the first piece with more to come emits recordsAppended at once.
    m_sinceAppended.invalidate();
    BatchResult batch = loadBatch(m_data, paths, this, readChunk, framing);
    emit batchFinished(batch);
    return batch;
}

std::vector<RawFrameList::LostFrames> Session::checkLogsOnDisk()
{
    std::vector<RawFrameList::LostFrames> lost = m_data.rawFrames.checkLogs();
    if (lost.empty())
        return lost;
    const RawFrameList &frames = m_data.rawFrames;
    const int marked =
        m_data.records.markLost([&frames](std::uint64_t offset, std::uint64_t length) {
            return frames.isIntact(offset, length);
        });
    if (marked > 0)
        emit recordsLost();
    return lost;
}

void Session::stopReading()
{
    if (m_reading)
        m_stopRequested = true;
}

bool Session::fileStarting(const QString &path)
{
    emit logStarting(path);
    // Checked after the signal, so a stopReading() from a logStarting slot takes effect before the
    // log is opened.
    return !m_stopRequested;
}

void Session::busyChanged(bool busy)
{
    emit readingLog(busy);
}

bool Session::progress(const QString &path, qint64 batchRead, qint64 batchBytes, bool more)
{
    if (m_stopRequested)
        return false;
    // A log read in one piece is told of by logRead at once.
    if (more && (!m_sinceAppended.isValid() || m_sinceAppended.hasExpired(kBatchRefreshMs))) {
        m_sinceAppended.start();
        emit recordsAppended();
    }
    emit batchProgress(path, batchRead, batchBytes);
    // Checked again, because slots of batchProgress may call stopReading().
    return !m_stopRequested;
}

void Session::fileFinished(const QString &path, const ReadResult &)
{
    emit logRead(path);
}

void Session::beginLive(const QString &recordingPath)
{
    startOver();
    m_data.currentLogPath = recordingPath;
}

void Session::endLive()
{
    m_reception->stop();
    m_liveRefresh->stop();
    // Told at once, since the stopped timer would otherwise drop what came in the last interval.
    emit recordsAppended();
}

void Session::liveChanged()
{
    if (!m_liveRefresh->isActive())
        m_liveRefresh->start();
}

} // namespace torven
