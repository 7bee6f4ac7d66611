// SPDX-License-Identifier: GPL-3.0-or-later

#include "ForwardRun.h"

#include "DecodeRun.h"

#include "base/DisplayText.h"
#include "decode/BeaconLookup.h"
#include "forward/Forwarder.h"
#include "forward/SidsRequest.h"
#include "intake/FrameStream.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QTimer>

namespace torven::cli {

namespace {

constexpr int kExitFailure = 1;
// The delivery loop wakes this often, in milliseconds, to refresh the counts and to check for
// idleness, an interrupt or the end of the wait.
constexpr int kPollMs = 100;
// Items are handed to the store once this many have gathered. With two enabled servers, each
// beacon adds two items, so that is every 1000 beacons.
constexpr qsizetype kBatch = 2000;

// A reception time read as UTC: logs carry no zone, and the program records UTC.
std::optional<qint64> receptionMs(QByteArrayView text)
{
    const std::optional<beaconlookup::TimeKey> key = beaconlookup::timeKey(text);
    if (!key)
        return std::nullopt;
    const QDateTime at =
        QDateTime::fromString(beaconlookup::timeText(*key), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!at.isValid())
        return std::nullopt;
    // The date and time are rebuilt in UTC, so the text is not taken as local time.
    return QDateTime(at.date(), at.time(), Qt::UTC).toMSecsSinceEpoch();
}

// Each beacon with a reception time becomes one outbox item per server, stored in batches.
class Collector : public FrameSink
{
public:
    Collector(const forward::Station &station,
              std::function<bool(QList<forward::OutboxItem> &)> store)
        : m_station(station), m_store(std::move(store))
    {}

