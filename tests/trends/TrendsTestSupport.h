// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/BeaconFormat.h"
#include "decode/RecordStore.h"

#include <array>
#include <cstdint>

#include <QByteArrayView>

namespace torven::trendstest {

using Payload = std::array<std::uint8_t, kBeaconPayloadLength>;

// Sets the raw field of parameter index in frame positions 1..58.
inline void setRaw(Payload &p, int index, std::uint32_t raw)
{
    const ParameterInfo &info = kParameterTable[static_cast<std::size_t>(index)];
    const int width = info.reading == FieldReading::U8      ? 1
                      : info.reading == FieldReading::U16LE ? 2
                                                            : 4;
    for (int i = 0; i < width; ++i)
        p[static_cast<std::size_t>(info.position - 1 + i)] =
            static_cast<std::uint8_t>(raw >> (8 * i));
}

// A beacon whose battery voltage byte is `voltageTenths` and whose on-board time is `unixTime`.
inline Payload payload(std::uint32_t voltageTenths = 80, std::uint32_t unixTime = 0)
{
    Payload p{};
    p.fill(0x82);
    setRaw(p, 18, voltageTenths);
    setRaw(p, kUnixTimeParameter, unixTime);
    return p;
}

inline void append(RecordStore &store, const Payload &p, QByteArrayView rxTime)
{
    store.append(p.data(), rxTime);
}

} // namespace torven::trendstest
