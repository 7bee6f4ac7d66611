// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChartColumnLayer.h"

#include <algorithm>
#include <cmath>

namespace torven::ui {

// Reads the axis range, and its rectangle's left edge and width, at the moment of the call. A
// mapping taken before a zoom or a resize therefore no longer matches the axis.
KeyMapping keyMapping(const QCPAxis *axis)
{
    const QRect rect = axis->axisRect()->rect();
    return {axis->range().lower, axis->range().upper, static_cast<double>(rect.left()),
            static_cast<double>(rect.width())};
}

ChartColumnLayer::ChartColumnLayer(QCPAxis *keyAxis, QCPAxis *valueAxis, ContentFunction content)
    : QCPLayerable(keyAxis->parentPlot()), m_keyAxis(keyAxis), m_valueAxis(valueAxis),
      m_content(std::move(content))
{}

void ChartColumnLayer::setColors(const QColor &series, const QColor &spread)
{
    m_series = series;
    m_spread = spread;
}

void ChartColumnLayer::draw(QCPPainter *painter)
{
    // The content is asked for on every draw. An empty function, a nullopt answer or a null source
    // all draw nothing.
    const std::optional<Content> content = m_content ? m_content() : std::nullopt;
    if (!content || content->source == nullptr)
        return;
    // Columns are rebuilt from the source on every draw with the key axis's current mapping, so
    // the work follows the pixel columns shown rather than the number of rows.
    const QList<ChartColumn> columns =
        chartColumns(*content->source, content->first, content->last, keyMapping(m_keyAxis));
    if (content->style == Style::Bars)
        drawBars(painter, columns);
    else
        drawLine(painter, columns, content->penPixels);
}

void ChartColumnLayer::drawBars(QCPPainter *painter, const QList<ChartColumn> &columns) const
{
    const QCPAxis *y = m_valueAxis;
    // This is the pixel of value zero, the base of every bar.
    const double base = y->coordToPixel(0);
    auto fill = [&](int x, double a, double b, const QColor &color) {
        // Rounding outward and keeping a height of at least one pixel leaves even a flat span
        // visible. For example, a = 100.4 and b = 100.6 give top 100, bottom 101 and a height of
        // 2.
        const int top = static_cast<int>(std::floor(std::min(a, b)));
        const int bottom = static_cast<int>(std::ceil(std::max(a, b)));
        painter->fillRect(QRect(x, top, 1, std::max(1, bottom - top + 1)), color);
    };
    for (const ChartColumn &col : columns) {
        const double low = y->coordToPixel(col.low);
        const double high = y->coordToPixel(col.high);
        // Every bar covers zero; all of them reach the value nearest zero when all lie on one side.
        const double common = col.low >= 0 ? low : col.high <= 0 ? high : base;
        // A column whose values are all equal has no spread. Otherwise the spread is filled from
        // the base out to the farthest value first, and the common part is painted over it.
        if (col.low != col.high)
            fill(col.x, std::min({base, low, high}), std::max({base, low, high}), m_spread);
        // This is drawn after the spread, so the part every bar covers ends up in the series
        // colour.
        fill(col.x, base, common, m_series);
    }
}

void ChartColumnLayer::drawLine(QCPPainter *painter, const QList<ChartColumn> &columns,
                                int penPixels) const
{
    const QCPAxis *y = m_valueAxis;
    const int width = std::max(1, penPixels);
    bool haveLast = false;
    double last = 0;
    for (const ChartColumn &col : columns) {
        // Screen y grows downward, so the high value gives the upper pixel. Here `low` and `high`
        // are the top and bottom pixels.
        double low = y->coordToPixel(col.high);
        double high = y->coordToPixel(col.low);
        // Stretching to the previous column's last value joins the spans into one line. The first
        // column has nothing to join.
        if (haveLast) {
            low = std::min(low, last);
            high = std::max(high, last);
        }
        // The pen widens the span above and below. Width 3 adds one pixel on each side (3/2 = 1,
        // (3-1)/2 = 1), while width 2 adds one above and none below.
        const int y0 = static_cast<int>(std::floor(low)) - width / 2;
        const int y1 = static_cast<int>(std::ceil(high)) + (width - 1) / 2;
        painter->fillRect(QRect(col.x - width / 2, y0, width, y1 - y0 + 1), m_series);
        // Only the column's last value is carried over, so the next span starts where this
        // column's series ended.
        last = y->coordToPixel(col.lastValue);
        haveLast = true;
    }
}

ChartMarkerLayer::ChartMarkerLayer(QCPAxis *keyAxis, KeyFunction key, const QColor &color)
    : QCPLayerable(keyAxis->parentPlot()), m_keyAxis(keyAxis), m_key(std::move(key)), m_color(color)
{}

void ChartMarkerLayer::draw(QCPPainter *painter)
{
    const std::optional<double> key = m_key ? m_key() : std::nullopt;
    if (!key)
        return;
    const QRect plot = m_keyAxis->axisRect()->rect();
    // The key is floored to one whole pixel column, and the line runs the full height of the axes'
    // rectangle.
    const auto x = static_cast<int>(std::floor(m_keyAxis->coordToPixel(*key)));
    painter->fillRect(QRect(x, plot.top(), 1, plot.height()), m_color);
}

} // namespace torven::ui
