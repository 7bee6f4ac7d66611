// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace torven::bench {

// Prints every benchmark's throughput as a ratio to a baseline of the same run (a memchr scan of
// the same bytes): figures that mean something on a loaded or a different machine.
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
            // With repetitions, the median stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                m_rates[run.run_name.function_name] = it->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto base = m_rates.find(m_baseline);
        if (base == m_rates.end() || base->second <= 0)
            return;
        std::printf("\nThroughput as a ratio to %s (%.0f MB/s) in this run:\n", m_baselineText.c_str(),
                    base->second / 1e6);
        for (const auto &[name, rate] : m_rates)
            std::printf("  %-32s %8.0f MB/s  %.3f\n", name.c_str(), rate / 1e6, rate / base->second);
    }

private:
    std::string m_baseline;
    std::string m_baselineText;
    std::map<std::string, double> m_rates;
};

} // namespace torven::bench
