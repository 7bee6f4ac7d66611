// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

#include <QImage>
#include <QString>

namespace torven::imgconv {

struct ReducedImage
{
    QImage image; // null when the reduction failed
    QString error;
};

// Turns a picture into what the PNG should hold. The picture is taken as opaque; only pixels of
// exactly the transparent colour become transparent, and no other pixel does.
class ColorReducer
{
public:
    ColorReducer(int maxColors, std::optional<QRgb> transparentColor)
        : m_maxColors(maxColors), m_transparent(transparentColor)
    {}

    // maxColors 0: a true-colour image (ARGB32 when a transparent colour is set, else RGB32).
    // maxColors 2..256: Indexed8 with at most maxColors entries. A picture with that many colours
    // or fewer keeps them exactly; a richer one is quantised with libimagequant. The transparent
    // colour, when the picture holds it, is entry 0 with alpha 0; every other entry is opaque.
    ReducedImage reduce(const QImage &source) const;

    // The value a transparent pixel carries: the transparent colour with alpha 0, so viewers that
    // ignore transparency still show the original background.
    static QRgb transparentEntry(QRgb color) { return color & 0x00ffffffu; }

private:
    ReducedImage trueColor(const QImage &opaque) const;
    ReducedImage exactPalette(const QImage &opaque, const QList<QRgb> &colors) const;
    ReducedImage quantized(const QImage &opaque) const;
    bool isTransparent(QRgb pixel) const
    {
        return m_transparent && qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)) == *m_transparent;
    }

    int m_maxColors = 0;
    std::optional<QRgb> m_transparent;
};

} // namespace torven::imgconv
