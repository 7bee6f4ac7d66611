// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <atomic>
#include <thread>

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace torven::bench {

// A generated log of at least `bytes` bytes, written once to a temporary file and kept for the
// whole run, so every benchmark reads the same bytes from the page cache.
struct BenchLog
{
    QByteArray bytes;
    QString path;
};

const BenchLog &benchLog(qint64 bytes);

// The baseline of every reading benchmark: find each C0 byte with memchr, the fastest a reader
// could possibly touch every byte once. Returns how many there are.
qint64 countFends(const QByteArray &bytes);

// Swallows output, counting it, so writing costs only the formatting.
class NullDevice : public QIODevice
{
public:
    NullDevice() { open(QIODevice::WriteOnly); }
    qint64 written = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override
    {
        written += len;
        return len;
    }
};

// The 1 GB log the window is measured with, as a user makes it:
// torven1-samplegen --seed 3 --bytes 1000000000. Generated once into the build folder (never
// committed) and kept there for later runs. Its path; empty when it cannot be made.
QString largeLogPath();

// A memchr scan for C0 over a file, read in chunks of 1 MiB as the reader reads: the fastest a
// reader could possibly touch every byte once. Returns the bytes scanned.
qint64 memchrScanFile(const QString &path);

// Peak resident memory of this process (VmHWM) in bytes, and a reset of that peak to what is
// resident now, so a measurement sees only its own peak.
double peakResidentBytes();
void resetPeakResident();
// Private (anonymous) resident memory now: RssAnon. The pages of a mapped file are not in it.
double anonResidentBytes();

// The highest RssAnon while it lives, looked at every few milliseconds on a thread of its own:
// the kernel keeps no peak of private memory alone.
class AnonPeakSampler
{
public:
    AnonPeakSampler();
    ~AnonPeakSampler();
    AnonPeakSampler(const AnonPeakSampler &) = delete;
    AnonPeakSampler &operator=(const AnonPeakSampler &) = delete;
    double peak() const { return m_peak.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_peak{0};
    std::thread m_thread;
};

} // namespace torven::bench
