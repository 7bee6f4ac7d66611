// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "KissFramer.h"

#include <cstdint>
#include <span>

#include <QByteArray>

namespace torven {

// Appends the frame as a log stores it: FEND, the bytes with FEND and FESC escaped, FEND. The
// reader gives back exactly these bytes.
inline void appendKissFrame(QByteArray &out, std::span<const std::uint8_t> frame)
{
    out.reserve(out.size() + static_cast<qsizetype>(frame.size()) + 8);
    out.append(static_cast<char>(kFend));
    for (const std::uint8_t b : frame) {
        if (b == kFend) {
            out.append(static_cast<char>(kFesc));
            out.append(static_cast<char>(kTfend));
        } else if (b == kFesc) {
            out.append(static_cast<char>(kFesc));
            out.append(static_cast<char>(kTfesc));
        } else {
            out.append(static_cast<char>(b));
        }
    }
    out.append(static_cast<char>(kFend));
}

} // namespace torven
