// SPDX-License-Identifier: GPL-3.0-or-later

#include "SampleLogGenerator.h"

#include "intake/KissEncoder.h"
#include "intake/TimeStamp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace torven::samplegen {

namespace {

// splitmix64: small, fast and the same on every platform (the standard distributions are not).
class Random
{
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // lo..hi inclusive
    int between(int lo, int hi)
    {
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    bool chance(int percent) { return between(1, 100) <= percent; }

private:
    std::uint64_t m_state;
};

void putLE(QByteArray &frame, int position, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        frame[position + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

QByteArray textStamp(std::uint32_t unixTime)
{
    // Written as a ground station writes it; the reader's own formatter gives the same text.
    char text[19];
    timestamp::formatMilliseconds(std::uint64_t(unixTime) * 1000, text);
    QByteArray frame(1, '\0');
    frame.append(text, 19);
    return frame;
}

QByteArray millisecondStamp(std::uint32_t unixTime, int ms)
{
    QByteArray frame(timestamp::kMillisecondsFrameLength, '\0');
    timestamp::millisecondsFrame(std::uint64_t(unixTime) * 1000 + static_cast<std::uint64_t>(ms),
                                 reinterpret_cast<std::uint8_t *>(frame.data()));
    return frame;
}

QByteArray stampFrame(const Options &options, std::uint32_t received, Random &rnd)
{
    return options.stamps == StampStyle::Text ? textStamp(received)
                                              : millisecondStamp(received, rnd.between(0, 999));
}

std::uint8_t clampByte(double v)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

QByteArray generatePasses(const Options &options);

} // namespace

QByteArray kissWrap(const QByteArray &frame)
{
    QByteArray out;
    appendKissFrame(out, std::span(reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                   static_cast<std::size_t>(frame.size())));
    return out;
}

QByteArray beaconFrame(const BeaconFields &f)
{
    QByteArray frame(59, '\0');
    frame[0] = 0x00; // KISS data frame, port 0
    for (int i = 0; i < 6; ++i) {
        frame[1 + i] = static_cast<char>(static_cast<std::uint8_t>(f.destination[i]) << 1);
        frame[8 + i] = static_cast<char>(static_cast<std::uint8_t>(f.source[i]) << 1);
    }
    frame[7] = static_cast<char>(0x60);  // destination SSID 0
    frame[14] = static_cast<char>(0x61); // source SSID 0, last address
    frame[15] = 0x03;                    // UI frame
    frame[16] = static_cast<char>(0xF0); // no layer 3
    for (int i = 0; i < 5; ++i)
        frame[17 + i] = f.text[i];
    frame[22] = static_cast<char>(f.mode);
    putLE(frame, 23, f.obcResets, 4);
    putLE(frame, 27, f.uptime, 4);
    frame[31] = static_cast<char>(f.gyroNorm);
    putLE(frame, 32, f.epsResets, 4);
    frame[36] = static_cast<char>(f.bootCause);
    frame[37] = static_cast<char>(f.batteryMode);
    putLE(frame, 38, f.unixTime, 4);
    for (int i = 0; i < 7; ++i)
        frame[42 + i] = static_cast<char>(f.temperatures[i]);
    for (int i = 0; i < 4; ++i)
        frame[49 + i] = static_cast<char>(f.voltages[i]);
    for (int i = 0; i < 3; ++i)
        putLE(frame, 53 + 2 * i, f.currents[i], 2);
    return frame;
}

QByteArray generate(const Options &options)
{
    if (options.passes)
        return generatePasses(options);
    Random rnd(options.seed);
    QByteArray log;
    if (options.targetBytes > 0)
        log.reserve(options.targetBytes + 256);
    BeaconFields f;
    f.obcResets = static_cast<std::uint32_t>(rnd.between(3, 40));
    f.epsResets = static_cast<std::uint32_t>(rnd.between(1, 12));
    f.uptime = static_cast<std::uint32_t>(rnd.between(100, 50000));
    f.unixTime = options.firstUnixTime;
    int temps[7];
    for (int &t : temps)
        t = rnd.between(5, 30);

    for (qint64 n = 0;; ++n) {
        if (options.targetBytes > 0 ? log.size() >= options.targetBytes : n >= options.beacons)
            break;
        // Passes come and go: mostly a beacon a minute, now and then a gap of hours, a reboot.
        std::uint32_t step = static_cast<std::uint32_t>(rnd.between(55, 65));
        if (rnd.chance(2))
            step += static_cast<std::uint32_t>(rnd.between(3600, 5 * 3600));
        f.unixTime += step;
        f.uptime += step;
        if (rnd.chance(1)) {
            f.uptime = static_cast<std::uint32_t>(rnd.between(5, 60));
            ++f.obcResets;
            f.bootCause = static_cast<std::uint8_t>(rnd.between(0, 5));
            f.mode = 0;
        } else {
            f.mode = rnd.chance(95) ? 1 : 2;
        }
        if (rnd.chance(1))
            ++f.epsResets;
        f.gyroNorm = static_cast<std::uint8_t>(rnd.between(0, 12));
        f.batteryMode = static_cast<std::uint8_t>(rnd.chance(90) ? 3 : rnd.between(0, 2));
        for (int i = 0; i < 7; ++i) {
            temps[i] = std::clamp(temps[i] + rnd.between(-2, 2), 0, 40);
            f.temperatures[i] = static_cast<std::uint8_t>(128 + temps[i]);
        }
        f.voltages[0] = static_cast<std::uint8_t>(rnd.chance(90) ? 33 : 32);
        f.voltages[1] = static_cast<std::uint8_t>(rnd.chance(70) ? 50 : rnd.between(0, 49));
        f.voltages[2] = static_cast<std::uint8_t>(rnd.chance(90) ? 33 : 34);
        f.voltages[3] = static_cast<std::uint8_t>(rnd.between(74, 84));
        f.currents[0] = static_cast<std::uint16_t>(rnd.between(0, 400));
        f.currents[1] = static_cast<std::uint16_t>(rnd.chance(50) ? 0 : rnd.between(100, 1800));
        f.currents[2] = static_cast<std::uint16_t>(rnd.between(150, 700));

        const std::uint32_t received = f.unixTime + static_cast<std::uint32_t>(rnd.between(0, 2));
        log += kissWrap(options.stamps == StampStyle::Text
                            ? textStamp(received)
                            : millisecondStamp(received, rnd.between(0, 999)));
        log += kissWrap(beaconFrame(f));
        if (rnd.chance(3)) // now and then a frame that is not a beacon: an acknowledgement
            log += kissWrap(QByteArray("\x00\x82\xA0\xA4\xA6\x40\x40\x60"
                                       "ACK",
                                       11));
    }
    return log;
}

} // namespace torven::samplegen

namespace torven::samplegen {

namespace {

// Beacons as a ground station receives them: a pass of 3 to 9 minutes every orbit, a beacon
// every 8 to 12 seconds, a missed pass now and then. The battery charges in sunlight and drains
// in eclipse, the temperatures follow it and drift with the season, the uptime rises until a
// reboot (about every two days) puts it back, and about once a day something leaves its normal
// range for a pass: a battery dip with the satellite in SAFE mode, or a hot radio.
QByteArray generatePasses(const Options &options)
{
    constexpr double kOrbit = 95.0 * 60;
    constexpr double kTwoPi = 2 * std::numbers::pi;
    Random rnd(options.seed);
    QByteArray log;
    if (options.targetBytes > 0)
        log.reserve(options.targetBytes + 256);
    BeaconFields f;
    f.obcResets = static_cast<std::uint32_t>(rnd.between(3, 40));
    f.epsResets = static_cast<std::uint32_t>(rnd.between(1, 12));
    const double phase0 = rnd.between(0, 359) * std::numbers::pi / 180;
    double bootTime = options.firstUnixTime - rnd.between(1000, 100000);
    std::array<double, 7> base{};
    for (double &b : base)
        b = rnd.between(5, 20);
    // The pass within the orbit the station sees, moving a little from orbit to orbit.
    double passOffset = rnd.between(0, 3000);
    qint64 n = 0;
    auto done = [&] {
        return options.targetBytes > 0 ? log.size() >= options.targetBytes : n >= options.beacons;
    };
    for (qint64 orbit = 0; !done(); ++orbit) {
        passOffset = std::clamp(passOffset + rnd.between(-400, 400), 0.0, kOrbit - 600);
        if (rnd.chance(8))
            continue; // the station missed this one
        const double start =
            options.firstUnixTime + static_cast<double>(orbit) * kOrbit + passOffset;
        const double length = rnd.between(180, 540);
        // Something out of the ordinary in about one pass a day.
        const bool batteryDip = rnd.chance(4);
        const bool hotRadio = !batteryDip && rnd.chance(3);
        if (rnd.chance(3)) {
            bootTime = start - rnd.between(10, 600); // rebooted since the last pass
            ++f.obcResets;
            f.bootCause = static_cast<std::uint8_t>(rnd.between(0, 5));
            if (rnd.chance(30))
                ++f.epsResets;
        }
        for (double t = start; t < start + length && !done(); t += rnd.between(8, 12), ++n) {
            const double sun = std::sin(kTwoPi * t / kOrbit + phase0); // -1 eclipse .. 1 sun
            const double season = std::sin(kTwoPi * (t - options.firstUnixTime) / (14 * 86400.0));
            const auto now = static_cast<std::uint32_t>(t);
            f.unixTime = now;
            f.uptime = static_cast<std::uint32_t>(t - bootTime);
            f.mode = f.uptime < 120 ? 0 : batteryDip ? 2 : 1;
            f.gyroNorm = static_cast<std::uint8_t>(rnd.between(0, 4) + (f.uptime < 600 ? 6 : 0));
            f.batteryMode = static_cast<std::uint8_t>(sun > 0 ? 3 : 2);
            double volt = 78 + 3.5 * sun + rnd.between(-1, 1);
            if (batteryDip)
                volt -= 10 + rnd.between(0, 2);
            f.voltages[3] = clampByte(volt);
            f.voltages[0] = static_cast<std::uint8_t>(rnd.chance(95) ? 33 : 32);
            f.voltages[1] = static_cast<std::uint8_t>(f.mode == 1 && rnd.chance(40) ? 50 : 0);
            f.voltages[2] = static_cast<std::uint8_t>(rnd.chance(90) ? 33 : 34);
            for (std::size_t i = 0; i < base.size(); ++i) {
                // The battery lags and swings least; the outside parts swing most.
                const double swing = i == 2 ? 3 : i == 3 || i == 4 ? 12 : 7;
                double temp = base[i] + 4 * season + swing * sun + rnd.between(-1, 1);
                if (hotRadio && i == 5)
                    temp += 25 + rnd.between(0, 5);
                f.temperatures[i] = clampByte(128 + temp);
            }
            f.currents[0] = static_cast<std::uint16_t>(f.voltages[1] ? rnd.between(200, 400) : 0);
            f.currents[1] =
                static_cast<std::uint16_t>(sun > 0 ? 900 + 800 * sun + rnd.between(-50, 50) : 0);
            f.currents[2] =
                static_cast<std::uint16_t>(rnd.between(250, 350) + (hotRadio ? 300 : 0));
            const std::uint32_t received = now + static_cast<std::uint32_t>(rnd.between(0, 2));
            log += kissWrap(stampFrame(options, received, rnd));
            log += kissWrap(beaconFrame(f));
        }
    }
    return log;
}

} // namespace

} // namespace torven::samplegen
