// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace torven::bench {

// After the usual table, every benchmark of the run as a ratio to a baseline measured in the same
// run (a memchr scan of the same bytes): its throughput where it counts bytes, and its time.
// Absolute figures move with the machine and its load; the ratios are what matter. With
// repetitions, the median stands for a benchmark.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter(std::string baseline, std::string baselineText)
        : m_baseline(std::move(baseline)), m_baselineText(std::move(baselineText))
    {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const std::string name = nameOf(run);
            Figures &f = m_figures[name];
            // The time the benchmark is measured by: processor time unless it asked for real or
            // manual time, so that the time and the rate ratios agree.
            const double time = run.run_name.time_type.empty() ? run.GetAdjustedCPUTime()
                                                               : run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate || f.seconds == 0)
                f.seconds = time / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                f.rate = it->second.value;
            if (m_order.empty() || m_order.back() != name)
                m_order.push_back(name);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto base = m_figures.find(m_baseline);
        if (base == m_figures.end() || base->second.seconds <= 0)
            return;
        const Figures &b = base->second;
        std::printf("\nAs a ratio to %s (%.3f ms, %.0f MB/s) in this run:\n",
                    m_baselineText.c_str(), b.seconds * 1e3, b.rate / 1e6);
        std::printf("  %-52s %12s %9s %12s\n", "benchmark", "time", "time/base", "rate/base");
        std::vector<std::string> seen;
        for (const std::string &name : m_order) {
            if (std::find(seen.begin(), seen.end(), name) != seen.end())
                continue;
            seen.push_back(name);
            const Figures &f = m_figures[name];
            std::printf("  %-52s %9.3f ms %9.4f", name.c_str(), f.seconds * 1e3,
                        f.seconds / b.seconds);
            if (f.rate > 0 && b.rate > 0)
                std::printf(" %12.3f", f.rate / b.rate);
            std::printf("\n");
        }
    }

private:
    // The function and its arguments: "BM_Zoom/15000000".
    static std::string nameOf(const Run &run)
    {
        return run.run_name.args.empty() ? run.run_name.function_name
                                         : run.run_name.function_name + "/" + run.run_name.args;
    }

    struct Figures
    {
        double seconds = 0;
        double rate = 0;
    };
    std::string m_baseline;
    std::string m_baselineText;
    std::map<std::string, Figures> m_figures;
    std::vector<std::string> m_order;
};

// The main() of a benchmark program: every benchmark of it, then the ratios to `baseline`.
inline int runWithRatios(int argc, char **argv, const std::string &baseline,
                         const std::string &baselineText)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(baseline, baselineText);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace torven::bench
