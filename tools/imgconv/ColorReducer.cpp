// SPDX-License-Identifier: GPL-3.0-or-later

#include "ColorReducer.h"

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <QHash>

#include <libimagequant.h>

namespace torven::imgconv {

namespace {

// Reduces a screenshot to the pixels a PNG should carry. reduce drops alpha by converting to
// RGB32, then takes one of three paths. With no colour limit, trueColor keeps every colour and
// only clears the alpha of pixels matching the transparent colour. When the picture's distinct
// colours fit the limit, exactPalette builds an Indexed8 table from them directly; otherwise
// quantized hands RGBA pixels to libimagequant and rebuilds its palette. The palette paths put the
// transparent entry at index 0 when it is used, and libimagequant handles are held in LiqPtr so
// each early return destroys them.
struct LiqDeleter
{
    void operator()(liq_attr *p) const { liq_attr_destroy(p); }
    void operator()(liq_image *p) const { liq_image_destroy(p); }
    void operator()(liq_result *p) const { liq_result_destroy(p); }
};
template <typename T> using LiqPtr = std::unique_ptr<T, LiqDeleter>;

// Squared RGB distance with alpha ignored, at most 3*255*255 = 195075, so it fits an int; for
// example (10,20,30) against (13,16,30) gives 9+16+0 = 25.
int squaredDistance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b);
    const int dg = qGreen(a) - qGreen(b);
    const int db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

} // namespace

ReducedImage ColorReducer::reduce(const QImage &source) const
{
    if (source.isNull())
        return {{}, QStringLiteral("the picture is empty")};
    // Screenshots carry no meaningful alpha; transparency comes from the transparent colour alone.
    const QImage opaque = source.convertToFormat(QImage::Format_RGB32);
    // Zero is the only value that selects true colour; any other limit goes through the palette
    // paths below.
    if (m_maxColors == 0)
        return trueColor(opaque);

    // Count the distinct colours until there are more than fit the palette.
    QHash<QRgb, int> seen;
    QList<QRgb> colors;
    // The scan stops once one colour more than m_maxColors is found, because exceeding the limit
    // is all that matters; the outer condition ends the rows after the inner break, so a colourful
    // picture costs only a few rows.
    for (int y = 0; y < opaque.height() && colors.size() <= m_maxColors; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(opaque.constScanLine(y));
        for (int x = 0; x < opaque.width(); ++x) {
            if (!seen.contains(line[x])) {
                // seen answers membership quickly while colors keeps first-seen order, which
                // becomes the palette order after any transparent entry.
                seen.insert(line[x], 0);
                colors.append(line[x]);
                if (colors.size() > m_maxColors)
                    break;
            }
        }
    }
    // True only when the whole picture was scanned without passing the limit, so colors then lists
    // every colour in it.
    if (colors.size() <= m_maxColors)
        return exactPalette(opaque, colors);
    return quantized(opaque);
}

ReducedImage ColorReducer::trueColor(const QImage &opaque) const
{
    if (!m_transparent)
        return {opaque, {}};
    // ARGB32 is needed so the alpha 0 written below is kept; in RGB32 the alpha byte is treated as
    // opaque.
    QImage out = opaque.convertToFormat(QImage::Format_ARGB32);
    const QRgb clear = transparentEntry(*m_transparent);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if (isTransparent(line[x]))
                line[x] = clear;
        }
    }
    return {out, {}};
}

ReducedImage ColorReducer::exactPalette(const QImage &opaque, const QList<QRgb> &colors) const
{
    // The transparent entry goes first, so the PNG's transparency chunk is a single byte.
    QList<QRgb> table;
    QHash<QRgb, uchar> indexOf;
    // The transparent entry is added only when the picture holds that colour, and since colors
    // already counts it, the table still has at most m_maxColors entries.
    if (m_transparent && colors.contains(*m_transparent)) {
        indexOf.insert(*m_transparent, 0);
        table.append(transparentEntry(*m_transparent));
    }
    for (const QRgb c : colors) {
        // Skips the transparent colour already placed at 0; for colours [white, magenta, black]
        // with magenta transparent, magenta is 0, white 1, black 2.
        if (!indexOf.contains(c)) {
            indexOf.insert(c, static_cast<uchar>(table.size()));
            table.append(c);
        }
    }
    QImage out(opaque.size(), QImage::Format_Indexed8);
    if (out.isNull())
        return {{}, QStringLiteral("out of memory")};
    out.setColorTable(table);
    // The scan in reduce covered the whole picture on this path, so every pixel's colour has an
    // index in indexOf.
    for (int y = 0; y < opaque.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(opaque.constScanLine(y));
        uchar *line = out.scanLine(y);
        for (int x = 0; x < opaque.width(); ++x)
            line[x] = indexOf.value(in[x]);
    }
    return {out, {}};
}

