// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>

#include <QByteArray>

namespace torven::samplegen {

enum class StampStyle
{
    Text,         // a text frame "YYYY-MM-DD hh:mm:ss" before each beacon
    Milliseconds, // a 9-byte frame, command 0x09, milliseconds since 1970 big-endian
};

struct Options
{
    std::uint64_t seed = 1;
    qint64 beacons = 100;   // how many beacons, unless targetBytes is set
    qint64 targetBytes = 0; // when > 0: write beacons until the log has at least this size
    StampStyle stamps = StampStyle::Text;
    std::uint32_t firstUnixTime = 1550059200; // 2019-02-13 12:00:00
    // Beacons in passes: a burst of a few minutes every orbit (about 95 minutes), values that
    // follow the orbit and drift, now and then an excursion. Off: the log is the one it always was.
    bool passes = false;
};

// A KISS log of TORVEN-1 beacons with plausible values, the same bytes for the same options.
QByteArray generate(const Options &options);

// The 59 bytes of one beacon frame (command byte first), unescaped. Fields as the beacon carries
// them; used by the generator and by tests that want a beacon with chosen values.
struct BeaconFields
{
    std::uint8_t mode = 1;
    std::uint32_t obcResets = 0;
    std::uint32_t uptime = 0;
    std::uint8_t gyroNorm = 0;
    std::uint32_t epsResets = 0;
    std::uint8_t bootCause = 0;
    std::uint8_t batteryMode = 0;
    std::uint32_t unixTime = 0;
    std::uint8_t temperatures[7] = {128, 128, 128, 128, 128, 128, 128}; // excess-128
    std::uint8_t voltages[4] = {33, 50, 33, 80};                        // tenths of a volt
    std::uint16_t currents[3] = {0, 0, 0};                              // mA
    char destination[7] = "CQ    ";
    char source[7] = "TORV1 ";
    char text[6] = "TORV1";
};
QByteArray beaconFrame(const BeaconFields &fields);

// FEND, the frame with FEND and FESC escaped, FEND.
QByteArray kissWrap(const QByteArray &frame);

} // namespace torven::samplegen
