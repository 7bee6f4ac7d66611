// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace torven::forward {

// A frame to submit to one server.
struct OutboxItem
{
    QString server;
    QByteArray body; // the request's form body
    qint64 receivedMs = 0;
    QByteArray frameKey; // empty: always added; else added once per server, ever (a log's beacon)
};

// A frame in the outbox.
struct OutboxFrame
{
    qint64 id = 0;
    QString server;
    QByteArray body;
    qint64 receivedMs = 0;
    QString reply; // for a rejected frame: the server's answer
};

// How a delivery attempt ended.
struct Settlement
{
    enum class Outcome
    {
        Delivered,
        Rejected,
    };
    qint64 id = 0;
    Outcome outcome = Outcome::Delivered;
    QString reply; // for a rejected frame
};

struct OutboxCounts
{
    qint64 waiting = 0;
    qint64 rejected = 0;

    bool operator==(const OutboxCounts &) const = default;
};

// The frames waiting for their servers, on disk (SQLite, write-ahead log). A frame is stored
// before anything is sent and leaves only when its server acknowledged it, in one transaction per
// batch, so a crash at any moment loses nothing and an acknowledged frame is never sent again.
// Frames with a key (a log's beacons) stay known after delivery, so a later run adding the same
// beacon for the same server adds nothing.
class Outbox
{
public:
    Outbox();
    ~Outbox();
    Outbox(const Outbox &) = delete;
    Outbox &operator=(const Outbox &) = delete;

    // $XDG_DATA_HOME/torven1/outbox.sqlite
    static QString defaultPath();

    // Opens (or makes) the outbox; false with the reason when it cannot.
    bool open(const QString &path, QString *reason);
    bool isOpen() const { return !m_connection.isEmpty(); }
    QString path() const { return m_path; }
    QString lastError() const { return m_error; }

    // Adds the items in one transaction; returns how many were new (a keyed frame already known for
    // its server is not), or nothing when the transaction failed.
    std::optional<qsizetype> add(const QList<OutboxItem> &items);
    // Up to `limit` waiting frames of the server with an id above `afterId`, oldest first.
    QList<OutboxFrame> waiting(const QString &server, qint64 afterId, int limit);
    // Applies the outcomes in one transaction.
    bool settle(const QList<Settlement> &outcomes);

    QMap<QString, OutboxCounts> counts();
    // Whether another connection (another program of the station) committed a change since the
    // last call; true the first time.
    bool changedElsewhere();
    QList<OutboxFrame> rejected(const QString &server);
    // Rejected frames back to waiting, or gone; all of the server's when ids is empty.
    bool retryRejected(const QString &server, const QList<qint64> &ids = {});
    bool dropRejected(const QString &server, const QList<qint64> &ids = {});

private:
    bool exec(const QString &sql);
    bool changeRejected(const QString &server, const QList<qint64> &ids, bool retry);

    QString m_connection;
    QString m_path;
    QString m_error;
    qint64 m_dataVersion = -1;
};

} // namespace torven::forward