    // A beacon without a readable reception time is counted and skipped, and the stream goes on.
    // Otherwise one item per enabled server is queued. A failed store stops the stream through the
    // false that drain() returns.
    bool beacon(const StreamBeacon &beacon) override
    {
        const std::optional<qint64> ms = receptionMs(beacon.rxTime);
        if (!ms) {
            ++m_withoutTime;
            return true;
        }
        const std::span<const std::uint8_t> radio(beacon.payload, kBeaconPayloadLength);
        const QByteArray body = forward::sids::body(m_station, radio, *ms);
        // The same beacon at the same time is the same reception, whichever log holds it.
        QByteArray key = QByteArray::number(*ms) + ':';
        key +=
            QByteArrayView(reinterpret_cast<const char *>(radio.data()), qsizetype(radio.size()));
        for (const QString &server : m_station.enabledServers())
            m_items.append({server, body, *ms, key});
        ++m_beacons;
        return m_items.size() < kBatch || drain();
    }
    // With nothing gathered, drain() returns true without calling the store, and m_failed is left
    // as it was. The items are cleared even when storing failed.
    bool drain()
    {
        if (m_items.isEmpty())
            return true;
        m_failed = !m_store(m_items);
        m_items.clear();
        return !m_failed;
    }
    bool failed() const { return m_failed; }
    qint64 beacons() const { return m_beacons; }
    qint64 withoutTime() const { return m_withoutTime; }

private:
    const forward::Station &m_station;
    std::function<bool(QList<forward::OutboxItem> &)> m_store;
    QList<forward::OutboxItem> m_items;
    qint64 m_beacons = 0;
    qint64 m_withoutTime = 0;
    bool m_failed = false;
};

QString problemText(const ReadProblem &p)
{
    const QString what = p.kind == ReadProblem::Kind::CannotOpen
                             ? QStringLiteral("cannot open %1: %2")
                             : QStringLiteral("cannot read %1: %2");
    return what.arg(p.path, p.reason);
}

} // namespace

int runForward(const ForwardRunOptions &options, QIODevice &out,
               const volatile std::sig_atomic_t *interrupted,
               const std::function<void(const QString &)> &report)
{
    // An empty path means the user's own station file.
    const QString stationPath =
        options.stationPath.isEmpty() ? forward::defaultStationPath() : options.stationPath;
    // Problems in the station file are reported but do not end the run; whether forwarding can go
    // on is decided by forwardingOn().
    forward::StationFile file = forward::readStationFile(stationPath);
    for (const forward::StationProblem &p : file.problems)
        report(QStringLiteral("%1: %2").arg(stationPath, p.text()));
    forward::Station &station = file.station;
    // Servers given on the command line replace every server in the file, and each one is enabled.
    if (!options.servers.isEmpty()) {
        station.servers.clear();
        for (const QString &url : options.servers)
            station.servers.append({url, true});
    }
    if (!station.forwardingOn()) {
        report(QStringLiteral("nothing forwarded: %1 (%2)").arg(station.whyOff(), stationPath));
        return kExitFailure;
    }

    forward::Outbox outbox;
    // A dry run never opens the outbox, so it neither reads nor changes it.
    if (!options.dryRun) {
        QString reason;
        if (!outbox.open(options.outboxPath.isEmpty() ? forward::Outbox::defaultPath()
                                                      : options.outboxPath,
                         &reason)) {
            report(QStringLiteral("cannot open the outbox: %1").arg(reason));
            return kExitFailure;
        }
    }

    qint64 added = 0;
    // In a dry run, each item becomes one "POST server body" line on `out`. Otherwise outbox.add()
    // reports how many items it took, and `added` sums these. Returning false marks the collector
    // failed.
    Collector collector(station, [&](QList<forward::OutboxItem> &items) {
        if (options.dryRun) {
            for (const forward::OutboxItem &item : items) {
                if (out.write("POST " + item.server.toUtf8() + ' ' + item.body + '\n') < 0)
                    return false;
            }
            return true;
        }
        const std::optional<qsizetype> n = outbox.add(items);
        if (!n)
            return false;
        added += *n;
        return true;
    });
    FrameStream stream(collector);
    LogStreamReader reader(interrupted);
    RunOutcome read;
    // With no logs, nothing is collected, and the run only delivers what the outbox already holds.
    if (!options.logs.isEmpty()) {
        read = streamLogs(options.logs, stream, reader);
        // This flushes the last, partly filled batch; a failure here shows in failed() just below.
        collector.drain();
    }
    if (collector.failed()) {
        report(options.dryRun
                   ? QStringLiteral("cannot write to standard output: %1").arg(out.errorString())
                   : QStringLiteral("cannot store in the outbox: %1").arg(outbox.lastError()));
        return kExitFailure;
    }
    if (collector.withoutTime() > 0)
        report(QStringLiteral("%1 beacons without a reception time skipped")
                   .arg(displaytext::count(collector.withoutTime())));
    if (read.problem)
        report(problemText(*read.problem));
    // A dry run ends here, before any delivery, with exit 1 only when a log failed.
    if (options.dryRun)
        return read.problem ? kExitFailure : 0;
    // `added` counts items, so dividing by the number of enabled servers gives beacons. For
    // example, with 2 servers, 10 beacons read and 12 items added, the message reads "6 of 10".
    if (!options.logs.isEmpty() &&
        collector.beacons() > added / qMax<qsizetype>(1, station.enabledServers().size()))
        report(
            QStringLiteral(
                "%1 of %2 beacons added to the outbox; the others were delivered or added before")
                .arg(displaytext::count(added / station.enabledServers().size()),
                     displaytext::count(collector.beacons())));

    forward::Forwarder forwarder(outbox);
    forwarder.setStation(station);
    QEventLoop loop;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    // The wait is bounded by waitSeconds even if the outbox never empties.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Another program delivering meanwhile is seen by its counts.
        if (!forwarder.delivering())
            forwarder.refreshCounts();
        if (forwarder.idle() || *interrupted ||
            waited.elapsed() >= qint64(options.waitSeconds) * 1000)
            loop.quit();
    });
    QObject::connect(
        &forwarder, &forward::Forwarder::outboxFailed, &loop,
        [&](const QString &reason) { report(QStringLiteral("outbox: %1").arg(reason)); });
    QString lastAnswers;
    // Collects the last answers that do not start with '2'. They are reported only when that set
    // is non-empty and differs from the previous one, so a repeated answer is not reported again
    // on every change.
    QObject::connect(&forwarder, &forward::Forwarder::changed, &loop, [&] {
        QStringList answers;
        for (const auto &s : forwarder.servers()) {
            if (!s.lastAnswer.isEmpty() && !(s.lastAnswer.startsWith(QLatin1Char('2'))))
                answers << QStringLiteral("%1: %2").arg(s.url, s.lastAnswer);
        }
        const QString now = answers.join(QLatin1Char('\n'));
        if (now != lastAnswers && !now.isEmpty()) {
            for (const QString &a : answers)
                report(a);
        }
        lastAnswers = now;
    });
    forwarder.start();
    poll.start(kPollMs);
    // When nothing waits, the loop is skipped entirely.
    if (!forwarder.idle())
        loop.exec();
    // The answers due for the requests in flight are waited for a moment and kept.
    forwarder.finish();

    report(forwarder.statusText());
    // Frames still waiting give exit 4 even when a log also failed; only an empty outbox lets a
    // read problem give exit 1.
    if (const qint64 left = forwarder.waiting(); left > 0) {
        report(
            QStringLiteral("%1 frames still waiting in the outbox").arg(displaytext::count(left)));
        return kExitStillWaiting;
    }
    return read.problem ? kExitFailure : 0;
}

} // namespace torven::cli
