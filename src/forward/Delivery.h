// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Outbox.h"
#include "Station.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QLockFile>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace torven::forward {

// What a server's delivery looks like from outside, as ServerStatus with the moment it is tried
// again (while paused).
struct DeliveryServer
{
    QString url;
    QString lastAnswer;
    qint64 forwarded = 0;
    qint64 waiting = 0;
    qint64 rejected = 0;
    QDeadlineTimer resumeAt{QDeadlineTimer::Forever};
    bool paused = false;
};

// A frame received live, not yet taken by the delivery.
struct SubmittedFrame
{
    QByteArray frame; // after the KISS command byte
    qint64 arrivalMs = 0;
    int copies = 0; // one for each server it was counted for when submitted
};

// What the delivery thread and the thread that owns the Forwarder share, under `mutex`.
struct DeliveryShared
{
    QMutex mutex;
    QList<SubmittedFrame> submitted; // taken by the delivery
    qint64 unstored = 0;             // frames for a server submitted and not yet in the outbox
    QList<DeliveryServer> servers;
    bool delivering = false;
    bool idle = true; // of the delivery: nothing to store, to settle, waiting or in flight
};

// The work of a Forwarder, on a thread of its own: the outbox (its own SQLite connection, which
// belongs to the thread that opened it), its commits and the requests to the servers. Nothing here
// waits for the thread of the window, and the window never waits for a disk sync.
//
// Each server has requests under way: as many as Qt keeps connections to a host over HTTP/1.1,
// so that none waits in Qt's queue with its time-out running, or kMaxInFlight streams over HTTP/2.
// Waiting frames are read from the outbox ahead, a few hundred at a time, and answers are written
// back together, one transaction for all that came in within kSettleDelayMs. An answered frame is
// held back from sending until its answer is on disk, so it never goes to its server twice.
//
// A 2xx answer removes the frame from the outbox. Network errors, time-outs, 408, 429 and 5xx
// leave it waiting and pause that server: 1 s after the first failure, doubling up to 10 minutes,
// or as long as a 429's Retry-After asks; after a failure one request probes the server until one
// succeeds. Any other answer moves the frame to the rejected list with the server's reply.
//
// Only one program of the station delivers at a time (a lock beside the outbox); another one adds
// frames and watches the counts, and takes over when the first one ends. The one delivering looks
// into the outbox every 2 seconds for frames the others added.
class Delivery : public QObject
{
    Q_OBJECT

public:
    // Per server over HTTP/2 (streams of one connection).
    static constexpr int kMaxInFlight = 24;
    // Per host over HTTP/1.1: the connections Qt keeps to a host. A request beyond them would wait
    // in Qt's queue, its time-out counting.
    static constexpr int kMaxConnectionsPerHost = 6;
    static constexpr int kReadAhead = 256; // waiting frames read from the outbox at a time
    // Frames received and answers that came in within this time go to disk in one transaction
    // each, so a disk that syncs every commit keeps up (an answer not yet on disk when the program
    // is killed sends its frame again at the next start).
    static constexpr int kStoreDelayMs = 20;
    static constexpr int kSettleDelayMs = 20;
    static constexpr int kMaxSettleBatch = 1000;
    static constexpr int kMaxBackoffSeconds = 600;
    static constexpr int kDefaultRequestTimeoutMs = 30000;
    static constexpr qsizetype kMaxReplyBytes = 4000;
    static int backoffSeconds(int failuresInARow);

    // `notify` is called (on this thread) when the shared state changed; `failed` when the outbox
    // could not store or settle frames.
    Delivery(DeliveryShared &shared, std::function<void()> notify,
             std::function<void(const QString &)> failed);
    ~Delivery() override;

    void setOutboxPath(const QString &path);
    void setStation(const Station &station);
    void setRequestTimeout(int ms) { m_timeoutMs = ms; }
    // Takes the frames submitted meanwhile; they are stored within kStoreDelayMs.
    void takeSubmitted();
    // Stores what was taken now; false when the outbox could not take it.
    bool flush();
    void start();
    // Ends delivering at once: frames in flight stay waiting for the next start.
    void stop();
    // Starts no more requests, waits up to graceMs for the answers in flight and commits them,
    // then stops; `done` is called then.
    void finish(int graceMs, std::function<void()> done);
    bool retryRejected(const QString &server, const QList<qint64> &ids);
    bool dropRejected(const QString &server, const QList<qint64> &ids);
    void refreshCounts();

private:
    struct Server
    {
        DeliveryServer status;
        QString origin; // scheme, host and port: what Qt's connections are kept for
        bool http2 = false;
        int failures = 0;
        qint64 cursor = 0;        // the highest id read from the outbox since the last rewind
        QList<OutboxFrame> ahead; // read, not yet sent, oldest first
        QSet<qint64> inFlight;
        QSet<qint64> answered; // answered, the answer not yet on disk: never sent again meanwhile
        QTimer *resume = nullptr;
    };

    bool openOutbox();
    void pump();
    int room(const Server &server) const;
    void send(Server &server, const OutboxFrame &frame);
    void onFinished(QNetworkReply *reply, const QString &url, qint64 id);
    void pause(Server &server, int seconds);
    // Frames after `id` are read from the outbox again (those in flight or answered excepted).
    static void rewind(Server &server, qint64 id);
    void settleLater(Server &server, const Settlement &settlement);
    void settleNow();
    void tryToDeliver();
    void endFinish();
    bool delivering() const { return m_lock && m_lock->isLocked(); }
    Server *server(const QString &url);
    void publish(qint64 stored = 0);
    void fail(const QString &reason);

    DeliveryShared &m_shared;
    std::function<void()> m_notify;
    std::function<void(const QString &)> m_failed;
    Outbox m_outbox;
    QString m_outboxPath;
    Station m_station;
    QNetworkAccessManager *m_network = nullptr;
    std::vector<std::unique_ptr<Server>> m_servers;
    QList<SubmittedFrame> m_taken;
    QList<OutboxItem> m_toStore;
    QList<Settlement> m_toSettle;
    QHash<qint64, QString> m_settleServer;
    QHash<QNetworkReply *, QString> m_sslProblems;
    std::unique_ptr<QLockFile> m_lock;
    QTimer *m_storeTimer = nullptr;
    QTimer *m_settleTimer = nullptr;
    QTimer *m_lockTimer = nullptr;
    QTimer *m_graceTimer = nullptr;
    std::function<void()> m_finished;
    int m_timeoutMs = kDefaultRequestTimeoutMs;
    bool m_started = false;
    bool m_closing = false;
};

} // namespace torven::forward
