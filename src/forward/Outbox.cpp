// SPDX-License-Identifier: GPL-3.0-or-later

#include "Outbox.h"

#include <atomic>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

namespace torven::forward {

namespace {

enum State
{
    kWaiting = 0,
    kRejected = 1,
    kDelivered = 2, // kept for keyed frames only, so they are never added again
};

// Each open() takes a fresh name from a process-wide atomic counter, so Qt's registry of named
// connections never hands one outbox's connection to another, even when they are opened from
// different threads.
QString newConnectionName()
{
    static std::atomic<int> next{0};
    return QStringLiteral("torven-outbox-%1").arg(next++);
}

// One transaction: rolled back unless committed.
class Transaction
{
public:
    // The transaction is begun at construction; when beginning fails, ok() is false and the
    // destructor does not roll back a transaction that never began.
    explicit Transaction(const QSqlDatabase &db) : m_db(db) { m_open = m_db.transaction(); }
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
    }
    bool ok() const { return m_open; }
    // The flag is cleared before committing, so the destructor never rolls back after a commit
    // attempt, whether that attempt succeeded or not.
    bool commit()
    {
        m_open = false;
        return m_db.commit();
    }

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

} // namespace

Outbox::Outbox() = default;

// The handle lives in its own scope so that it is gone before removeDatabase(), which expects no
// handle to still refer to the connection.
Outbox::~Outbox()
{
    if (m_connection.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString Outbox::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/torven1/outbox.sqlite");
}

// The steps run in order: check the driver, make the folder, open a named connection, then set the
// journal, sync and schema; any failure stores its reason in m_error and in *reason.
bool Outbox::open(const QString &path, QString *reason)
{
    auto failed = [&](const QString &why) {
        m_error = why;
        if (reason)
            *reason = why;
        return false;
    };
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return failed(
            QStringLiteral("the SQLite driver of Qt (libqt6sql6-sqlite) is not installed"));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return failed(QStringLiteral("%1 could not be made").arg(QFileInfo(path).absolutePath()));
    const QString name = newConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Another program of the station may write at the same moment: wait for it.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        // The local handle is reset before removeDatabase() so that no handle still refers to the
        // connection being removed.
        if (!db.open()) {
            const QString why = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return failed(QStringLiteral("%1 could not be opened: %2").arg(path, why));
        }
    }
    // The name is set before the first exec(), because exec() looks the connection up by this
    // name.
    m_connection = name;
    m_path = path;
    // WAL: a commit is one append, readers never block the writer, and a crash leaves every
    // committed transaction in place. FULL syncs the log at each commit, so a power cut keeps
    // every commit too; frames are added and settled in batches, which keeps the syncs few.
    const bool ready = exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
                       exec(QStringLiteral("PRAGMA synchronous=FULL")) &&
                       exec(QStringLiteral("CREATE TABLE IF NOT EXISTS frames ("
                                           " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                           " server TEXT NOT NULL,"
                                           " frame_key BLOB,"
                                           " received_ms INTEGER NOT NULL,"
                                           " body BLOB NOT NULL,"
                                           " state INTEGER NOT NULL DEFAULT 0,"
                                           " reply TEXT,"
                                           " UNIQUE (server, frame_key))")) &&
                       exec(QStringLiteral("CREATE INDEX IF NOT EXISTS frames_by_state"
                                           " ON frames (server, state, id)"));
    // The reason is copied first because failed() overwrites m_error; clearing the name makes
    // isOpen() false.
    if (!ready) {
        const QString why = m_error;
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
        m_connection.clear();
        return failed(QStringLiteral("%1 could not be opened: %2").arg(path, why));
    }
    return true;
}

bool Outbox::exec(const QString &sql)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(sql)) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

// UNIQUE (server, frame_key) together with INSERT OR IGNORE turns a known keyed frame into a
// skipped row with 0 rows affected, while NULL keys never collide; for example, three items of
// which one is a beacon already stored for its server return 2. When any insert fails, the early
// return lets the Transaction roll back the whole batch.
std::optional<qsizetype> Outbox::add(const QList<OutboxItem> &items)
{
    if (items.isEmpty())
        return 0;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    Transaction t(db);
    if (!t.ok()) {
        m_error = db.lastError().text();
        return std::nullopt;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO frames (server, frame_key, received_ms, body)"
                             " VALUES (?, ?, ?, ?)"));
    qsizetype added = 0;
    for (const OutboxItem &item : items) {
        q.bindValue(0, item.server);
        // An empty key is bound as a typed null QByteArray, so the column holds NULL rather than
        // an empty blob, and unkeyed frames never meet the UNIQUE constraint.
        q.bindValue(1, item.frameKey.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray))
                                               : QVariant(item.frameKey));
        q.bindValue(2, item.receivedMs);
        q.bindValue(3, item.body);
        if (!q.exec()) {
            m_error = q.lastError().text();
            return std::nullopt;
        }
        added += q.numRowsAffected();
    }
    if (!t.commit()) {
        m_error = db.lastError().text();
        return std::nullopt;
    }
    return added;
}

// The afterId lets the caller page through the waiting frames: with afterId 40 and limit 10 this
// returns the first ten waiting ids above 40. On a failed query the list comes back empty and the
// reason is kept in m_error.
QList<OutboxFrame> Outbox::waiting(const QString &server, qint64 afterId, int limit)
{
    QList<OutboxFrame> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT id, body, received_ms FROM frames"
                             " WHERE server = ? AND state = 0 AND id > ? ORDER BY id LIMIT ?"));
    q.bindValue(0, server);
    q.bindValue(1, afterId);
    q.bindValue(2, limit);
    if (!q.exec()) {
        m_error = q.lastError().text();
        return out;
    }
    while (q.next())
        out.append({q.value(0).toLongLong(),
                    server,
                    q.value(1).toByteArray(),
                    q.value(2).toLongLong(),
                    {}});
    return out;
}

