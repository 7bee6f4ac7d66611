// SPDX-License-Identifier: GPL-3.0-or-later

#include "KissFrameServer.h"

#include "intake/KissEncoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace torven::kissserver {

namespace {
// Enough queued in the connection: wait until the client has taken some.
constexpr qint64 kMaxQueued = qint64{256} * 1024;
// Bytes sent per tick when no maxSegment is set.
constexpr qsizetype kMaxBatch = qsizetype{64} * 1024;

} // namespace

// The random source is seeded from the options, so the same seed gives the same segment sizes and
// pauses.
KissFrameServer::KissFrameServer(QList<QByteArray> frames, const ServeOptions &options,
                                 QObject *parent)
    : QObject(parent), m_frames(std::move(frames)), m_options(options),
      m_random(static_cast<quint32>(options.seed))
{
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &KissFrameServer::accept);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    // Every wake-up goes through schedule(); the single-shot timer means at most one tick is ever
    // pending.
    connect(m_timer, &QTimer::timeout, this, &KissFrameServer::tick);
}

KissFrameServer::~KissFrameServer() = default;

bool KissFrameServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

quint16 KissFrameServer::port() const
{
    return m_server->serverPort();
}

QString KissFrameServer::errorString() const
{
    return m_server->errorString();
}

void KissFrameServer::close()
{
    m_server->close();
}

void KissFrameServer::accept()
{
    // Drains every pending connection, not just one per signal.
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        m_clients.append(client);
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            m_clients.removeOne(client);
            client->deleteLater();
            if (m_clients.isEmpty())
                dropClients(); // what was cut goes out again to the next client
            emit clientGone();
        });
        // When tick() stops because too much is queued, it schedules nothing; this restarts it
        // once a client has taken bytes.
        connect(client, &QTcpSocket::bytesWritten, this, [this] {
            if (!m_timer->isActive())
                schedule(0);
        });
        // Only the first client resets the pace; later clients join the stream where it stands.
        if (m_clients.size() == 1) {
            // A new connection starts with a FEND of its own, and the pace starts afresh.
            m_fendOpen = false;
            m_connectionBytes = 0;
            m_clock.start();
            m_paced = 0;
            schedule(0);
        }
        emit clientConnected();
    }
}

void KissFrameServer::dropClients()
{
    // The first frame not wholly written goes out again, from its start.
    if (!m_pendingFrames.isEmpty())
        m_next = m_pendingFrames.first().index;
    m_pending.clear();
    m_pendingFrames.clear();
    m_fendOpen = false;
    const QList<QTcpSocket *> clients = m_clients;
    m_clients.clear();
    for (QTcpSocket *client : clients) {
        // The lambdas are disconnected first, so this client's own disconnected signal cannot call
        // dropClients again.
        client->disconnect(this);
        client->disconnectFromHost(); // after the bytes already written
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        // An already closed socket emits no disconnected signal, so it is deleted here.
        if (client->state() == QAbstractSocket::UnconnectedState)
            client->deleteLater();
    }
    // Nothing is sent until a new client connects and calls schedule(0).
    m_timer->stop();
}

void KissFrameServer::schedule(int ms)
{
    m_timer->start(ms);
}

void KissFrameServer::encodeNext()
{
    if (m_next >= m_frames.size()) {
        if (!m_options.loop || m_frames.isEmpty())
            return;
        m_next = 0;
    }
    const QByteArray &frame = m_frames.at(m_next);
    const qsizetype start = m_pending.size();
    // With shareFends, the previous frame's closing FEND also opens this one.
    if (!m_options.shareFends || !m_fendOpen)
        m_pending.append(static_cast<char>(kFend));
    // The frame as a log stores it, without its opening FEND.
    QByteArray wrapped;
    appendKissFrame(wrapped, std::span(reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                       static_cast<std::size_t>(frame.size())));
    // The appended frame's byte range is recorded so dropClients can rewind and tick can count
    // finished frames.
    m_pending.append(wrapped.constData() + 1, wrapped.size() - 1);
    m_pendingFrames.append({m_next, start, m_pending.size()});
    m_fendOpen = m_options.shareFends;
    ++m_next;
    // Counted by frame index: with keepAliveEvery 3, the extra FEND or FEND pair follows frames 2,
    // 5 and 8.
    if (m_options.keepAliveEvery > 0 && m_next % m_options.keepAliveEvery == 0)
        m_pending.append(m_options.shareFends ? "\xC0" : "\xC0\xC0");
}

void KissFrameServer::tick()
{
    if (m_clients.isEmpty())
        return;
    qint64 queued = 0;
    // The slowest client governs the pace.
    for (const QTcpSocket *client : std::as_const(m_clients))
        queued = std::max(queued, client->bytesToWrite());
    if (queued > kMaxQueued)
        return; // bytesWritten brings the next tick

    // Frames due by the pace, or enough to fill a batch.
    qint64 due = std::numeric_limits<qint64>::max();
    if (m_options.framesPerSecond > 0)
        due = static_cast<qint64>(std::floor(static_cast<double>(m_clock.nsecsElapsed()) * 1e-9 *
                                             m_options.framesPerSecond)) +
              1;
    qsizetype want = m_options.maxSegment > 0
                         ? 1 + static_cast<qsizetype>(m_random.bounded(m_options.maxSegment))
                         : kMaxBatch;
    if (!m_dropAfter.isEmpty())
        want = std::min<qsizetype>(want, m_dropAfter.first() - m_connectionBytes);
    while (m_pending.size() < want && m_paced < due &&
           (m_options.loop || m_next < m_frames.size())) {
        encodeNext();
        ++m_paced;
    }
    const qsizetype n = std::min(want, m_pending.size());
    if (n > 0) {
        const QByteArray bytes = m_pending.first(n);
        m_pending.remove(0, n);
        for (PendingFrame &f : m_pendingFrames) {
            f.start -= n;
            f.end -= n;
        }
        // A frame whose bytes have all left counts as sent.
        while (!m_pendingFrames.isEmpty() && m_pendingFrames.first().end <= 0) {
            m_pendingFrames.removeFirst();
            ++m_sent;
        }
        write(bytes);
        m_connectionBytes += n;
        if (!m_dropAfter.isEmpty() && m_connectionBytes >= m_dropAfter.first()) {
            m_dropAfter.removeFirst();
            // m_connectionBytes is not reset here; the next first client resets it.
            dropClients();
            return;
        }
    }

    if (allSent()) {
        if (!m_finished) {
            m_finished = true;
            emit finished();
        }
        return;
    }
    // Bytes left over or frames still due: retry after a random 0 to maxPauseMs ms.
    if (!m_pending.isEmpty() || m_paced < due) {
        const int pause = m_options.maxPauseMs > 0
                              ? static_cast<int>(m_random.bounded(m_options.maxPauseMs + 1))
                              : 0;
        schedule(pause);
    } else {
        // Nothing due yet: wake when the next frame is.
        const double nextAt = static_cast<double>(m_paced) / m_options.framesPerSecond;
        const double now = static_cast<double>(m_clock.nsecsElapsed()) * 1e-9;
        schedule(std::max(0, static_cast<int>(std::ceil((nextAt - now) * 1000))));
    }
}

void KissFrameServer::write(const QByteArray &bytes)
{
    // Each client gets the same bytes.
    for (QTcpSocket *client : std::as_const(m_clients))
        client->write(bytes);
}

} // namespace torven::kissserver
