// SPDX-License-Identifier: GPL-3.0-or-later

#include "PictureReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <QBuffer>
#include <QImageReader>
#include <QList>
#include <QtEndian>

namespace torven::imgconv {

namespace {

constexpr qsizetype kFileHeader = 14;
constexpr quint32 kCoreHeader = 12; // the oldest header: 16-bit sizes, no compression
constexpr quint32 kInfoHeader = 40;
constexpr quint32 kRgb = 0;
constexpr quint32 kRle8 = 1;
constexpr quint32 kRle4 = 2;
constexpr quint32 kBitFields = 3;
constexpr quint32 kAlphaBitFields = 6;

QString cutShort(qint64 has, qint64 needs)
{
    return QStringLiteral("the picture is cut short: the file holds %1 of its %2 bytes")
        .arg(has)
        .arg(needs);
}

struct BmpHeader
{
    quint32 dataOffset = 0;
    quint32 headerSize = 0;
    qint32 width = 0;
    qint32 height = 0; // negative: rows stored top-down
    quint16 bits = 0;
    quint32 compression = kRgb;
    quint32 colorsUsed = 0;
};

// The headers, when the content is long enough to hold them; their values are not judged here.
std::optional<BmpHeader> parseHeader(const QByteArray &content)
{
    if (content.size() < kFileHeader + 4 || !content.startsWith("BM"))
        return std::nullopt;
    const auto *d = reinterpret_cast<const uchar *>(content.constData());
    BmpHeader h;
    h.dataOffset = qFromLittleEndian<quint32>(d + 10);
    h.headerSize = qFromLittleEndian<quint32>(d + 14);
    if (h.headerSize == kCoreHeader && content.size() >= kFileHeader + kCoreHeader) {
        h.width = qFromLittleEndian<quint16>(d + 18);
        h.height = qFromLittleEndian<quint16>(d + 20);
        h.bits = qFromLittleEndian<quint16>(d + 24);
        return h;
    }
    if (h.headerSize < kInfoHeader || content.size() < kFileHeader + kInfoHeader)
        return std::nullopt;
    h.width = qFromLittleEndian<qint32>(d + 18);
    h.height = qFromLittleEndian<qint32>(d + 22);
    h.bits = qFromLittleEndian<quint16>(d + 28);
    h.compression = qFromLittleEndian<quint32>(d + 30);
    h.colorsUsed = qFromLittleEndian<quint32>(d + 46);
    return h;
}

// Decodes the runs of an RLE8 or RLE4 BMP (rows bottom-up), onto `background`.
ReadPicture decodeRunLength(const QByteArray &content, const BmpHeader &h,
                            std::optional<QRgb> background)
{
    const bool four = h.compression == kRle4;
    if (h.bits != (four ? 4 : 8))
        return {{},
                QStringLiteral("the picture's run-length coding does not fit its colour depth")};
    if (h.width <= 0 || h.height <= 0)
        return {{}, QStringLiteral("the picture's size is not valid for run-length coding")};

    const qint64 maxColors = qint64(1) << h.bits;
    const qint64 colors = h.colorsUsed == 0 ? maxColors : std::min<qint64>(h.colorsUsed, maxColors);
    const qint64 paletteAt = kFileHeader + qint64(h.headerSize);
    const qint64 paletteEnd = paletteAt + 4 * colors;
    if (content.size() < paletteEnd || content.size() < qint64(h.dataOffset))
        return {{}, cutShort(content.size(), std::max<qint64>(paletteEnd, h.dataOffset))};
    const auto *d = reinterpret_cast<const uchar *>(content.constData());
    QList<QRgb> palette;
    for (qint64 i = 0; i < colors; ++i) {
        const uchar *e = d + paletteAt + 4 * i;
        palette.append(qRgb(e[2], e[1], e[0]));
    }

    // The bound Qt's readers set for the other pictures: a header cannot claim gigabytes.
    const qint64 limit = qint64(QImageReader::allocationLimit()) << 20;
    const bool tooLarge = limit > 0 && qint64(h.width) * h.height > limit / 4;
    QImage image = tooLarge ? QImage() : QImage(h.width, h.height, QImage::Format_RGB32);
    if (image.isNull())
        return {{},
                QStringLiteral("the picture is too large (%1 × %2)").arg(h.width).arg(h.height)};
    image.fill(background.value_or(palette.isEmpty() ? qRgb(0, 0, 0) : palette.first()));

    const qsizetype end = content.size();
    qsizetype at = h.dataOffset;
    qint64 x = 0;
    qint64 row = 0; // from the bottom
    auto put = [&](int index) {
        if (x < h.width && row < h.height) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(int(h.height - 1 - row)));
            line[x] = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
        }
        ++x;
    };
    // Every step takes two bytes at least, so the runs end with the content.
    while (row < h.height) {
        if (end - at < 2)
            return {{}, cutShort(end, at + 2)};
        const int count = d[at];
        const int value = d[at + 1];
        at += 2;
        if (count > 0) { // a run of one index (RLE4: two indexes taking turns)
            for (int i = 0; i < count && x < h.width; ++i)
                put(four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++row;
        } else if (value == 1) { // end of picture: the rows left stay background
            break;
        } else if (value == 2) { // delta: move right and up, skipping pixels
            if (end - at < 2)
                return {{}, cutShort(end, at + 2)};
            x += d[at];
            row += d[at + 1];
            at += 2;
        } else { // `value` indexes as they stand, padded to a whole 16-bit word
            const qsizetype bytes = four ? (value + 1) / 2 : value;
            const qsizetype padded = bytes + (bytes % 2);
            if (end - at < padded)
                return {{}, cutShort(end, at + padded)};
            for (int i = 0; i < value; ++i) {
                const uchar b = d[at + (four ? i / 2 : i)];
                put(four ? (i % 2 == 0 ? b >> 4 : b & 0x0F) : b);
            }
            at += padded;
        }
    }
    return {image, {}};
}

} // namespace

ReadPicture readPicture(const QByteArray &content, std::optional<QRgb> background)
{
    const std::optional<BmpHeader> bmp = parseHeader(content);
    if (bmp && (bmp->compression == kRle8 || bmp->compression == kRle4) &&
        bmp->headerSize != kCoreHeader)
        return decodeRunLength(content, *bmp, background);
    if (bmp && (bmp->compression == kRgb || bmp->compression == kBitFields ||
                bmp->compression == kAlphaBitFields)) {
        // Every row of pixels, each padded to a whole 32-bit word, must be there. (A size no
        // file can hold is left to Qt's reader, which refuses it.)
        const qint64 stride = (qint64(bmp->width) * bmp->bits + 31) / 32 * 4;
        qint64 pixels = 0;
        qint64 needs = 0;
        if (bmp->width > 0 &&
            !__builtin_mul_overflow(stride, std::abs(qint64(bmp->height)), &pixels) &&
            !__builtin_add_overflow(qint64(bmp->dataOffset), pixels, &needs) &&
            content.size() < needs)
            return {{}, cutShort(content.size(), needs)};
    }
    QBuffer buffer;
    buffer.setData(content);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull())
        return {{}, reader.errorString()};
    return {image, {}};
}

} // namespace torven::imgconv
