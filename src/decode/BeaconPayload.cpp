// SPDX-License-Identifier: GPL-3.0-or-later

#include "BeaconPayload.h"

namespace torven::payload {

// Fills all 15 characters: five destination characters from positions 1..5, " -> ", then six
// source characters from positions 8..13.
QString callSigns(const std::uint8_t *payload)
{
    // Destination positions 1..5 (its sixth character is not shown), then source 8..13.
    QString text(15, Qt::Uninitialized);
    QChar *out = text.data();
    for (int p = 1; p <= 5; ++p)
        *out++ = QChar(addressChar(payload[p - 1]));
    for (char c : {' ', '-', '>', ' '})
        *out++ = QLatin1Char(c);
    for (int p = 8; p <= 13; ++p)
        *out++ = QChar(addressChar(payload[p - 1]));
    return text;
}

QString beaconText(const std::uint8_t *payload)
{
    // Five bytes from frame position 17 on, read as Latin-1. NUL bytes stay in the text here.
    return QString::fromLatin1(reinterpret_cast<const char *>(payload + 16), 5);
}

BeaconRecord record(const std::uint8_t *payload, QByteArrayView rxTime)
{
    BeaconRecord r;
    // Each of the 22 values goes through rawField and fromRaw, in table order.
    for (int i = 0; i < kParameterCount; ++i)
        r.values[static_cast<std::size_t>(i)] = value(payload, i);
    r.callSigns = callSigns(payload);
    r.rxTime = QString::fromLatin1(rxTime);
    r.beaconText = beaconText(payload);
    return r;
}

} // namespace torven::payload
