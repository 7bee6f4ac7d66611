// SPDX-License-Identifier: GPL-3.0-or-later

#include "SampleLogGenerator.h"

#include "decode/TimeText.h"
#include "intake/FrameStream.h"
#include "trends/LimitsFile.h"
#include "trends/Passes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

using namespace torven;

namespace {

struct Seen
{
    double rxTime;
    std::array<double, kParameterCount> values;
};

class Collector : public FrameSink
{
public:
    bool beacon(const StreamBeacon &b) override
    {
        Seen s{timetext::secondsOf(b.rxTime).value_or(-1), {}};
        for (int p = 0; p < kParameterCount; ++p)
            s.values[static_cast<std::size_t>(p)] = b.value(p);
        beacons.push_back(s);
        return true;
    }
    std::vector<Seen> beacons;
};

std::vector<Seen> decode(const QByteArray &log)
{
    Collector c;
    FrameStream stream(c);
    // The stream reads a little past the end it is given.
    QByteArray padded = log;
    padded.append(QByteArray(FrameStream::kReadPadding, '\0'));
    const auto *p = reinterpret_cast<const std::uint8_t *>(padded.constData());
    stream.feed(p, p + log.size());
    stream.endOfLog();
    return c.beacons;
}

} // namespace

class TestSampleGen : public QObject
{
    Q_OBJECT

private slots:
    void withoutPassesTheLogStaysAsItWas_data();
    void withoutPassesTheLogStaysAsItWas();
    void passesComeEveryOrbit();
    void theExampleLogIsThisGenerator();
};

void TestSampleGen::withoutPassesTheLogStaysAsItWas_data()
{
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<qint64>("beacons");
    QTest::addColumn<bool>("ms");
    QTest::addColumn<QByteArray>("sha256");
    // What the generator wrote before passes existed: benchmarks and tests rely on these bytes.
    QTest::newRow("text stamps")
        << quint64(1) << qint64(100) << false
        << QByteArray("67e61c8baf04a5ccd9abd224cd9b6d6f28960ee52853b1ed70cf048ee84f2ff6");
    QTest::newRow("millisecond stamps")
        << quint64(3) << qint64(5000) << true
        << QByteArray("e646f8fb20ba2b8f8a4350fffef8ee2667228db5cf98cb4343043b6cacab9f49");
}

void TestSampleGen::withoutPassesTheLogStaysAsItWas()
{
    QFETCH(quint64, seed);
    QFETCH(qint64, beacons);
    QFETCH(bool, ms);
    QFETCH(QByteArray, sha256);
    samplegen::Options o;
    o.seed = seed;
    o.beacons = beacons;
    o.stamps = ms ? samplegen::StampStyle::Milliseconds : samplegen::StampStyle::Text;
    QCOMPARE(QCryptographicHash::hash(samplegen::generate(o), QCryptographicHash::Sha256).toHex(),
             sha256);
}

void TestSampleGen::passesComeEveryOrbit()
{
    samplegen::Options o;
    o.passes = true;
    o.beacons = 4000;
    const std::vector<Seen> seen = decode(samplegen::generate(o));
    QCOMPARE(qint64(seen.size()), o.beacons);
    std::vector<double> times;
    for (const Seen &s : seen)
        times.push_back(s.rxTime);
    QVERIFY(std::is_sorted(times.begin(), times.end()));
    const std::vector<Pass> passes =
        splitPasses(std::span<const double>(times), kDefaultGapSeconds);
    // A few minutes each, starting about an orbit (or two, a pass missed) after the one before.
    QVERIFY2(passes.size() > 60, qPrintable(QString::number(passes.size())));
    for (std::size_t i = 0; i < passes.size(); ++i) {
        QVERIFY(passes[i].duration() >= 150 && passes[i].duration() <= 560);
        if (i > 0) {
            const double orbits = (passes[i].start - passes[i - 1].start) / (95 * 60.0);
            QVERIFY2(std::abs(orbits - std::round(orbits)) < 0.2 && orbits > 0.7,
                     qPrintable(QString::number(orbits)));
        }
    }
    // The battery swings with the orbit, and dips out of the example's limits now and then; the
    // uptime rises and is reset by reboots that count up the OBC resets.
    double low = 1e9;
    double high = -1e9;
    int resets = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        low = std::min(low, seen[i].values[18]);
        high = std::max(high, seen[i].values[18]);
        if (i > 0 && seen[i].values[2] < seen[i - 1].values[2]) {
            ++resets;
            QCOMPARE(seen[i].values[1], seen[i - 1].values[1] + 1);
        }
        QCOMPARE(seen[i].values[7], std::floor(seen[i].values[7])); // on-board time is set
    }
    QVERIFY(high - low >= 0.6);
    QVERIFY(low < 7.0);
    QVERIFY(resets >= 1);
}

// examples/passes.kss is `torven1-samplegen --passes --beacons 3500`, and examples/limits.ini
// reads without a fault.
void TestSampleGen::theExampleLogIsThisGenerator()
{
    samplegen::Options o;
    o.passes = true;
    o.beacons = 3500;
    QFile example(QStringLiteral(TORVEN_SOURCE_DIR "/examples/passes.kss"));
    QVERIFY(example.open(QIODevice::ReadOnly));
    QVERIFY(example.readAll() == samplegen::generate(o));
    const LimitsReadResult limits =
        readLimitsFile(QStringLiteral(TORVEN_SOURCE_DIR "/examples/limits.ini"));
    QVERIFY2(limits.ok(), qPrintable(limits.message(QStringLiteral("limits.ini"))));
    QVERIFY(limits.limits.has(18));
}

QTEST_GUILESS_MAIN(TestSampleGen)
#include "tst_samplegen.moc"
