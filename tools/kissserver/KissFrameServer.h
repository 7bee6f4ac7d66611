// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QRandomGenerator>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace torven::kissserver {

// How the frames go out.
struct ServeOptions
{
    double framesPerSecond = 0; // 0: as fast as the connection takes them
    int maxSegment = 0;         // > 0: writes of 1..maxSegment bytes, cutting and packing frames
    int maxPauseMs = 0;         // > 0: a pause of 0..maxPauseMs between such writes
    bool shareFends = false;    // one FEND closes a frame and opens the next
    int keepAliveEvery = 0;     // > 0: a FEND FEND keep-alive after every this many frames
    bool loop = false;          // start again after the last frame
    std::uint64_t seed = 1;     // of the segment sizes and pauses
};

// A KISS TCP server sending a list of frames, as a ground station's demodulator serves what it
// receives. Every client connected gets the same bytes from the moment it connects; the position
// in the list goes on across connections. A connection dropped in the middle of a frame makes the
// next connection begin with that frame again, from its start.
class KissFrameServer : public QObject
{
    Q_OBJECT

public:
    KissFrameServer(QList<QByteArray> frames, const ServeOptions &options,
                    QObject *parent = nullptr);
    ~KissFrameServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    QString errorString() const;
    // Stops taking connections (those made stay).
    void close();

    int clientCount() const { return static_cast<int>(m_clients.size()); }
    // Frames whose last byte went out.
    qint64 framesSent() const { return m_sent; }
    bool allSent() const
    {
        return !m_options.loop && m_next >= m_frames.size() && m_pending.isEmpty();
    }

    // Ends every connection now, after the bytes already written; a frame cut short goes out
    // again whole to the next client.
    void dropClients();
    // Ends the connections once this many bytes went out on them, in the middle of whatever it
    // cuts; each later connection takes the next of these counts. For tests of lost connections.
    void dropAfterBytes(QList<qint64> counts) { m_dropAfter = std::move(counts); }

signals:
    void clientConnected();
    void clientGone();
    void finished(); // the last frame went out (never with loop)

private:
    void accept();
    void tick();
    void schedule(int ms);
    // The bytes of the next frame as they go out on this connection.
    void encodeNext();
    void write(const QByteArray &bytes);

    QList<QByteArray> m_frames;
    ServeOptions m_options;
    QTcpServer *m_server = nullptr;
    QList<QTcpSocket *> m_clients;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_clock;
    QRandomGenerator m_random;
    qsizetype m_next = 0; // the next frame to encode
    struct PendingFrame
    {
        qsizetype index;
        qsizetype start; // in m_pending; below 0 once its first bytes went out
        qsizetype end;
    };
    QByteArray m_pending; // encoded, not yet written
    QList<PendingFrame> m_pendingFrames;
    qint64 m_sent = 0;
    qint64 m_paced = 0;      // frames due by the clock that went out
    bool m_fendOpen = false; // the last FEND written opened a frame (shared FENDs)
    QList<qint64> m_dropAfter;
    qint64 m_connectionBytes = 0; // written on the present connection
    bool m_finished = false;
};

} // namespace torven::kissserver
