// SPDX-License-Identifier: GPL-3.0-or-later

#include "BenchLog.h"

#include "SampleLogGenerator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace torven::bench {

namespace {

// The C0 bytes in [p, end), found with memchr.
qint64 fendsIn(const char *p, const char *end)
{
    // Each memchr call searches only from p to end, and p moves one past every hit, so each byte
    // is looked at once; for the bytes A, C0, B, C0 the loop counts 2 and then stops when memchr
    // returns null.
    qint64 found = 0;
    while (const void *hit = std::memchr(p, 0xC0, static_cast<std::size_t>(end - p))) {
        ++found;
        p = static_cast<const char *>(hit) + 1;
    }
    return found;
}

} // namespace

const BenchLog &benchLog(qint64 bytes)
{
    // Both statics live until the process exits, so the file stays on disk and each size is
    // generated and written only once per run.
    static QTemporaryDir dir;
    static std::map<qint64, std::unique_ptr<BenchLog>> logs;
    // operator[] inserts an empty slot the first time a size is asked for, which is what the null
    // check below detects.
    auto &slot = logs[bytes];
    if (!slot) {
        slot = std::make_unique<BenchLog>();
        samplegen::Options options;
        options.targetBytes = bytes;
        options.seed = 64;
        slot->bytes = samplegen::generate(options);
        slot->path = dir.filePath(QStringLiteral("bench-%1.kss").arg(bytes));
        QFile file(slot->path);
        // A short write counts as a failure too, and either one ends the whole run.
        if (!file.open(QIODevice::WriteOnly) || file.write(slot->bytes) != slot->bytes.size())
            qFatal("cannot write the benchmark log %s", qPrintable(slot->path));
    }
    return *slot;
}

QString largeLogPath()
{
    const QString path = QStringLiteral(TORVEN_BUILD_DIR "/bench-seed3-1000000000.kss");
    // A missing file reports size 0, so a missing or cut-short file is generated again.
    if (QFileInfo(path).size() >= 1'000'000'000)
        return path;
    std::fprintf(stderr, "generating %s once (torven1-samplegen --seed 3 --bytes 1000000000)\n",
                 qPrintable(path));
    const int status =
        QProcess::execute(QStringLiteral(TORVEN_BIN_DIR "/torven1-samplegen"),
                          {QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--bytes"),
                           QStringLiteral("1000000000"), QStringLiteral("-o"), path});
    // Any nonzero status, including a program that could not be started, gives an empty path.
    return status == 0 ? path : QString();
}

qint64 memchrScanFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 0;
    constexpr qint64 kChunk = 1 << 20;
    auto buffer = std::make_unique<char[]>(kChunk);
    qint64 total = 0;
    qint64 found = 0;
    for (;;) {
        const qint64 n = file.read(buffer.get(), kChunk);
        // 0 marks the end of the file and -1 a read error; both end the scan.
        if (n <= 0)
            break;
        total += n;
        found += fendsIn(buffer.get(), buffer.get() + n);
    }
    // The volatile store keeps the count from being optimised away, since only the byte total is
    // returned.
    volatile qint64 sink = found;
    (void)sink;
    return total;
}

double peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    }
    return 0;
}

void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

double anonResidentBytes()
{
    // Read with plain calls: the sampler thread must not allocate much or take Qt's locks.
    char text[4096];
    FILE *status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    double bytes = 0;
    while (std::fgets(text, sizeof text, status) != nullptr) {
        if (std::strncmp(text, "RssAnon:", 8) == 0) {
            // strtod skips the leading spaces and stops at " kB".
            bytes = std::strtod(text + 8, nullptr) * 1024;
            break;
        }
    }
    std::fclose(status);
    return bytes;
}

AnonPeakSampler::AnonPeakSampler()
{
    // Starting from the current value means a sampler read before its first tick still reports a
    // real figure rather than 0.
    m_peak = anonResidentBytes();
    m_thread = std::thread([this] {
        while (!m_stop.load()) {
            const double now = anonResidentBytes();
            // Only the sampler thread writes m_peak once it is running, so this load-then-store
            // loses no update.
            if (now > m_peak.load())
                m_peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

AnonPeakSampler::~AnonPeakSampler()
{
    m_stop = true;
    // The destructor can wait up to one 5 ms sleep before the thread sees the stop flag.
    m_thread.join();
}

qint64 countFends(const QByteArray &bytes)
{
    return fendsIn(bytes.constData(), bytes.constData() + bytes.size());
}

} // namespace torven::bench