ReducedImage ColorReducer::quantized(const QImage &opaque) const
{
    const int width = opaque.width();
    const int height = opaque.height();
    const std::size_t pixels = std::size_t(width) * std::size_t(height);

    bool anyTransparent = false;
    std::vector<liq_color> rgba(pixels);
    for (int y = 0; y < height; ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(opaque.constScanLine(y));
        liq_color *out = rgba.data() + std::size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            // Transparent pixels become alpha 0 black so the quantiser sees them as one fully
            // transparent colour; anyTransparent records whether a slot must be reserved for it.
            if (isTransparent(in[x])) {
                anyTransparent = true;
                out[x] = {0, 0, 0, 0};
            } else {
                out[x] = {static_cast<unsigned char>(qRed(in[x])),
                          static_cast<unsigned char>(qGreen(in[x])),
                          static_cast<unsigned char>(qBlue(in[x])), 255};
            }
        }
    }

    LiqPtr<liq_attr> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), m_maxColors) != LIQ_OK)
        return {{}, QStringLiteral("the quantiser could not be set up")};
    LiqPtr<liq_image> image(liq_image_create_rgba(attr.get(), rgba.data(), width, height, 0));
    if (!image)
        return {{}, QStringLiteral("the quantiser refused a %1x%2 picture").arg(width).arg(height)};
    // Reserve the transparent entry, so transparency never has to share a slot with a colour.
    if (anyTransparent && liq_image_add_fixed_color(image.get(), liq_color{0, 0, 0, 0}) != LIQ_OK)
        return {{}, QStringLiteral("the quantiser could not reserve the transparent colour")};
    liq_result *rawResult = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &rawResult) != LIQ_OK || !rawResult)
        return {{}, QStringLiteral("the quantiser failed")};
    LiqPtr<liq_result> result(rawResult);
    std::vector<unsigned char> remapped(pixels);
    // remapped holds one index byte per pixel in the same row-major layout as rgba.
    if (liq_write_remapped_image(result.get(), image.get(), remapped.data(), remapped.size()) !=
        LIQ_OK)
        return {{}, QStringLiteral("the quantiser could not remap the picture")};
    const liq_palette *palette = liq_get_palette(result.get());

    // Our own table: the transparent entry first, then every entry the quantiser made for opaque
    // pixels, forced fully opaque. Entries with alpha 0 are dropped: only the pixels of the
    // transparent colour may be transparent.
    QList<QRgb> table;
    // Index of the first opaque entry: 1 when entry 0 is taken by the transparent colour, else 0.
    const int firstOpaque = anyTransparent ? 1 : 0;
    if (anyTransparent)
        table.append(transparentEntry(*m_transparent));
    // Maps a quantiser index to our table index, or -1 for an entry dropped because its alpha is
    // 0.
    int mapped[256];
    // The 256 bound keeps writes inside mapped; slots past palette->count stay unset, which is why
    // the lookup below tests indexes[x] < palette->count first.
    for (unsigned i = 0; i < palette->count && i < 256; ++i) {
        const liq_color &c = palette->entries[i];
        mapped[i] = -1;
        if (c.a > 0) {
            mapped[i] = int(table.size());
            table.append(qRgb(c.r, c.g, c.b));
        }
    }
    // Our transparent entry is counted too, so a quantiser palette of all opaque entries at the
    // limit plus that entry is refused.
    if (table.size() > m_maxColors)
        return {{},
                QStringLiteral("the quantiser made %1 colours, more than %2")
                    .arg(table.size())
                    .arg(m_maxColors)};
    // Every opaque pixel needs an opaque index, and nearestOpaque needs at least one candidate.
    if (table.size() == firstOpaque)
        return {{}, QStringLiteral("the quantiser made no opaque colour")};

    // Fallback for a pixel whose quantiser index was dropped or out of range: the opaque entry
    // with the smallest squared distance, ties going to the lower index.
    auto nearestOpaque = [&](QRgb color) {
        int best = firstOpaque;
        int bestDistance = std::numeric_limits<int>::max();
        for (int i = firstOpaque; i < table.size(); ++i) {
            const int d = squaredDistance(color, table.at(i));
            if (d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        return static_cast<uchar>(best);
    };

    QImage out(width, height, QImage::Format_Indexed8);
    if (out.isNull())
        return {{}, QStringLiteral("out of memory")};
    out.setColorTable(table);
    for (int y = 0; y < height; ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(opaque.constScanLine(y));
        const unsigned char *indexes = remapped.data() + std::size_t(y) * width;
        uchar *line = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Pixels of the transparent colour always go to entry 0, whatever index the quantiser
            // gave them.
            if (isTransparent(in[x]))
                line[x] = 0;
            else if (const int m = indexes[x] < palette->count ? mapped[indexes[x]] : -1; m >= 0)
                line[x] = static_cast<uchar>(m);
            else
                line[x] = nearestOpaque(in[x]);
        }
    }
    return {out, {}};
}

} // namespace torven::imgconv
