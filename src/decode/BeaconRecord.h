// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "BeaconFormat.h"

#include <array>

#include <QString>

namespace torven {

// One decoded beacon. Texts hold one character per received byte (Latin-1), NULs included.
struct BeaconRecord
{
    std::array<double, kParameterCount> values{};
    QString callSigns;  // 15 characters: "DDDDD -> SSSSSS"
    QString rxTime;     // at most 19 characters
    QString beaconText; // 5 characters

    bool operator==(const BeaconRecord &) const = default;
};

} // namespace torven
