// SPDX-License-Identifier: GPL-3.0-or-later

// The command-line decoder on a 200 MB generated log, against a memchr scan for C0 over the same
// bytes in the same run: the real torven1-decode (its output to /dev/null) for --frames, --csv
// and --json, the same writer code in this process, and the line formatting alone, all by the
// clock on the wall. The ratio lines at the end are what matters; absolute figures move with the
// machine and its load. On a busy machine the program's counters matter more: each run of it
// against a scan made right before it (`wall`), and the same by processor time (`cpu`).
//
//   build/release/bin/bench_cli [--benchmark_repetitions=5]
//   TORVEN_BENCH_LOG_MB=1000 build/release/bin/bench_cli   (another log size)

#include "BenchLog.h"
#include "RatioReporter.h"

#include "cli/LineRelay.h"
#include "cli/LineWriter.h"
#include "cli/OutputBuffer.h"
#include "export/CsvFormat.h"
#include "export/JsonLinesFormat.h"
#include "intake/FrameStream.h"
#include "intake/LogStreamReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QIODevice>

using namespace torven;

extern char **environ;

namespace {

qint64 logBytes()
{
    const char *mb = std::getenv("TORVEN_BENCH_LOG_MB");
    const qint64 n = mb != nullptr ? std::atoll(mb) : 0;
    return (n > 0 ? n : 200) * 1000 * 1000;
}

const bench::BenchLog &theLog()
{
    return bench::benchLog(logBytes());
}

void BM_MemchrScanC0(benchmark::State &state)
{
    const QByteArray &bytes = theLog().bytes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::countFends(bytes));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

double secondsOf(const timeval &t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The real program, as a user runs it: start, read the log from the page cache, write every line
// to /dev/null, end; timed by the clock on the wall from its start to its end, which is what a
// user waits for and what the second core shortens.
//
// On a shared machine the load moves from one second to the next, so each run of the program
// comes right after a scan of its own, and the counters give the two side by side: `wall` is
// the throughput of the program against that of the scans just before it, both by the wall
// clock; `cpu` the same by processor time (the program's both threads together, from its
// rusage, against the scan's thread).
void BM_Executable(benchmark::State &state, const char *format)
{
    const bench::BenchLog &log = theLog();
    const QByteArray program = QByteArrayLiteral(TORVEN_BIN_DIR "/torven1-decode");
    const QByteArray path = QFile::encodeName(log.path);
    double scanWall = 0;
    double scanCpu = 0;
    double runWall = 0;
    double runCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto scanStarted = std::chrono::steady_clock::now();
        const double scanCpuStarted = threadSeconds();
        benchmark::DoNotOptimize(bench::countFends(log.bytes));
        scanCpu += threadSeconds() - scanCpuStarted;
        scanWall +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - scanStarted).count();
        state.ResumeTiming();

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(format),
                        const_cast<char *>(path.constData()), nullptr};
        pid_t pid = 0;
        const auto started = std::chrono::steady_clock::now();
        const int error = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        struct rusage usage
        {};
        if (error != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("torven1-decode failed");
            break;
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(wall);
        runWall += wall;
        runCpu += secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    }
    state.SetBytesProcessed(state.iterations() * log.bytes.size());
    if (runWall > 0 && runCpu > 0) {
        state.counters["wall"] = scanWall / runWall;
        state.counters["cpu"] = scanCpu / runCpu;
    }
}

// The program's reading and writing code in this process, into a device that swallows the lines.
void BM_StreamWriter(benchmark::State &state, cli::LineFormat format)
{
    const bench::BenchLog &log = theLog();
    const LogName name = LogName::file(QFile::encodeName(log.path), log.path);
    qint64 written = 0;
    for (auto _ : state) {
        bench::NullDevice out;
        cli::OutputBuffer buffer(out);
        cli::LineWriter writer(format, buffer);
        FrameStream stream(writer);
        LogStreamReader reader;
        OpenOutcome opened = reader.open(name);
        if (opened.problem || !writer.begin()) {
            state.SkipWithError("cannot read the log");
            break;
        }
        reader.read(opened.log, name, stream);
        writer.finish();
        written = out.written;
    }
    state.SetBytesProcessed(state.iterations() * log.bytes.size());
    state.counters["output_per_log_byte"] =
        static_cast<double>(written) / static_cast<double>(log.bytes.size());
}

