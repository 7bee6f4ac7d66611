// SPDX-License-Identifier: GPL-3.0-or-later

#include "SerialDevice.h"

#include <algorithm>

namespace torven {

QString SerialDevice::text() const
{
    return QStringLiteral("serial port %1").arg(path);
}

std::optional<SerialDevice> parseSerialDevice(const QString &text)
{
    // A device name may hold colons of its own; only digits after the last one are a speed.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return text.isEmpty() ? std::nullopt
                              : std::optional(SerialDevice{text, SerialDevice::kDefaultBaud});
    const QString path = text.left(colon);
    const QString baudText = text.mid(colon + 1);
    if (path.isEmpty() || baudText.isEmpty() || baudText.size() > 6 ||
        !std::all_of(baudText.begin(), baudText.end(),
                     [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return std::nullopt;
    const qint32 baud = baudText.toInt();
    if (std::find(SerialDevice::kBauds.begin(), SerialDevice::kBauds.end(), baud) ==
        SerialDevice::kBauds.end())
        return std::nullopt;
    return SerialDevice{path, baud};
}

} // namespace torven
