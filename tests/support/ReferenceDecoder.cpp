// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReferenceDecoder.h"

#include "ByteFieldCodec.h"

#include "decode/BeaconPayload.h"
#include "decode/FrameBuffer.h"
#include "decode/RecordStore.h"

#include <algorithm>

namespace torven::testing {

namespace {
// A stamp shorter than kRxTimeLength is taken whole.
QByteArrayView rxTimeOf(QByteArrayView lastTimeStamp)
{
    return lastTimeStamp.first(
        std::min<qsizetype>(lastTimeStamp.size(), RecordStore::kRxTimeLength));
}
} // namespace

BeaconRecord decodeWithReaders(const FrameBuffer &fb, QByteArrayView lastTimeStamp)
{
    BeaconRecord r;
    // 5 characters, " -> " and 6 characters make 15.
    r.callSigns.reserve(15);
    // Slots 6 and 7 lie between the two address fields and are skipped.
    for (int p = 1; p <= 5; ++p)
        r.callSigns += QChar(payload::addressChar(ReadU8(fb, static_cast<std::int16_t>(p))));
    r.callSigns += QLatin1String(" -> ");
    for (int p = 8; p <= 13; ++p)
        r.callSigns += QChar(payload::addressChar(ReadU8(fb, static_cast<std::int16_t>(p))));
    for (int p = 17; p <= 21; ++p)
        r.beaconText += QChar(ReadU8(fb, static_cast<std::int16_t>(p)));
    r.rxTime = QString::fromLatin1(rxTimeOf(lastTimeStamp));

    auto &v = r.values;
    v[0] = ReadU8(fb, 22);
    v[1] = ReadU32LE(fb, 23);
    v[2] = ReadU32LE(fb, 27);
    v[3] = ReadU8(fb, 31);
    v[4] = ReadU32LE(fb, 32);
    v[5] = ReadU8(fb, 36);
    v[6] = ReadU8(fb, 37);
    v[7] = ReadU32LE(fb, 38);
    // Slots 42..48, offset by 128: byte 0 gives -128 and byte 128 gives 0.
    for (int i = 8; i <= 14; ++i)
        v[static_cast<std::size_t>(i)] =
            static_cast<int>(ReadU8(fb, static_cast<std::int16_t>(i + 34))) - 128;
    // Slots 49..52 in tenths: byte 123 gives 12.3.
    for (int i = 15; i <= 18; ++i)
        v[static_cast<std::size_t>(i)] = ReadU8(fb, static_cast<std::int16_t>(i + 34)) / 10.0;
    // Slots 53..58 hold three little-endian 16-bit values.
    v[19] = ReadU16LE(fb, 53);
    v[20] = ReadU16LE(fb, 55);
    v[21] = ReadU16LE(fb, 57);
    return r;
}

} // namespace torven::testing
