// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "intake/BatchLoader.h"
#include "intake/LogSession.h"

#include <memory>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

namespace torven {

class LiveReception;

// The window's decoded beacons and frames, and the only code that changes them: it reads batches
// of logs into them and takes in live reception. Views and commands read them and hear of changes
// through the signals; none of them resets or appends.
//
// Each batch and each connection starts over: the records and frames of the one before are
// forgotten and their memory given back, so opening the same logs again costs no more than the
// first time.
class Session : public QObject, private BatchObserver
{
    Q_OBJECT

public:
    // New live records are told at most this often.
    static constexpr int kLiveRefreshMs = 100;
    // While a batch is read, the records so far are told after its first piece and then at
    // most this often, so the first beacon shows at once and the count grows as it is read.
    static constexpr int kBatchRefreshMs = 150;

    explicit Session(QObject *parent = nullptr);
    ~Session() override;

    const LogSession &data() const { return m_data; }
    const RecordStore &records() const { return m_data.records; }
    const RawFrameList &frames() const { return m_data.rawFrames; }
    // The log read last, or being read; the recording while live. Empty before either.
    const QString &currentLogPath() const { return m_data.currentLogPath; }

    // Replaces the records with those of these logs, read one after another in this order
    // (recordsReplaced first). While it runs the signals below tell how far it got; the window's
    // events may run from their slots, and stopReading() from there ends the batch after the
    // piece being read. readChunk: bytes asked of a log at a time.
    BatchResult readBatch(const QStringList &paths, KissFraming framing = KissFraming::Log,
                          qint64 readChunk = KissLogReader::kDefaultChunk);
    bool isReading() const { return m_reading; }
    // Looks at the mapped logs again: those changed on disk since, with the frames that can no
    // longer be read (each log is told once). The records whose bytes went with them are marked
    // lost in the store, and recordsLost() tells of them.
    std::vector<RawFrameList::LostFrames> checkLogsOnDisk();
    bool stopRequested() const { return m_stopRequested; }
    void stopReading();

    // Live reception: frames it receives go into the session.
    LiveReception &reception() { return *m_reception; }
    const LiveReception &reception() const { return *m_reception; }
    // Replaces the records with those received from now on, recorded to `recordingPath`.
    void beginLive(const QString &recordingPath);
    // Stops the reception and tells at once of what came since the last recordsAppended.
    void endLive();

signals:
    // The records and frames were forgotten, before a batch or a connection: views start over.
    void recordsReplaced();
    // Live: new frames (and with them records), or bytes skipped outside frames, since the last
    // time; at most every kLiveRefreshMs. While a log of a batch is read: after its first piece
    // with more to come, then at most every kBatchRefreshMs (before that piece's
    // batchProgress); logRead follows at the end of each log as before.
    void recordsAppended();
    // Before a log of the batch is opened.
    void logStarting(const QString &path);
    // While a log is read (the reading holds the thread), and after it.
    void readingLog(bool busy);
    // After each piece of a log: the batch's bytes read so far, of `batchBytes` (0: unknown).
    void batchProgress(const QString &path, qint64 batchRead, qint64 batchBytes);
    // Records were marked lost (their log changed on disk): views read them again.
    void recordsLost();
    // A log was read to its end, or as far as it could be: its records are in.
    void logRead(const QString &path);
    void batchFinished(const torven::BatchResult &batch);

private:
    bool fileStarting(const QString &path) override;
    void busyChanged(bool busy) override;
    bool progress(const QString &path, qint64 batchRead, qint64 batchBytes, bool more) override;
    void fileFinished(const QString &path, const ReadResult &result) override;
    void startOver();
    void liveChanged();

    LogSession m_data;
    std::unique_ptr<LiveReception> m_reception;
    QTimer *m_liveRefresh = nullptr;
    bool m_reading = false;
    bool m_stopRequested = false;
    // Since the records read so far were last told; invalid before the batch's first piece.
    QElapsedTimer m_sinceAppended;
};

} // namespace torven
