// SPDX-License-Identifier: GPL-3.0-or-later

#include "Forwarder.h"

#include "SidsRequest.h"

#include "base/DisplayText.h"

#include <QMutexLocker>

namespace torven::forward {

namespace {

// Beyond the grace, what finishing may take: the commit of the answers.
constexpr int kFinishMarginMs = 10000;

} // namespace

Forwarder::Forwarder(Outbox &outbox, QObject *parent) : QObject(parent), m_outbox(outbox)
{
    m_thread.setObjectName(QStringLiteral("forwarding"));
    m_delivery = new Delivery(
        m_shared,
        [this] {
            // One notice at a time is on its way; it reads the latest state when it arrives.
            if (m_notifying.exchange(true))
                return;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_notifying = false;
                    emit changed();
                },
                Qt::QueuedConnection);
        },
        [this](const QString &reason) {
            QMetaObject::invokeMethod(
                this, [this, reason] { emit outboxFailed(reason); }, Qt::QueuedConnection);
        });
    m_delivery->moveToThread(&m_thread);
    m_thread.start();
}

Forwarder::~Forwarder()
{
    // Its SQLite connection and network belong to its thread: it ends there.
    onDelivery([this] {
        delete m_delivery;
        m_delivery = nullptr;
    });
    m_thread.quit();
    m_thread.wait();
}

template <typename Work> void Forwarder::onDelivery(Work work)
{
    QMetaObject::invokeMethod(m_delivery, std::move(work), Qt::BlockingQueuedConnection);
}

void Forwarder::followOutbox()
{
    // The caller opens the outbox when forwarding is turned on: the delivery follows its file.
    if (m_outbox.path() == m_outboxPath)
        return;
    m_outboxPath = m_outbox.path();
    QMetaObject::invokeMethod(
        m_delivery, [d = m_delivery, path = m_outboxPath] { d->setOutboxPath(path); },
        Qt::QueuedConnection);
}

void Forwarder::setStation(const Station &station)
{
    m_station = station;
    m_copies = station.forwardingOn() ? int(station.enabledServers().size()) : 0;
    followOutbox();
    onDelivery([this, station] { m_delivery->setStation(station); });
}

void Forwarder::setRequestTimeout(int ms)
{
    onDelivery([this, ms] { m_delivery->setRequestTimeout(ms); });
}

void Forwarder::submit(std::span<const std::uint8_t> kissFrame, qint64 arrivalMs)
{
    if (m_copies == 0 || !sids::isRadioFrame(kissFrame))
        return;
    followOutbox();
    const auto frame = kissFrame.subspan(1);
    bool first = false;
    {
        QMutexLocker locker(&m_shared.mutex);
        first = m_shared.submitted.isEmpty();
        m_shared.submitted.append(
            {QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size())),
             arrivalMs, m_copies});
        m_shared.unstored += m_copies;
    }
    // The delivery takes all that came meanwhile at once.
    if (first)
        QMetaObject::invokeMethod(
            m_delivery, [d = m_delivery] { d->takeSubmitted(); }, Qt::QueuedConnection);
}

bool Forwarder::flush()
{
    followOutbox();
    bool ok = true;
    onDelivery([this, &ok] { ok = m_delivery->flush(); });
    return ok;
}

void Forwarder::start()
{
    followOutbox();
    onDelivery([this] { m_delivery->start(); });
}

void Forwarder::stop()
{
    onDelivery([this] { m_delivery->stop(); });
}

void Forwarder::finish(int graceMs)
{
    followOutbox();
    // Waits without running this thread's events: the window is closing, and the delivery needs
    // nothing from this thread.
    onDelivery([this, graceMs] { m_delivery->finish(graceMs, [this] { m_finished.release(); }); });
    // A disk that does not answer at all is not waited for beyond the margin; the frames wait on
    // in the outbox all the same.
    m_finished.tryAcquire(1, graceMs + kFinishMarginMs);
}

bool Forwarder::delivering() const
{
    QMutexLocker locker(&const_cast<QMutex &>(m_shared.mutex));
    return m_shared.delivering;
}

qint64 Forwarder::forwarded() const
{
    QMutexLocker locker(&const_cast<QMutex &>(m_shared.mutex));
    qint64 n = 0;
    for (const DeliveryServer &s : m_shared.servers)
        n += s.forwarded;
    return n;
}

qint64 Forwarder::waiting() const
{
    QMutexLocker locker(&const_cast<QMutex &>(m_shared.mutex));
    qint64 n = m_shared.unstored;
    for (const DeliveryServer &s : m_shared.servers)
        n += s.waiting;
    return n;
}

qint64 Forwarder::rejected() const
{
    QMutexLocker locker(&const_cast<QMutex &>(m_shared.mutex));
    qint64 n = 0;
    for (const DeliveryServer &s : m_shared.servers)
        n += s.rejected;
    return n;
}

bool Forwarder::idle() const
{
    QMutexLocker locker(&const_cast<QMutex &>(m_shared.mutex));
    return m_shared.idle && m_shared.unstored == 0 && m_shared.submitted.isEmpty();
}

QList<Forwarder::ServerStatus> Forwarder::servers() const
{
    QMutexLocker locker(&const_cast<QMutex &>(m_shared.mutex));
    QList<ServerStatus> out;
    for (const DeliveryServer &s : m_shared.servers) {
        const int retryIn =
            s.paused ? int((std::max<qint64>(0, s.resumeAt.remainingTime()) + 999) / 1000) : 0;
        out.append({s.url, s.lastAnswer, s.forwarded, s.waiting, s.rejected, retryIn});
    }
    return out;
}

QString Forwarder::statusText() const
{
    QString text = QStringLiteral("forwarded %1, waiting %2")
                       .arg(displaytext::count(forwarded()), displaytext::count(waiting()));
    if (const qint64 r = rejected(); r > 0)
        text += QStringLiteral(", rejected %1").arg(displaytext::count(r));
    return text;
}

bool Forwarder::retryRejected(const QString &server, const QList<qint64> &ids)
{
    followOutbox();
    bool ok = false;
    onDelivery([&] { ok = m_delivery->retryRejected(server, ids); });
    return ok;
}

bool Forwarder::dropRejected(const QString &server, const QList<qint64> &ids)
{
    followOutbox();
    bool ok = false;
    onDelivery([&] { ok = m_delivery->dropRejected(server, ids); });
    return ok;
}

void Forwarder::refreshCounts()
{
    followOutbox();
    onDelivery([this] { m_delivery->refreshCounts(); });
}

} // namespace torven::forward
