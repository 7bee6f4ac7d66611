// SPDX-License-Identifier: GPL-3.0-or-later

// Forwarding during live reception: 10,000 beacon frames taken in as the window takes them (the
// live framing, arrival stamps, the session), alone and with every frame forwarded (handed to the
// forwarding thread, which builds the request bodies and stores them in the SQLite outbox, one
// transaction for the frames of 20 ms), in pieces of 100 and of 10 frames from the radio. Then
// delivering 10,000 frames from the outbox to a local HTTP server in the same process. The ratios
// to the reception alone say what forwarding costs in processor time; frames per second say
// whether it keeps up with 10,000 a second. Last, how the window's thread keeps pace while it
// receives 10,000 frames a second for some seconds, with forwarding to a local server on and off:
// the gaps between the ticks of a 10 ms timer on that thread.

#include "HttpTestServer.h"
#include "RatioReporter.h"
#include "SampleLogGenerator.h"

#include "forward/Forwarder.h"
#include "forward/Outbox.h"
#include "intake/LogSession.h"
#include "live/LiveFeed.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace torven;

namespace {

constexpr int kFrames = 10000;

// kFrames beacons as a radio's KISS stream, cut into pieces of `perPiece` frames.
const QList<QByteArray> &pieces(int perPiece)
{
    static std::map<int, QList<QByteArray>> made;
    QList<QByteArray> &out = made[perPiece];
    if (out.isEmpty()) {
        samplegen::BeaconFields fields;
        QByteArray piece;
        for (int i = 0; i < kFrames; ++i) {
            fields.obcResets = std::uint32_t(i);
            piece += samplegen::kissWrap(samplegen::beaconFrame(fields));
            if ((i + 1) % perPiece == 0) {
                out << piece;
                piece.clear();
            }
        }
    }
    return out;
}

qint64 bytesOf(const QList<QByteArray> &list)
{
    qint64 n = 0;
    for (const QByteArray &b : list)
        n += b.size();
    return n;
}

forward::Station station(const QString &url)
{
    forward::Station s;
    s.callsign = QStringLiteral("DL0ABC");
    s.position = forward::GeoPosition{48.153, 11.586};
    s.noradId = 99901;
    s.servers = {{url, true}};
    return s;
}

void feedPiece(LiveFeed &feed, const QByteArray &piece, std::uint64_t arrival)
{
    // The framer reads a little past the end it is given.
    QByteArray padded = piece;
    padded.append(QByteArray(LiveFeed::kReadPadding, '\0'));
    const auto *p = reinterpret_cast<const std::uint8_t *>(padded.constData());
    feed.feed(p, p + piece.size(), arrival);
}

void feedAll(LiveFeed &feed, const QList<QByteArray> &list, forward::Forwarder *forwarder)
{
    std::uint64_t arrival = 1550059200000;
    for (const QByteArray &piece : list)
        feedPiece(feed, piece, ++arrival);
    // The forwarding thread stores what it was handed every 20 ms; the rest now.
    if (forwarder)
        forwarder->flush();
}

void BM_ReceptionAlone(benchmark::State &state)
{
    const QList<QByteArray> &list = pieces(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        LogSession session;
        LiveFeed feed(LiveFeed::intoSession(session));
        state.ResumeTiming();
        feedAll(feed, list, nullptr);
        benchmark::DoNotOptimize(session.records.recordCount());
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(list));
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_ReceptionForwarded(benchmark::State &state)
{
    const QList<QByteArray> &list = pieces(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        forward::Outbox outbox;
        if (!outbox.open(dir.filePath(QStringLiteral("outbox.sqlite")), nullptr))
            state.SkipWithError("no outbox");
        forward::Forwarder forwarder(outbox);
        forwarder.setStation(station(QStringLiteral("http://127.0.0.1:9/")));
        LogSession session;
        LiveFeed feed(LiveFeed::intoSession(session));
        feed.setTap([&](std::span<const std::uint8_t> frame, std::uint64_t ms) {
            forwarder.submit(frame, qint64(ms));
        });
        state.ResumeTiming();
        feedAll(feed, list, &forwarder);
        state.PauseTiming();
        if (outbox.counts().value(QStringLiteral("http://127.0.0.1:9/")).waiting != kFrames)
            state.SkipWithError("frames missing from the outbox");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(list));
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// Every frame from the outbox to a server on 127.0.0.1 (in this process, so its work counts too).
void BM_Delivery(benchmark::State &state)
{
    const QList<QByteArray> &list = pieces(100);
    for (auto _ : state) {
        state.PauseTiming();
        testing::HttpTestServer server;
        server.answerAlways(201);
        QTemporaryDir dir;
        forward::Outbox outbox;
        outbox.open(dir.filePath(QStringLiteral("outbox.sqlite")), nullptr);
        forward::Forwarder forwarder(outbox);
        forwarder.setStation(station(server.url()));
        LogSession session;
        LiveFeed feed(LiveFeed::intoSession(session));
        feed.setTap([&](std::span<const std::uint8_t> frame, std::uint64_t ms) {
            forwarder.submit(frame, qint64(ms));
        });
        feedAll(feed, list, &forwarder);
        state.ResumeTiming();
        forwarder.start();
        QElapsedTimer patience;
        patience.start();
        while (forwarder.forwarded() < kFrames && patience.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        state.PauseTiming();
        if (forwarder.forwarded() != kFrames || server.accepted().size() != kFrames)
            state.SkipWithError("not every frame was delivered once");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(list));
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// How the window's thread keeps pace: a 10 ms timer feeds it 100 frames from the radio each tick
// (10,000 frames a second) for kPaceSeconds, and the gaps between the ticks of another 10 ms timer
// on it are taken, with forwarding off and on. With it on, the frames go to a server on
// 127.0.0.1 (on a thread of its own, as a server elsewhere would be) through an outbox on the
// disk, every commit synced.
constexpr int kPaceSeconds = 5;

struct Gaps
{
    double p99Ms = 0;
    double maxMs = 0;
};

Gaps tickGaps(forward::Forwarder *forwarder)
{
    const QList<QByteArray> &list = pieces(100);
    LogSession session;
    LiveFeed feed(LiveFeed::intoSession(session));
    if (forwarder)
        feed.setTap([forwarder](std::span<const std::uint8_t> frame, std::uint64_t ms) {
            forwarder->submit(frame, qint64(ms));
        });
    std::uint64_t arrival = 1550059200000;
    qsizetype next = 0;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(10);
    QObject::connect(&feeder, &QTimer::timeout,
                     [&] { feedPiece(feed, list.at(next++ % list.size()), arrival += 10); });
    QElapsedTimer clock;
    std::vector<qint64> gaps;
    qint64 last = -1;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            gaps.push_back(now - last);
        last = now;
    });
    QEventLoop loop;
    QTimer::singleShot(kPaceSeconds * 1000, &loop, &QEventLoop::quit);
    clock.start();
    feeder.start();
    probe.start();
    loop.exec();
    if (gaps.empty())
        return {};
    std::sort(gaps.begin(), gaps.end());
    return {double(gaps.at(gaps.size() * 99 / 100)) / 1e6, double(gaps.back()) / 1e6};
}

void BM_WindowThreadPace(benchmark::State &state)
{
    for (auto _ : state) {
        const Gaps alone = tickGaps(nullptr);
        testing::HttpServerThread server([](const testing::HttpTestServer::Request &) {
            return testing::HttpTestServer::Answer{};
        });
        QTemporaryDir dir;
        forward::Outbox outbox;
        if (!outbox.open(dir.filePath(QStringLiteral("outbox.sqlite")), nullptr))
            state.SkipWithError("no outbox");
        forward::Forwarder forwarder(outbox);
        forwarder.setStation(station(server.url()));
        forwarder.start();
        const Gaps forwarded = tickGaps(&forwarder);
        state.counters["alone_p99_ms"] = alone.p99Ms;
        state.counters["alone_max_ms"] = alone.maxMs;
        state.counters["fwd_p99_ms"] = forwarded.p99Ms;
        state.counters["fwd_max_ms"] = forwarded.maxMs;
        state.counters["p99_ratio"] = forwarded.p99Ms / std::max(alone.p99Ms, 1e-3);
        state.counters["max_ratio"] = forwarded.maxMs / std::max(alone.maxMs, 1e-3);
        // What reached the server meanwhile; the rest waits in the outbox.
        state.counters["delivered"] = double(forwarder.forwarded());
        state.counters["received"] = double(kPaceSeconds) * 10000;
    }
}

// Processor time of the whole process (the network has a thread of its own), so that other work
// on a shared machine counts as little as it can.
BENCHMARK(BM_ReceptionAlone)
    ->Arg(100)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_ReceptionForwarded)
    ->Arg(100)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_Delivery)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_WindowThreadPace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runWithRatios(argc, argv, "BM_ReceptionAlone/100",
                                "the live reception alone, 100 frames a piece");
}
