// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ChartColumns.h"

#include <functional>
#include <optional>

#include <QColor>

#include <qcustomplot.h>

namespace torven::ui {

class ChartSource;

// Where the keys of an axis land in pixels now.
KeyMapping keyMapping(const QCPAxis *axis);

// A series where several rows share a pixel column, drawn one column at a time, so that drawing
// costs what the pixels cost however many rows there are.
//
// Bars: what every bar of the column covers (from zero to the value nearest zero) in the series
// colour, what only some cover (on to the farthest value) in the spread colour, so the spread
// shows; a column of one row is its bar. Line: a span of the pen's width from the column's lowest
// to its highest value, reaching back to the last value of the column before, so the spans join
// up. Drawn on the plot's current layer, clipped to the axes' rectangle, without antialiasing.
class ChartColumnLayer : public QCPLayerable
{
public:
    enum class Style
    {
        Bars,
        Line
    };
    // What to draw; asked at every draw, so that it always fits the axes as they are then.
    struct Content
    {
        const ChartSource *source;
        int first; // rows first..last of the source
        int last;
        Style style;
        int penPixels; // the line's width
    };
    using ContentFunction = std::function<std::optional<Content>()>; // nullopt: nothing

    ChartColumnLayer(QCPAxis *keyAxis, QCPAxis *valueAxis, ContentFunction content);

    void setColors(const QColor &series, const QColor &spread);

protected:
    QRect clipRect() const override { return m_keyAxis->axisRect()->rect(); }
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override
    {
        painter->setAntialiasing(false);
    }
    void draw(QCPPainter *painter) override;

private:
    void drawBars(QCPPainter *painter, const QList<ChartColumn> &columns) const;
    void drawLine(QCPPainter *painter, const QList<ChartColumn> &columns, int penPixels) const;

    QCPAxis *m_keyAxis;
    QCPAxis *m_valueAxis;
    ContentFunction m_content;
    QColor m_series;
    QColor m_spread;
};

// A thin vertical line across the axes' rectangle at one key: the row a chart marks.
class ChartMarkerLayer : public QCPLayerable
{
public:
    using KeyFunction = std::function<std::optional<double>()>; // nullopt: no line

    ChartMarkerLayer(QCPAxis *keyAxis, KeyFunction key, const QColor &color);

protected:
    QRect clipRect() const override { return m_keyAxis->axisRect()->rect(); }
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override
    {
        painter->setAntialiasing(false);
    }
    void draw(QCPPainter *painter) override;

private:
    QCPAxis *m_keyAxis;
    KeyFunction m_key;
    QColor m_color;
};

} // namespace torven::ui
