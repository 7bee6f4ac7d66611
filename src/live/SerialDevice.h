// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <optional>

#include <QString>

namespace torven {

// A serial TNC: its device (a port such as /dev/ttyUSB0, or any path, a pseudo-terminal's or a
// link to one) and its speed.
struct SerialDevice
{
    static constexpr qint32 kDefaultBaud = 9600;
    // The speeds a TNC is set to.
    static constexpr std::array<qint32, 8> kBauds{1200,  2400,  4800,  9600,
                                                  19200, 38400, 57600, 115200};

    QString path;
    qint32 baud = kDefaultBaud;

    // "serial port /dev/ttyUSB0"
    QString text() const;
    friend bool operator==(const SerialDevice &, const SerialDevice &) = default;
};

// "DEVICE" or "DEVICE:BAUD", the speed one of kBauds; nothing when the text is not one.
std::optional<SerialDevice> parseSerialDevice(const QString &text);

} // namespace torven
