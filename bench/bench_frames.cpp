// SPDX-License-Identifier: GPL-3.0-or-later

// The Frames window's find over ten million frames, the shape of a log's (a 20-byte time stamp,
// then a 59-byte beacon): a text found nowhere, so every line is made and looked through. Against
// a memchr scan of the same frame bytes in the same run. The ratios printed at the end are what
// matter; absolute figures move with the machine.

#include "RatioReporter.h"

#include "intake/FrameSearch.h"
#include "intake/RawFrameList.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace torven;

namespace {

constexpr qsizetype kFrames = 10'000'000;

struct Frames
{
    RawFrameList list;
    std::vector<std::uint8_t> flat; // the same bytes back to back, for the scan
};

const Frames &frames()
{
    static const std::unique_ptr<Frames> f = [] {
        auto out = std::make_unique<Frames>();
        std::uint32_t x = 12345;
        std::vector<std::uint8_t> frame;
        for (qsizetype i = 0; i < kFrames; ++i) {
            frame.resize(i % 2 == 0 ? 20 : 59);
            for (std::uint8_t &b : frame) {
                x = x * 1664525u + 1013904223u;
                b = static_cast<std::uint8_t>(x >> 24);
                // No hex digit C anywhere, so the text sought is found nowhere; C0 is then also
                // the byte the scan never finds.
                if ((b & 0x0F) == 0x0C)
                    b ^= 0x01;
                if ((b >> 4) == 0x0C)
                    b ^= 0x10;
            }
            out->list.append(frame);
            out->flat.insert(out->flat.end(), frame.begin(), frame.end());
        }
        return out;
    }();
    return *f;
}

void BM_MemchrScan(benchmark::State &state)
{
    const Frames &f = frames();
    for (auto _ : state) {
        const void *hit = std::memchr(f.flat.data(), 0xC0, f.flat.size());
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<qint64>(f.flat.size()));
}

void BM_FindNowhere(benchmark::State &state)
{
    const Frames &f = frames();
    // No line holds a C: every line is made and looked through to its end.
    const QByteArray needle = framesearch::needle(QStringLiteral("c0 c0 c0"));
    for (auto _ : state) {
        const qsizetype found =
            framesearch::find(f.list, f.list.count(), needle, -1, framesearch::Direction::Forward);
        if (found != -1)
            state.SkipWithError("found a text that is nowhere");
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<qint64>(f.flat.size()));
}

BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNowhere)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithRatios(argc, argv, "BM_MemchrScan", "a memchr scan of the frame bytes");
}