// For a delivered frame the DELETE only matches unkeyed rows; when it removes nothing, the row is
// kept as state 2 with its body emptied. A rejection only applies to a frame that is still
// waiting. The first failure returns before commit, so the batch is rolled back as a whole.
bool Outbox::settle(const QList<Settlement> &outcomes)
{
    if (outcomes.isEmpty())
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    Transaction t(db);
    if (!t.ok()) {
        m_error = db.lastError().text();
        return false;
    }
    // A keyed frame is remembered as delivered; any other leaves the outbox.
    QSqlQuery forget(db), deliver(db), reject(db);
    forget.prepare(QStringLiteral("DELETE FROM frames WHERE id = ? AND frame_key IS NULL"));
    deliver.prepare(QStringLiteral("UPDATE frames SET state = 2, body = x'' WHERE id = ?"));
    reject.prepare(
        QStringLiteral("UPDATE frames SET state = 1, reply = ? WHERE id = ? AND state = 0"));
    for (const Settlement &s : outcomes) {
        bool ok = true;
        if (s.outcome == Settlement::Outcome::Delivered) {
            forget.bindValue(0, s.id);
            ok = forget.exec();
            if (ok && forget.numRowsAffected() == 0) {
                deliver.bindValue(0, s.id);
                ok = deliver.exec();
            }
        } else {
            reject.bindValue(0, s.reply);
            reject.bindValue(1, s.id);
            ok = reject.exec();
        }
        if (!ok) {
            m_error = db.lastError().text();
            return false;
        }
    }
    if (!t.commit()) {
        m_error = db.lastError().text();
        return false;
    }
    return true;
}

// State 2 rows are left out. A server without waiting or rejected frames does not appear in the
// map, and a server with only rejected frames has waiting 0.
QMap<QString, OutboxCounts> Outbox::counts()
{
    QMap<QString, OutboxCounts> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT server, state, COUNT(*) FROM frames WHERE state < 2"
                               " GROUP BY server, state"))) {
        m_error = q.lastError().text();
        return out;
    }
    while (q.next()) {
        OutboxCounts &c = out[q.value(0).toString()];
        (q.value(1).toInt() == kWaiting ? c.waiting : c.rejected) = q.value(2).toLongLong();
    }
    return out;
}

// SQLite's data_version changes when other connections commit, not when this one does.
// m_dataVersion starts at -1, so the first call returns true; a failed query also returns true,
// which makes the caller read the counts again.
bool Outbox::changedElsewhere()
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        return true;
    const qint64 version = q.value(0).toLongLong();
    return std::exchange(m_dataVersion, version) != version;
}

// The frames come oldest first, each with the reply it was rejected with.
QList<OutboxFrame> Outbox::rejected(const QString &server)
{
    QList<OutboxFrame> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT id, body, received_ms, reply FROM frames"
                             " WHERE server = ? AND state = 1 ORDER BY id"));
    q.bindValue(0, server);
    if (!q.exec()) {
        m_error = q.lastError().text();
        return out;
    }
    while (q.next())
        out.append({q.value(0).toLongLong(), server, q.value(1).toByteArray(),
                    q.value(2).toLongLong(), q.value(3).toString()});
    return out;
}

bool Outbox::retryRejected(const QString &server, const QList<qint64> &ids)
{
    return changeRejected(server, ids, true);
}

bool Outbox::dropRejected(const QString &server, const QList<qint64> &ids)
{
    return changeRejected(server, ids, false);
}

// Retry puts frames back to waiting and clears the reply; drop sets them to state 2 with an empty
// body. Only rows in state 1 of that server are touched, either all of them or the listed ids, and
// the per-id loop stops at the first failure.
bool Outbox::changeRejected(const QString &server, const QList<qint64> &ids, bool retry)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    Transaction t(db);
    if (!t.ok()) {
        m_error = db.lastError().text();
        return false;
    }
    // A dropped keyed frame stays known, so the same beacon from a log is not offered again.
    const QString change = retry ? QStringLiteral("UPDATE frames SET state = 0, reply = NULL")
                                 : QStringLiteral("UPDATE frames SET state = 2, body = x''");
    QSqlQuery q(db);
    bool ok = true;
    if (ids.isEmpty()) {
        q.prepare(change + QStringLiteral(" WHERE server = ? AND state = 1"));
        q.bindValue(0, server);
        ok = q.exec();
    } else {
        q.prepare(change + QStringLiteral(" WHERE server = ? AND state = 1 AND id = ?"));
        for (qint64 id : ids) {
            q.bindValue(0, server);
            q.bindValue(1, id);
            if (!(ok = q.exec()))
                break;
        }
    }
    // Dropped unkeyed rows are then deleted outright. This DELETE is not limited to the given
    // server, so any unkeyed state 2 row goes.
    if (ok && !retry)
        ok = exec(QStringLiteral("DELETE FROM frames WHERE state = 2 AND frame_key IS NULL"));
    if (!ok) {
        m_error = q.lastError().text();
        return false;
    }
    if (!t.commit()) {
        m_error = db.lastError().text();
        return false;
    }
    return true;
}

} // namespace torven::forward
