// SPDX-License-Identifier: GPL-3.0-or-later

#include "BeaconNumberTexts.h"

#include "decode/BeaconPayload.h"
#include "decode/NumberText.h"

namespace torven {

namespace {

constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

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
        const ParameterInfo &info = kParameterTable[static_cast<std::size_t>(exampleIndex[conversion])];
        Q_ASSERT(static_cast<int>(info.conversion) == conversion && info.reading == FieldReading::U8);
        for (int b = 0; b < 256; ++b) {
            std::uint8_t payload[kBeaconPayloadLength] = {};
            payload[info.position - 1] = static_cast<std::uint8_t>(b);
            char text[numbertext::kMaxChars];
            const int n = numbertext::write(payload::value(payload, exampleIndex[conversion]), text);
            Text &t = m_byteTexts[static_cast<std::size_t>(conversion)][static_cast<std::size_t>(b)];
            t = Text{};
            for (int i = 0; i < n; ++i)
                t.chars[i] = text[i] == '.' ? decimalSeparator : text[i];
            t.length = static_cast<std::uint8_t>(n);
        }
    }
}

char *BeaconNumberTexts::writeUnsigned(char *out, std::uint32_t value)
{
    // Digits from the last one back, two at a time, straight into place.
    static constexpr std::uint32_t kPowers[10] = {1,      10,      100,      1000,      10000,
                                                  100000, 1000000, 10000000, 100000000, 1000000000};
    if (value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    // Bits give the digits but for one: 1233 / 4096 is just above log10(2).
    const int bits = 32 - __builtin_clz(value);
    int digits = (bits * 1233 >> 12) + 1;
    digits -= value < kPowers[digits - 1] ? 1 : 0;
    char *const end = out + digits;
    char *d = end;
    while (value >= 100) {
        d -= 2;
        std::memcpy(d, &kDigitPairs[static_cast<std::size_t>(value % 100) * 2], 2);
        value /= 100;
    }
    if (value >= 10) {
        d -= 2;
        std::memcpy(d, &kDigitPairs[static_cast<std::size_t>(value) * 2], 2);
    } else {
        *--d = static_cast<char>('0' + value);
    }
    return end;
}

} // namespace torven
