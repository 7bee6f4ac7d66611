// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Outbox.h"
#include "Station.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QNetworkReply;
class QTimer;

namespace torven::forward {

// Delivers the outbox's frames to their servers, each frame by its own request, and takes in the
// frames received live.
//
// Each server has several requests under way (Qt keeps six kept-alive connections to a host, and
// three more wait behind each so a connection never idles). Waiting frames are read from the
// outbox ahead, a few hundred at a time, and answers are written back together, one transaction
// for all that came in within kSettleDelayMs. An answered frame is held back from
// sending until its answer is on disk, so it never goes to its server twice.
//
// A 2xx answer removes the frame from the outbox. Network errors, time-outs, 408, 429 and 5xx
// leave it waiting and pause that server: 1 s after the first failure, doubling up to 10 minutes,
// or as long as a 429's Retry-After asks; after a failure one request probes the server until one
// succeeds. Any other answer moves the frame to the rejected list with the server's reply.
//
// Only one program of the station delivers at a time (a lock beside the outbox); another one adds
// frames and watches the counts, and takes over when the first one ends. The one delivering looks
// into the outbox every 2 seconds for frames the others added.
class Forwarder : public QObject
{
    Q_OBJECT

public:
    // Per server: four for each HTTP/1.1 connection Qt keeps to a host, or as many HTTP/2 streams.
    static constexpr int kMaxInFlight = 24;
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
    // The pause after this many failures in a row (1 or more).
    static int backoffSeconds(int failuresInARow);

    struct ServerStatus
    {
        QString url;
        QString lastAnswer; // "201 Created", "Connection refused", ... empty before the first
        qint64 forwarded = 0;
        qint64 waiting = 0;
        qint64 rejected = 0;
        int retryInSeconds = 0; // while paused
    };

    explicit Forwarder(Outbox &outbox, QObject *parent = nullptr);
    ~Forwarder() override;

    // The station that signs the requests and the servers (its enabled ones) they go to. Frames
    // submitted while forwarding is off are not kept.
    void setStation(const Station &station);
    const Station &station() const { return m_station; }
    void setRequestTimeout(int ms) { m_timeoutMs = ms; }

    // A KISS frame (command byte first) received live at arrivalMs: stored for each server, in
    // the outbox with the others received within kStoreDelayMs, then delivered.
    void submit(std::span<const std::uint8_t> kissFrame, qint64 arrivalMs);
    // Stores what submit() holds now; false when the outbox could not take it.
    bool flush();
    // Starts delivering (and taking in counts from the outbox).
    void start();
    // Ends delivering: frames in flight stay waiting for the next start.
    void stop();

    bool delivering() const { return m_lock && m_lock->isLocked(); }
    qint64 forwarded() const;
    qint64 waiting() const;
    qint64 rejected() const;
    // Nothing waits for the servers and nothing is in flight.
    bool idle() const;
    QList<ServerStatus> servers() const;
    // "forwarded 1,204, waiting 3" and ", rejected 2" when any were.
    QString statusText() const;

    // Rejected frames of a server back to waiting, or dropped; all of them when ids is empty.
    bool retryRejected(const QString &server, const QList<qint64> &ids = {});
    bool dropRejected(const QString &server, const QList<qint64> &ids = {});
    // Reads the counts from the outbox again (another program may have changed them).
    void refreshCounts();

signals:
    // Counts or a server's state changed.
    void changed();
    // The outbox could not store or settle frames.
    void outboxFailed(const QString &reason);

private:
    struct Server
    {
        ServerStatus status;
        int failures = 0;
        qint64 cursor = 0;        // the highest id read from the outbox since the last rewind
        QList<OutboxFrame> ahead; // read, not yet sent, oldest first
        QSet<qint64> inFlight;
        QSet<qint64> answered; // answered, the answer not yet on disk: never sent again meanwhile
        QTimer *resume = nullptr;
    };

    void pump();
    void send(Server &server, const OutboxFrame &frame);
    void onFinished(QNetworkReply *reply, const QString &url, qint64 id);
    void pause(Server &server, int seconds);
    // Frames after `id` are read from the outbox again (those in flight or answered excepted).
    static void rewind(Server &server, qint64 id);
    void settleLater(Server &server, const Settlement &settlement);
    void settleNow();
    void tryToDeliver();
    Server *server(const QString &url);

    Outbox &m_outbox;
    Station m_station;
    QNetworkAccessManager m_network;
    std::vector<std::unique_ptr<Server>> m_servers;
    QList<OutboxItem> m_toStore;
    QList<Settlement> m_toSettle;
    QHash<qint64, QString> m_settleServer;
    QHash<QNetworkReply *, QString> m_sslProblems;
    std::unique_ptr<QLockFile> m_lock;
    QTimer *m_storeTimer = nullptr;
    QTimer *m_settleTimer = nullptr;
    QTimer *m_lockTimer = nullptr;
    int m_timeoutMs = kDefaultRequestTimeoutMs;
    bool m_started = false;
};

} // namespace torven::forward
