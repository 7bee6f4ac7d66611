// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Delivery.h"
#include "Outbox.h"
#include "Station.h"

#include <atomic>
#include <cstdint>
#include <span>

#include <QList>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QThread>

namespace torven::forward {

// Forwards the frames received live to the telemetry servers, each frame by its own request,
// through the outbox. The storing, the commits and the requests run on a thread of their own (see
// Delivery), so the thread that submits frames (the window's) never waits for a disk sync or the
// network; what it asks is answered from the counts the delivery last published.
class Forwarder : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxInFlight = Delivery::kMaxInFlight;
    static constexpr int kMaxConnectionsPerHost = Delivery::kMaxConnectionsPerHost;
    static constexpr int kStoreDelayMs = Delivery::kStoreDelayMs;
    static constexpr int kSettleDelayMs = Delivery::kSettleDelayMs;
    static constexpr int kMaxBackoffSeconds = Delivery::kMaxBackoffSeconds;
    static constexpr int kDefaultRequestTimeoutMs = Delivery::kDefaultRequestTimeoutMs;
    // At a normal exit, how long the answers of the requests in flight are waited for.
    static constexpr int kExitGraceMs = 3000;
    // The pause after this many failures in a row (1 or more).
    static int backoffSeconds(int failuresInARow)
    {
        return Delivery::backoffSeconds(failuresInARow);
    }

    struct ServerStatus
    {
        QString url;
        QString lastAnswer; // "201 Created", "Connection refused", ... empty before the first
        qint64 forwarded = 0;
        qint64 waiting = 0;
        qint64 rejected = 0;
        int retryInSeconds = 0; // while paused
    };

    // The delivery opens its own connection to the outbox's file (once `outbox` is open).
    explicit Forwarder(Outbox &outbox, QObject *parent = nullptr);
    ~Forwarder() override;

    // The station that signs the requests and the servers (its enabled ones) they go to. Frames
    // submitted while forwarding is off are not kept.
    void setStation(const Station &station);
    const Station &station() const { return m_station; }
    void setRequestTimeout(int ms);

    // A KISS frame (command byte first) received live at arrivalMs: stored for each server, in
    // the outbox with the others received within kStoreDelayMs, then delivered. Never waits.
    void submit(std::span<const std::uint8_t> kissFrame, qint64 arrivalMs);
    // Stores what submit() holds now and waits for it; false when the outbox could not take it.
    bool flush();
    // Starts delivering (and taking in counts from the outbox).
    void start();
    // Ends delivering at once: frames in flight stay waiting for the next start.
    void stop();
    // Ends delivering at a normal exit: stores what was submitted, starts no more requests, waits
    // up to graceMs for the answers of those in flight and commits them. Only what is unanswered
    // then is sent again at the next start.
    void finish(int graceMs = kExitGraceMs);

    bool delivering() const;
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
    // Runs `work` on the delivery's thread and waits for it.
    template <typename Work> void onDelivery(Work work);
    void followOutbox();

    Outbox &m_outbox;
    Station m_station;
    int m_copies = 0; // the servers a frame is submitted to
    QString m_outboxPath;
    DeliveryShared m_shared;
    std::atomic<bool> m_notifying{false};
    QThread m_thread;
    Delivery *m_delivery = nullptr;
    QSemaphore m_finished;
};

} // namespace torven::forward
