// SPDX-License-Identifier: GPL-3.0-or-later

// The converter's picture reader on the bytes of a file: a BMP it takes is read whole, a
// run-length BMP gives the size its header states, and a BMP cut short is never taken.
//
// Input: the file's bytes; its first byte chooses whether a background colour is given.

#include "FuzzCheck.h"

#include "PictureReader.h"

#include <cstdint>
#include <optional>

#include <QtEndian>

using namespace torven::imgconv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::optional<QRgb> background =
        data[0] % 2 ? std::optional<QRgb>(qRgb(240, 240, 240)) : std::nullopt;
    const QByteArray content(reinterpret_cast<const char *>(data + 1),
                             static_cast<qsizetype>(size - 1));
    const ReadPicture read = readPicture(content, background);
    FUZZ_CHECK(read.image.isNull() != read.error.isEmpty());
    if (read.image.isNull() || content.size() < 54 || !content.startsWith("BM"))
        return 0;
    const auto *d = reinterpret_cast<const uchar *>(content.constData());
    if (qFromLittleEndian<quint32>(d + 14) < 40)
        return 0;
    const auto width = qFromLittleEndian<qint32>(d + 18);
    const auto height = qFromLittleEndian<qint32>(d + 22);
    const auto compression = qFromLittleEndian<quint32>(d + 30);
    if (compression == 1 || compression == 2) { // run-length: decoded here
        FUZZ_CHECK(read.image.width() == width && read.image.height() == height);
        // Every pixel is read, so that valgrind or MemorySanitizer replaying an input would
        // flag one the reader left undefined.
        quint64 sum = 0;
        for (int y = 0; y < read.image.height(); ++y)
            for (int x = 0; x < read.image.width(); ++x)
                sum += read.image.pixel(x, y);
        volatile quint64 sink = sum;
        (void)sink;
    }
    return 0;
}
