// SPDX-License-Identifier: GPL-3.0-or-later

// "Go to beacon…" by reception time over 10^5 to 10^7 beacons, each with a time stamp of its
// own, looking for the last one (every beacon is looked at). Against a plain scan that compares
// every beacon's reception-time bytes with the text sought: the least a search by time could do.
// The ratio printed at the end is what matters; absolute figures move with the machine.

#include "decode/BeaconFormat.h"
#include "decode/BeaconLookup.h"
#include "decode/RecordStore.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

using namespace torven;

namespace {

// One beacon's bytes for every record: the search reads only the reception times.
const std::array<std::uint8_t, kBeaconPayloadLength> kPayload{};

QByteArray stamp(int i)
{
    // One second apart from 2019-02-13 00:00:00, days as they come.
    const int day = 13 + i / 86400;
    const int s = i % 86400;
    return QStringLiteral("2019-%1-%2 %3:%4:%5")
        .arg(2 + (day - 1) / 28, 2, 10, QLatin1Char('0'))
        .arg((day - 1) % 28 + 1, 2, 10, QLatin1Char('0'))
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

const RecordStore &storeOf(int count)
{
    static std::map<int, std::unique_ptr<RecordStore>> stores;
    auto &store = stores[count];
    if (!store) {
        store = std::make_unique<RecordStore>();
        for (int i = 0; i < count; ++i)
            store->append(kPayload.data(), stamp(i));
    }
    return *store;
}

void BM_CompareEveryTime(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const RecordStore &records = storeOf(count);
    const QByteArray sought = stamp(count - 1);
    for (auto _ : state) {
        int found = 0;
        for (int slot = 1; slot <= count; ++slot) {
            const ReceptionTime rx = records.rxTime(slot);
            const QByteArrayView text = rx.view();
            if (text.size() == sought.size() &&
                std::memcmp(text.data(), sought.data(), std::size_t(text.size())) == 0)
                found = slot;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_FirstAtOrAfter(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const RecordStore &records = storeOf(count);
    const auto sought = beaconlookup::timeKey(stamp(count - 1));
    for (auto _ : state) {
        const int found = beaconlookup::firstAtOrAfter(records, *sought);
        if (found != count)
            state.SkipWithError("the last beacon was not found");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_CompareEveryTime)
    ->RangeMultiplier(10)
    ->Range(100000, 10000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FirstAtOrAfter)
    ->RangeMultiplier(10)
    ->Range(100000, 10000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Prints the search's rate as a ratio to the plain comparison over the same beacons.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                m_rates[run.run_name.args][run.run_name.function_name] = it->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nBeacons looked at per second, as a ratio to the plain comparison:\n");
        for (const auto &[beacons, rates] : m_rates) {
            const auto base = rates.find("BM_CompareEveryTime");
            const auto search = rates.find("BM_FirstAtOrAfter");
            if (base == rates.end() || search == rates.end() || base->second <= 0)
                continue;
            std::printf("  %9s beacons: search %6.1f M/s, comparison %6.1f M/s, ratio %.3f\n",
                        beacons.c_str(), search->second / 1e6, base->second / 1e6,
                        search->second / base->second);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> m_rates;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
