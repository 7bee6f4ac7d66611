// SPDX-License-Identifier: GPL-3.0-or-later

#include "Delivery.h"

#include "SidsRequest.h"

#include "base/DisplayText.h"

#include <torven/version.h>

#include <algorithm>
#include <span>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSslError>
#include <QTimer>
#include <QUrl>

namespace torven::forward {

namespace {

// Delivers received frames to the forwarding servers. takeSubmitted turns frames from the shared
// list into one outbox item per server, and flush stores them. pump reads waiting frames ahead for
// each server and posts each as a request; onFinished either queues the answer for settleLater and
// settleNow to commit in batches, or pauses the server. Sending needs the lock file beside the
// outbox, which tryToDeliver takes and retries every kLockPollMs. Every change ends in publish,
// which copies the state into DeliveryShared under its mutex and calls notify.
constexpr int kLockPollMs = 2000;
// settleNow waits this long before trying again after the outbox refused a batch.
constexpr int kSettleRetryMs = 1000;
// One day in seconds. Times 1000 in pause, it still fits an int of milliseconds.
constexpr int kMaxRetryAfterSeconds = 24 * 3600;

// Retry-After: seconds, or an HTTP date. Empty when the header is missing or says neither.
std::optional<int> retryAfterSeconds(const QByteArray &value)
{
    const QByteArray v = value.trimmed();
    if (v.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = v.toLongLong(&ok);
    // "120" gives 120, "-5" gives none, "999999" gives 86400.
    if (ok)
        return seconds < 0
                   ? std::nullopt
                   : std::optional<int>(int(std::min<qint64>(seconds, kMaxRetryAfterSeconds)));
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(v), Qt::RFC2822Date);
    if (!at.isValid())
        return std::nullopt;
    // A date already past gives a negative difference, which the clamp turns into 0: try again at
    // once.
    const qint64 s = QDateTime::currentDateTimeUtc().secsTo(at);
    return int(std::clamp<qint64>(s, 0, kMaxRetryAfterSeconds));
}

// What the server said, on one line, for the user.
QString replyText(int status, const QByteArray &reason, const QByteArray &body)
{
    // trimmed drops the trailing space when the reason phrase is empty: status 500 with no reason
    // gives "500".
    QString text = QStringLiteral("%1 %2").arg(status).arg(QString::fromUtf8(reason)).trimmed();
    // simplified folds the body's line breaks and runs of white space into single spaces, so the
    // text stays on one line.
    QString said = QString::fromUtf8(body).simplified();
    if (!said.isEmpty())
        text += QStringLiteral(": ") + displaytext::escaped(said);
    return text;
}

} // namespace

int Delivery::backoffSeconds(int failuresInARow)
{
    // 1 failure gives 1 s, 2 give 2 s, 3 give 4 s, and 10 give 512 s. From 11 on, 1024 is capped
    // to 600. Zero or fewer also give 1 s.
    const int doublings = std::clamp(failuresInARow - 1, 0, 10);
    return std::min(1 << doublings, kMaxBackoffSeconds);
}

Delivery::Delivery(DeliveryShared &shared, std::function<void()> notify,
                   std::function<void(const QString &)> failed)
    : m_shared(shared), m_notify(std::move(notify)), m_failed(std::move(failed))
{
    // The store and settle timers are single-shot and gather a batch. The lock timer repeats. The
    // grace timer gets its interval from finish.
    m_storeTimer = new QTimer(this);
    m_storeTimer->setSingleShot(true);
    m_storeTimer->setInterval(kStoreDelayMs);
    connect(m_storeTimer, &QTimer::timeout, this, [this] { flush(); });
    m_settleTimer = new QTimer(this);
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(kSettleDelayMs);
    connect(m_settleTimer, &QTimer::timeout, this, &Delivery::settleNow);
    m_lockTimer = new QTimer(this);
    m_lockTimer->setInterval(kLockPollMs);
    connect(m_lockTimer, &QTimer::timeout, this, &Delivery::tryToDeliver);
    m_graceTimer = new QTimer(this);
    m_graceTimer->setSingleShot(true);
    connect(m_graceTimer, &QTimer::timeout, this, &Delivery::endFinish);
}

Delivery::~Delivery()
{
    // flush comes first, so frames already taken reach the outbox before stop aborts the requests
    // and commits the answers.
    flush();
    stop();
}

void Delivery::setOutboxPath(const QString &path)
{
    m_outboxPath = path;
}

bool Delivery::openOutbox()
{
    // An open outbox is reused only while the path is unchanged; a new path opens the outbox
    // there.
    if (m_outbox.isOpen() && m_outbox.path() == m_outboxPath)
        return true;
    if (m_outboxPath.isEmpty()) {
        fail(QStringLiteral("no outbox is open"));
        return false;
    }
    QString reason;
    if (!m_outbox.open(m_outboxPath, &reason)) {
        fail(reason);
        return false;
    }
    return true;
}

void Delivery::fail(const QString &reason)
{
    if (m_failed)
        m_failed(reason);
}

void Delivery::setStation(const Station &station)
{
    m_station = station;
    std::vector<std::unique_ptr<Server>> servers;
    // Servers follow the order of enabledServers. One whose URL stays keeps its state: cursor,
    // requests in flight, failures and pause. With forwarding off, the list is empty.
    for (const QString &url : station.forwardingOn() ? station.enabledServers() : QStringList{}) {
        auto kept = std::find_if(m_servers.begin(), m_servers.end(),
                                 [&](const auto &s) { return s && s->status.url == url; });
        if (kept != m_servers.end()) {
            servers.push_back(std::move(*kept));
            continue;
        }
        auto s = std::make_unique<Server>();
        s->status.url = url;
        const QUrl u(url);
        s->origin = QStringLiteral("%1://%2:%3")
                        .arg(u.scheme(), u.host())
                        .arg(u.port(u.scheme() == QLatin1String("https") ? 443 : 80));
        s->resume = new QTimer(this);
        s->resume->setSingleShot(true);
        // Never earlier than asked: a coarse timer may fire 5 % early, before a Retry-After ends.
        s->resume->setTimerType(Qt::PreciseTimer);
        connect(s->resume, &QTimer::timeout, this, &Delivery::pump);
        servers.push_back(std::move(s));
    }
    // Entries moved out above are null. The rest are servers no longer listed, and their timers
    // are deleted. Their replies still due find no server in onFinished.
    for (auto &gone : m_servers) {
        if (gone)
            delete gone->resume;
    }
    m_servers = std::move(servers);
    if (m_started) {
        refreshCounts();
        pump();
    }
    publish();
}

void Delivery::takeSubmitted()
{
    QList<SubmittedFrame> frames;
    {
        QMutexLocker locker(&m_shared.mutex);
        // Only the swap is done under the mutex; the bodies are built outside it.
        frames = std::exchange(m_shared.submitted, {});
    }
    if (frames.isEmpty())
        return;
    for (const SubmittedFrame &f : frames) {
        const auto frame = std::span(reinterpret_cast<const std::uint8_t *>(f.frame.constData()),
                                     std::size_t(f.frame.size()));
        // Built for the station of now; the frames were counted for the servers of then.
        const QByteArray body =
            m_servers.empty() ? QByteArray() : sids::body(m_station, frame, f.arrivalMs);
        for (const auto &s : m_servers)
            m_toStore.append({s->status.url, body, f.arrivalMs, {}});
    }
    // Kept until flush, so their copies can be taken off the shared unstored count.
    m_taken.append(std::move(frames));
    // A timer already running is not restarted, so frames arriving within kStoreDelayMs join the
    // same batch instead of putting the commit off.
    if (!m_storeTimer->isActive())
        m_storeTimer->start();
}

bool Delivery::flush()
{
    takeSubmitted();
    m_storeTimer->stop();
    qint64 copies = 0;
    // m_taken is emptied in every case, and its copies are published on each return path below.
    for (const SubmittedFrame &f : std::exchange(m_taken, {}))
        copies += f.copies;
    if (m_toStore.isEmpty()) {
        if (copies > 0)
            publish(copies);
        return true;
    }
    const QList<OutboxItem> items = std::exchange(m_toStore, {});
    // The items are not put back on failure. fail is called here only for an open outbox, because
    // openOutbox already reported its own failure.
    if (!openOutbox() || !m_outbox.add(items)) {
        if (m_outbox.isOpen())
            fail(m_outbox.lastError());
        publish(copies);
        return false;
    }
    // waiting is raised per stored item, for servers still configured, without recounting the
    // outbox.
    for (const OutboxItem &item : items) {
        if (Server *s = server(item.server))
            ++s->status.waiting;
    }
    publish(copies);
    pump();
    return true;
}

void Delivery::start()
{
    // m_closing is cleared so that a start after finish sends again.
    m_started = true;
    m_closing = false;
    tryToDeliver();
    // Also while delivering: frames another program of the station added are taken up.
    m_lockTimer->start();
    publish();
}

void Delivery::stop()
{
    m_started = false;
    m_lockTimer->stop();
    // Replies still due are dropped: their frames stay waiting.
    for (QNetworkReply *reply : findChildren<QNetworkReply *>()) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    for (auto &s : m_servers) {
        s->inFlight.clear();
        // Rewinding to 1 sets the cursor to at most 0 and empties `ahead`, so the next start reads
        // every waiting frame again.
        rewind(*s, 1);
        s->resume->stop();
    }
    // Answers gathered so far are committed before the lock is released, which lets another
    // program take over.
    settleNow();
    if (m_lock)
        m_lock->unlock();
    publish();
}

void Delivery::finish(int graceMs, std::function<void()> done)
{
    // flush first stores what was taken; m_closing then keeps pump from starting requests.
    flush();
    m_closing = true;
    m_finished = std::move(done);
    const bool inFlight = std::any_of(m_servers.begin(), m_servers.end(),
                                      [](const auto &s) { return !s->inFlight.isEmpty(); });
    // With nothing in flight, or no grace, it ends at once. Otherwise the grace timer or the last
    // answer (the guard in onFinished) ends it, whichever comes first.
    if (!inFlight || graceMs <= 0)
        endFinish();
    else
        m_graceTimer->start(graceMs);
}

void Delivery::endFinish()
{
    m_graceTimer->stop();
    stop();
    m_closing = false;
    // m_finished is cleared before `done` runs, so a second endFinish does not call it again.
    if (auto done = std::exchange(m_finished, {}))
        done();
}

void Delivery::tryToDeliver()
{
    // Each poll retries opening the outbox, and openOutbox reports every failure.
    if (!m_started || !openOutbox())
        return;
    const bool wasDelivering = delivering();
    if (!wasDelivering) {
        if (!m_lock) {
            m_lock = std::make_unique<QLockFile>(m_outbox.path() + QStringLiteral(".lock"));
            m_lock->setStaleLockTime(0); // a lock of a process that is gone is taken over
        }
        // tryLock(0) does not wait. While another program holds the lock, delivering() stays
        // false, and the next poll tries again.
        m_lock->tryLock(0);
    }
    // Counting a large outbox takes a while: only when another program changed it.
    if (m_outbox.changedElsewhere() || (!wasDelivering && delivering()))
        refreshCounts();
    // Published whenever this program took the lock.
    if (wasDelivering != delivering())
        publish();
    pump();
}

Delivery::Server *Delivery::server(const QString &url)
{
    for (auto &s : m_servers) {
        if (s->status.url == url)
            return s.get();
    }
    return nullptr;
}

int Delivery::room(const Server &server) const
{
    // After a failure, only one request probes the server: room is 1 while none is out and 0 while
    // the probe is.
    if (server.failures > 0)
        return 1 - int(server.inFlight.size());
    // Servers on one host share its connections.
    int underWay = 0;
    for (const auto &s : m_servers) {
        if (s->origin == server.origin)
            underWay += int(s->inFlight.size());
    }
    // Over HTTP/1.1, two servers of one origin with 4 and 2 requests under way leave 6 - 6 = 0
    // room for either.
    return (server.http2 ? kMaxInFlight : kMaxConnectionsPerHost) - underWay;
}

void Delivery::pump()
{
    if (!delivering() || m_closing)
        return;
    bool sent = false;
    for (auto &sp : m_servers) {
        Server &s = *sp;
        // A paused server is skipped; its resume timer calls pump when the pause ends.
        if (s.resume->isActive())
            continue;
        while (room(s) > 0) {
            if (s.ahead.isEmpty()) {
                const QList<OutboxFrame> frames =
                    m_outbox.waiting(s.status.url, s.cursor, kReadAhead);
                if (frames.isEmpty())
                    break;
                for (const OutboxFrame &f : frames) {
                    s.cursor = std::max(s.cursor, f.id);
                    if (!s.inFlight.contains(f.id) && !s.answered.contains(f.id))
                        s.ahead.append(f);
                }
                // Room is checked again before the first frame read is sent. The loop ends when
                // room runs out or nothing waits after the cursor.
                continue;
            }
            send(s, s.ahead.takeFirst());
            sent = true;
        }
    }
    if (sent)
        publish();
}

void Delivery::rewind(Server &server, qint64 id)
{
    // Cursor 500 and failed id 300 give cursor 299. Frames 301 to 500 are dropped from `ahead` and
    // read again later, and pump skips those still in flight.
    server.cursor = std::min(server.cursor, id - 1);
    server.ahead.removeIf([&](const OutboxFrame &f) { return f.id > server.cursor; });
}

void Delivery::send(Server &server, const OutboxFrame &frame)
{
    QNetworkRequest request{QUrl(server.status.url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("torven1/%1").arg(QString::fromLatin1(kVersion)));
    // Counts from now: no more requests are under way than Qt has connections (or streams) for,
    // so this one is not queued behind others.
    request.setTransferTimeout(m_timeoutMs);
    // A redirect could turn the POST into a GET that drops the frame: the answer counts as is.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Made on the delivery's thread, where it works. Each frame is a request of its own; the
    // default per-host connections carry them, kept alive.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkReply *reply = m_network->post(request, frame.body);
    // The parent lets stop find every reply still due through findChildren.
    reply->setParent(this);
    server.inFlight.insert(frame.id);
    const QString url = server.status.url;
    const qint64 id = frame.id;
    // Requests that fail together (a server that went away) count as one failure.
    reply->setProperty("failuresAtSend", server.failures);
    // Certificates are checked against the system's store; a failed check is never passed over.
    connect(reply, &QNetworkReply::sslErrors, this, [this, reply](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &e : errors)
            texts << e.errorString();
        // Kept per reply, as the last answer's text when the reply ends without an HTTP status.
        m_sslProblems.insert(reply, QStringLiteral("certificate check failed: ") +
                                        texts.join(QStringLiteral("; ")));
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, url, id] { onFinished(reply, url, id); });
}

void Delivery::onFinished(QNetworkReply *reply, const QString &url, qint64 id)
{
    // deleteLater keeps the reply readable for the rest of this method.
    reply->deleteLater();
    // take removes the entry even when it goes unused, so the hash never keeps a deleted reply.
    const QString sslProblem = m_sslProblems.take(reply);
    Server *s = server(url);
    // A normal exit waits for the answers in flight: the last one ends it.
    const auto lastAnswer = qScopeGuard([this] {
        if (m_closing && std::all_of(m_servers.begin(), m_servers.end(),
                                     [](const auto &sv) { return sv->inFlight.isEmpty(); }))
            endFinish();
    });
    if (!s)
        return; // the server was turned off meanwhile: the frame stays waiting for it
    s->inFlight.remove(id);
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An answer tells whether the server speaks HTTP/2, which takes more requests at once.
    if (statusValue.isValid())
        s->http2 = reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    const int status = statusValue.isValid() ? statusValue.toInt() : 0;
    if (status >= 200 && status < 300) {
        // Resetting failures ends probing: room counts the whole origin again.
        s->failures = 0;
        s->status.lastAnswer =
            QStringLiteral("%1 %2")
                .arg(status)
                .arg(QString::fromUtf8(
                    reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()))
                .trimmed();
        settleLater(*s, {id, Settlement::Outcome::Delivered, {}});
        pump();
        publish();
        return;
    }
    const QByteArray reason =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    // Status 0 means no HTTP answer at all: a network or certificate error, or a time-out.
    const bool retry = status == 0 || status == 408 || status == 429 || status >= 500;
    // A status such as 400 or 404 rejects the frame, with up to kMaxReplyBytes of the body as the
    // reason.
    if (!retry) {
        const QString text = replyText(status, reason, reply->read(kMaxReplyBytes));
        s->status.lastAnswer = text;
        settleLater(*s, {id, Settlement::Outcome::Rejected, text});
        pump();
        publish();
        return;
    }
    // The frame waits on; the server rests before the next try.
    if (status != 0)
        s->status.lastAnswer = replyText(status, reason, reply->read(kMaxReplyBytes));
    else if (!sslProblem.isEmpty())
        s->status.lastAnswer = sslProblem;
    else if (reply->error() == QNetworkReply::OperationCanceledError)
        s->status.lastAnswer = QStringLiteral("no answer within %1 s").arg(m_timeoutMs / 1000.0);
    else
        s->status.lastAnswer = reply->errorString();
    // This frame and every frame read after it are read again once the pause ends.
    rewind(*s, id);
    if (reply->property("failuresAtSend").toInt() == s->failures)
        ++s->failures;
    // The first failure rests 1 s. A 429's Retry-After replaces that value even when it is
    // shorter, 0 included.
    int seconds = backoffSeconds(s->failures);
    if (status == 429) {
        if (const std::optional<int> asked = retryAfterSeconds(reply->rawHeader("Retry-After")))
            seconds = *asked;
    }
    pause(*s, seconds);
    publish();
}

void Delivery::pause(Server &server, int seconds)
{
    // A later failure of a request sent before this one does not shorten the rest.
    const int left = server.resume->isActive() ? server.resume->remainingTime() : 0;
    // With 8000 ms left, a failure asking for 2 s keeps the 8 s; one asking for 10 s restarts the
    // timer at 10 s.
    if (seconds * 1000 < left)
        return;
    server.resume->start(seconds * 1000);
}

void Delivery::settleLater(Server &server, const Settlement &settlement)
{
    // Held in `answered` until the commit, so a rewind that reads the frame again does not send it
    // again.
    server.answered.insert(settlement.id);
    m_toSettle.append(settlement);
    // settleNow uses this to find each id's server after the commit.
    m_settleServer.insert(settlement.id, server.status.url);
    // A steady stream of answers does not hold the commit off; a normal exit commits them at once.
    if (m_toSettle.size() >= kMaxSettleBatch)
        settleNow();
    else if (!m_settleTimer->isActive())
        m_settleTimer->start(kSettleDelayMs);
}

void Delivery::settleNow()
{
    if (m_toSettle.isEmpty())
        return;
    m_settleTimer->stop();
    // Both lists are taken out, so answers arriving during the commit start new lists.
    const QList<Settlement> batch = std::exchange(m_toSettle, {});
    const QHash<qint64, QString> servers = std::exchange(m_settleServer, {});
    if (!openOutbox() || !m_outbox.settle(batch)) {
        // The answers stay in memory and their frames unsent until the outbox takes them: a frame
        // a server acknowledged is never sent to it again.
        if (m_outbox.isOpen())
            fail(m_outbox.lastError());
        // The failed batch goes back ahead of answers that came in since, and is tried again after
        // kSettleRetryMs.
        m_toSettle = batch + m_toSettle;
        m_settleServer.insert(servers);
        m_settleTimer->start(kSettleRetryMs);
    } else {
        for (const Settlement &st : batch) {
            Server *s = server(servers.value(st.id));
            if (!s)
                continue;
            s->answered.remove(st.id);
            // waiting is never lowered below 0, since refreshCounts may have replaced it
            // meanwhile.
            s->status.waiting = std::max<qint64>(0, s->status.waiting - 1);
            if (st.outcome == Settlement::Outcome::Delivered)
                ++s->status.forwarded;
            else
                ++s->status.rejected;
        }
    }
    publish();
    pump();
}

void Delivery::refreshCounts()
{
    if (!openOutbox())
        return;
    const QMap<QString, OutboxCounts> counts = m_outbox.counts();
    for (auto &s : m_servers) {
        const OutboxCounts c = counts.value(s->status.url);
        s->status.waiting = c.waiting;
        // Only waiting and rejected come from the outbox; forwarded keeps this program's own
        // count.
        s->status.rejected = c.rejected;
    }
    publish();
}

bool Delivery::retryRejected(const QString &server, const QList<qint64> &ids)
{
    const bool ok = openOutbox() && m_outbox.retryRejected(server, ids);
    if (Server *s = this->server(server))
        rewind(*s, 1);
    refreshCounts();
    pump();
    return ok;
}

bool Delivery::dropRejected(const QString &server, const QList<qint64> &ids)
{
    const bool ok = openOutbox() && m_outbox.dropRejected(server, ids);
    refreshCounts();
    return ok;
}

void Delivery::publish(qint64 stored)
{
    // Idle only when nothing waits to be stored or settled, and every server has nothing waiting
    // and nothing in flight.
    bool idle = m_toStore.isEmpty() && m_toSettle.isEmpty() && m_taken.isEmpty();
    QList<DeliveryServer> servers;
    servers.reserve(qsizetype(m_servers.size()));
    for (const auto &s : m_servers) {
        DeliveryServer st = s->status;
        st.paused = s->resume->isActive();
        if (st.paused)
            st.resumeAt = QDeadlineTimer(s->resume->remainingTime());
        idle = idle && s->status.waiting == 0 && s->inFlight.isEmpty();
        servers.append(std::move(st));
    }
    {
        QMutexLocker locker(&m_shared.mutex);
        m_shared.servers = std::move(servers);
        // flush passes the copies it took, so frames stored leave the unstored count.
        m_shared.unstored -= stored;
        m_shared.delivering = delivering();
        m_shared.idle = idle;
    }
    // notify is called after the mutex has been released.
    if (m_notify)
        m_notify();
}

} // namespace torven::forward