// The same through the relay that puts the writer on a second thread, as the program runs it;
// timed by the wall clock.
void BM_StreamRelay(benchmark::State &state, cli::LineFormat format)
{
    const bench::BenchLog &log = theLog();
    const LogName name = LogName::file(QFile::encodeName(log.path), log.path);
    double cpu = 0;
    for (auto _ : state) {
        bench::NullDevice out;
        cli::OutputBuffer buffer(out);
        cli::LineWriter writer(format, buffer);
        LogStreamReader reader;
        cli::LineRelay relay(writer, format == cli::LineFormat::Frames, reader);
        FrameStream stream(relay);
        OpenOutcome opened = reader.open(name);
        if (opened.problem || !writer.begin()) {
            state.SkipWithError("cannot read the log");
            break;
        }
        const double cpuStarted = processSeconds();
        relay.start();
        reader.read(opened.log, name, stream);
        relay.finish();
        writer.finish();
        cpu += processSeconds() - cpuStarted;
    }
    state.SetBytesProcessed(state.iterations() * log.bytes.size());
    // Processor time of both threads together, per run.
    state.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
}

// The beacons of the log, decoded once: where each one's bytes and reception time are.
struct Beacons : FrameSink
{
    std::vector<QByteArray> payloads;
    std::vector<QByteArray> rxTimes;
    bool beacon(const StreamBeacon &b) override
    {
        payloads.emplace_back(reinterpret_cast<const char *>(b.payload), kBeaconPayloadLength);
        rxTimes.push_back(b.rxTime.toByteArray());
        return true;
    }
};

const Beacons &theBeacons()
{
    static Beacons beacons = [] {
        Beacons b;
        FrameStream stream(b);
        QByteArray bytes = theLog().bytes;
        const auto n = static_cast<std::size_t>(bytes.size());
        bytes.append(QByteArray(FrameStream::kReadPadding, '\0'));
        const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
        stream.feed(p, p + n);
        stream.endOfLog();
        return b;
    }();
    return beacons;
}

// Formatting alone: every beacon's line into a buffer that is reused, nothing read or written.
template <bool Json> void BM_FormatLines(benchmark::State &state)
{
    const Beacons &beacons = theBeacons();
    const BeaconNumberTexts numbers;
    jsonlines::Formatter json;
    std::vector<char> line(std::max(csv::kMaxLineLength, jsonlines::kMaxLineLength) + 64);
    for (auto _ : state) {
        std::size_t total = 0;
        for (std::size_t i = 0; i < beacons.payloads.size(); ++i) {
            const auto *payload =
                reinterpret_cast<const std::uint8_t *>(beacons.payloads[i].constData());
            const char *end =
                Json ? json.writeLine(line.data(), static_cast<qint64>(i + 1), beacons.rxTimes[i],
                                      payload)
                     : csv::writeLine(line.data(), beacons.rxTimes[i], payload, numbers);
            total += static_cast<std::size_t>(end - line.data());
        }
        benchmark::DoNotOptimize(total);
    }
    // Counted against the log the beacons came from, so the ratio compares with the others.
    state.SetBytesProcessed(state.iterations() * theLog().bytes.size());
}

// Throughput by the clock on the wall throughout, the scan first: it is the baseline of the
// ratios printed at the end. The writers in this process and the formatting run on one thread.
BENCHMARK(BM_MemchrScanC0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Executable, frames, "--frames")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);
BENCHMARK_CAPTURE(BM_Executable, csv, "--csv")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);
BENCHMARK_CAPTURE(BM_Executable, json, "--json")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);
BENCHMARK_CAPTURE(BM_StreamWriter, frames, cli::LineFormat::Frames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_StreamWriter, csv, cli::LineFormat::Csv)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_StreamWriter, json, cli::LineFormat::Json)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_StreamRelay, frames, cli::LineFormat::Frames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_StreamRelay, csv, cli::LineFormat::Csv)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_StreamRelay, json, cli::LineFormat::Json)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_FormatLines, false)
    ->Name("BM_FormatLines/csv")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_FormatLines, true)
    ->Name("BM_FormatLines/json")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithRatios(argc, argv, "BM_MemchrScanC0", "the memchr scan for C0");
}
