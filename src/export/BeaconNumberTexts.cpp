// SPDX-License-Identifier: GPL-3.0-or-later

#include "BeaconNumberTexts.h"

#include "base/NumberText.h"
#include "decode/BeaconPayload.h"

namespace torven {

namespace {

// Only one-byte fields are converted; wider ones are written as read.
static_assert([] {
    for (const ParameterInfo &p : kParameterTable) {
        if (p.reading != FieldReading::U8 && p.conversion != FieldConversion::AsRead)
            return false;
    }
    return true;
}());

} // namespace

BeaconNumberTexts::BeaconNumberTexts(char decimalSeparator)
{
    // A one-byte field of each conversion, decoded and formatted as every other path does it.
    const int exampleIndex[3] = {0, 8, 15}; // as read, excess 128, tenths
    for (int conversion = 0; conversion < 3; ++conversion) {
        const ParameterInfo &info =
            kParameterTable[static_cast<std::size_t>(exampleIndex[conversion])];
        Q_ASSERT(static_cast<int>(info.conversion) == conversion &&
                 info.reading == FieldReading::U8);
        for (int b = 0; b < 256; ++b) {
            std::uint8_t payload[kBeaconPayloadLength] = {};
            payload[info.position - 1] = static_cast<std::uint8_t>(b);
            char text[numbertext::kMaxChars];
            const int n =
                numbertext::write(payload::value(payload, exampleIndex[conversion]), text);
            Text &t =
                m_byteTexts[static_cast<std::size_t>(conversion)][static_cast<std::size_t>(b)];
            t = Text{};
            for (int i = 0; i < n; ++i)
                t.chars[i] = text[i] == '.' ? decimalSeparator : text[i];
            t.length = static_cast<std::uint8_t>(n);
        }
    }
}

} // namespace torven
