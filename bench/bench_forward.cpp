// SPDX-License-Identifier: GPL-3.0-or-later

// Forwarding during live reception: 10,000 beacon frames taken in as the window takes them (the
// live framing, arrival stamps, the session), alone and with every frame forwarded (a request
// body built and stored in the SQLite outbox, one transaction for the frames of 20 ms at 10,000
// frames a second, as the forwarder's store timer gathers them), in pieces of 100 and of 10
// frames from the radio. Then delivering 10,000 frames from the outbox to a local HTTP
// server in the same process. The ratios to the reception alone say what forwarding costs the
// window; frames per second say whether it keeps up with 10,000 a second.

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

using namespace torven;

namespace {

constexpr int kFrames = 10000;
// The frames one outbox transaction takes at 10,000 frames a second.
constexpr int kFramesPerStore = 10000 * forward::Forwarder::kStoreDelayMs / 1000;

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

void feedAll(LiveFeed &feed, const QList<QByteArray> &list, forward::Forwarder *forwarder)
{
    std::uint64_t arrival = 1550059200000;
    const qsizetype piecesPerStore =
        std::max<qsizetype>(1, kFramesPerStore * list.size() / kFrames);
    qsizetype fed = 0;
    for (const QByteArray &piece : list) {
        // The framer reads a little past the end it is given.
        QByteArray padded = piece;
        padded.append(QByteArray(LiveFeed::kReadPadding, '\0'));
        const auto *p = reinterpret_cast<const std::uint8_t *>(padded.constData());
        feed.feed(p, p + piece.size(), ++arrival);
        if (forwarder && ++fed % piecesPerStore == 0)
            forwarder->flush(); // what the store timer does
    }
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runWithRatios(argc, argv, "BM_ReceptionAlone/100",
                                "the live reception alone, 100 frames a piece");
}
