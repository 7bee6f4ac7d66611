// SPDX-License-Identifier: GPL-3.0-or-later

#include "PlotStack.h"

#include "DateAxisTicker.h"

#include "decode/BeaconFormat.h"
#include "decode/RecordStore.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QTimer>

namespace torven::ui {

namespace {
// A left press and release closer than this many pixels, by Manhattan distance, count as a click
// on a beacon; anything farther is a drag.
constexpr int kClickSlop = 4;
// Passed to setRangeZoomFactor for every rect's time axis: the factor QCustomPlot applies to the
// time span per wheel notch.
constexpr double kZoomPerNotch = 0.85;
// Smallest span of the time axis: a second, or a beacon of the beacon-number axis.
constexpr double kMinimumSpan = 1;
// The layer above "main" that holds every CursorLayer, so a cursor move can replot that layer
// alone.
const QString kCursorLayer = QStringLiteral("cursor");

// One fixed colour per mode value; every value without a name shares the last one.
QColor modeColor(double mode)
{
    if (mode == 0)
        return QColor(0x56, 0xB4, 0xE9); // INIT: sky blue
    if (mode == 1)
        return QColor(0x00, 0x9E, 0x73); // NORM: bluish green
    if (mode == 2)
        return QColor(0xE6, 0x9F, 0x00); // SAFE: orange
    return QColor(0xCC, 0x79, 0xA7);     // a mode without a name: reddish purple
}

QString modeLabel(double mode)
{
    // modeName gives null for a mode without a name; the number itself is then the label.
    if (const char *name = modeName(mode))
        return QString::fromLatin1(name);
    return QString::number(mode);
}

QString parameterLabel(int index)
{
    // The index is used unchecked, so it must lie within kParameterTable.
    const ParameterInfo &info = kParameterTable[static_cast<std::size_t>(index)];
    const QString caption = QString::fromLatin1(info.caption);
    // The unit is added in brackets only when its string has a first character.
    return *info.unit
               ? caption + QStringLiteral(" (") + QString::fromLatin1(info.unit) + QLatin1Char(')')
               : caption;
}

QString unitOf(int index)
{
    return QString::fromLatin1(kParameterTable[static_cast<std::size_t>(index)].unit);
}

// Runs of consecutive records a column may take from the store's summary, one look-up each.
constexpr int kMostPieces = 16;

// How many runs of consecutive records positions first..last hold, given the index's breaks.
int piecesWithin(const std::vector<int> &breaks, int first, int last)
{
    // Counts breaks before last minus breaks before first, plus one. Example: breaks {5, 12},
    // first 3, last 14: 2 - 0 + 1 = 3 runs, 3..5, 6..12 and 13..14.
    return static_cast<int>(std::lower_bound(breaks.begin(), breaks.end(), last) -
                            std::lower_bound(breaks.begin(), breaks.end(), first)) +
           1;
}

const ParameterLimits *limitsOf(const TrendsData &data, int parameter)
{
    // Null when the data carries no limits; callers then draw no bands and no out-of-limits dots.
    return data.limits ? &data.limits->of(parameter) : nullptr;
}
} // namespace

// The shaded gaps, the limit bands and the series of one plot, with its legend.
class PlotLayer : public QCPLayerable
{
public:
    // Sits on "main"; m_plot is its index into PlotStack::m_plots, and m_rect is that plot's axis
    // rect.
    PlotLayer(PlotStack *stack, QCPAxisRect *rect, int plot)
        : QCPLayerable(stack, QStringLiteral("main")), m_stack(stack), m_rect(rect), m_plot(plot)
    {}

protected:
    // Clipped to its own axis rect, so a series never runs over a neighbouring plot.
    QRect clipRect() const override { return m_rect->rect(); }
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override
    {
        // Antialiasing is off while the view moves; settle() clears m_moving and redraws smooth.
        painter->setAntialiasing(!m_stack->m_moving);
    }
    void draw(QCPPainter *painter) override;

private:
    void drawGaps(QCPPainter *painter) const;
    void drawLimits(QCPPainter *painter, int parameter) const;
    void drawSeries(QCPPainter *painter, int parameter, const QColor &color) const;
    void drawModes(QCPPainter *painter, int parameter) const;
    void drawLegend(QCPPainter *painter) const;
    // Maps a value to a pixel row on this plot's own value axis.
    double y(double value) const { return m_rect->axis(QCPAxis::atLeft)->coordToPixel(value); }

    PlotStack *m_stack;
    QCPAxisRect *m_rect;
    int m_plot;
};

// The cursor line of one plot and a dot on each value at the cursor's beacon. On a layer of its
// own, so moving it redraws nothing else.
class CursorLayer : public QCPLayerable
{
public:
    // Lives on the cursor layer, so replotting that layer redraws the cursor without touching the
    // series.
    CursorLayer(PlotStack *stack, QCPAxisRect *rect, int plot)
        : QCPLayerable(stack, kCursorLayer), m_stack(stack), m_rect(rect), m_plot(plot)
    {}

protected:
    QRect clipRect() const override { return m_rect->rect(); }
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override
    {
        painter->setAntialiasing(true);
    }
    void draw(QCPPainter *painter) override;

private:
    PlotStack *m_stack;
    QCPAxisRect *m_rect;
    int m_plot;
};

void PlotLayer::draw(QCPPainter *painter)
{
    // Marks the data version as drawn; startMove does nothing until this happens, so the first
    // painting of new data is smooth and only later changes of view draw fast.
    m_stack->m_drawnVersion = m_stack->m_dataVersion;
    const QList<int> &parameters = m_stack->m_plots.at(m_plot);
    // Painting order: gaps at the back, then limit bands, then the series, and the legend on top.
    drawGaps(painter);
    for (int parameter : parameters)
        drawLimits(painter, parameter);
    for (int k = 0; k < parameters.size(); ++k) {
        // A series takes its colour from its position k in the plot, cycling through the palette;
        // drawLegend and the cursor dots pick the same k, so swatch, line and dot match.
        if (parameters.at(k) == kModeParameter)
            drawModes(painter, parameters.at(k));
        else
            drawSeries(painter, parameters.at(k),
                       PlotStack::seriesColors().at(k % PlotStack::seriesColors().size()));
    }
    drawLegend(painter);
}

void PlotLayer::drawGaps(QCPPainter *painter) const
{
    const TrendsData &d = m_stack->m_data;
    // With fewer than two passes there is no gap between passes.
    if (!d.passes || d.passes->size() < 2)
        return;
    const std::vector<Pass> &passes = *d.passes;
    const QCPRange view = m_stack->m_view;
    const QRect r = m_rect->rect();
    QColor shade = m_stack->palette().color(QPalette::Mid);
    shade.setAlpha(45);
    QCPAxis *x = m_rect->axis(QCPAxis::atBottom);
    // The first pass that ends in view or after it; the gap before it may reach into view.
    auto it = std::lower_bound(passes.begin(), passes.end(), view.lower,
                               [](const Pass &p, double t) { return p.end < t; });
    // One pass back, so the gap after a pass that ended before the view, which may reach into it,
    // is drawn too.
    if (it != passes.begin())
        --it;
    // Gaps narrower than a pixel do not show; wider ones that touch are drawn as one.
    bool run = false;
    double runFrom = 0;
    double runTo = 0;
    // A block of passes whose widest gap is well under a pixel is passed over whole: a long log
    // has hundreds of thousands of passes, few of them apart by a pixel when all are in view.
    const std::vector<double> &widest = m_stack->m_widestGaps;
    // Example: ten days (864000 s) on a 1000-pixel rect is about 0.00116 px/s, so a block whose
    // widest gap is 300 s is about 0.35 px wide and is skipped.
    const double pixelsPerSecond = r.width() / view.size();
    for (; it + 1 != passes.end(); ++it) {
        const auto i = static_cast<std::size_t>(it - passes.begin());
        // Skips only from a block's first gap, only for a block that has a widest-gap entry, and
        // only while more than a block of passes remains, so the block holding the last gap is
        // walked one by one.
        if (i % PlotStack::kGapBlock == 0 && i / PlotStack::kGapBlock < widest.size() &&
            widest[i / PlotStack::kGapBlock] * pixelsPerSecond < 0.5 &&
            passes.end() - it > PlotStack::kGapBlock) {
            // With the loop's own ++it this lands on the first pass of the next block.
            it += PlotStack::kGapBlock - 1;
            continue;
        }
        const double from = x->coordToPixel(it->end);
        // Gaps come in time order: once one starts right of the rect, none after it can show.
        if (from > r.right())
            break;
        const double to = x->coordToPixel((it + 1)->start);
        // A gap under a pixel wide is not drawn and does not extend a run.
        if (to - from < 1)
            continue;
        // A new run starts when there is none or this gap begins more than a pixel past the
        // current run; otherwise it joins. Example: run 100..140 and gap 140.5..160 become one run
        // 100..160.
        if (!run || from > runTo + 1) {
            if (run)
                painter->fillRect(QRectF(runFrom, r.top(), runTo - runFrom, r.height()), shade);
            run = true;
            runFrom = from;
            runTo = to;
        }
        runTo = std::max(runTo, to);
    }
    // The last run is still open after the loop and is filled here.
    if (run)
        painter->fillRect(QRectF(runFrom, r.top(), runTo - runFrom, r.height()), shade);
}

void PlotLayer::drawLimits(QCPPainter *painter, int parameter) const
{
    const ParameterLimits *l = limitsOf(m_stack->m_data, parameter);
    // A mode plot gets no bands, even with limits.
    if (!l || parameter == kModeParameter)
        return;
    const QRectF r = m_rect->rect();
    QColor red = PlotStack::limitColor(LimitLevel::Red);
    QColor yellow = PlotStack::limitColor(LimitLevel::Yellow);
    // Both edges are clamped to the rect, so a limit off the screen still shades the part in view,
    // and a band wholly out of view draws nothing.
    auto band = [&](double from, double to, QColor c) {
        c.setAlpha(40);
        const double a = std::clamp(from, r.top(), r.bottom());
        const double b = std::clamp(to, r.top(), r.bottom());
        if (b - a > 0)
            painter->fillRect(QRectF(r.left(), a, r.width(), b - a), c);
    };
    // Pixels grow downwards: the band under a low limit runs from its line to the bottom.
    if (l->redLow)
        band(y(*l->redLow), r.bottom(), red);
    // A yellow low band stops at the red low line when both exist, so the bands do not overlap:
    // red below the red line, yellow between the two lines.
    if (l->yellowLow)
        band(y(*l->yellowLow), l->redLow ? y(*l->redLow) : r.bottom(), yellow);
    // Pixels grow downwards, so a high band runs from the top of the rect down to its line.
    if (l->redHigh)
        band(r.top(), y(*l->redHigh), red);
    if (l->yellowHigh)
        band(l->redHigh ? y(*l->redHigh) : r.top(), y(*l->yellowHigh), yellow);
    // Dashed lines for each limit that is set, drawn after all bands so they stay on top.
    auto line = [&](const std::optional<double> &limit, const QColor &c) {
        if (!limit)
            return;
        painter->setPen(QPen(c, 1, Qt::DashLine));
        painter->drawLine(QPointF(r.left(), y(*limit)), QPointF(r.right(), y(*limit)));
    };
    line(l->redLow, red);
    line(l->yellowLow, yellow);
    line(l->yellowHigh, yellow);
    line(l->redHigh, red);
}

void PlotLayer::drawSeries(QCPPainter *painter, int parameter, const QColor &color) const
{
    // A copy of the cached columns; empty when computeColumns made none for this parameter.
    const QList<PlotColumn> columns = m_stack->m_columns.value(parameter);
    if (columns.isEmpty())
        return;
    const ParameterLimits *limits = limitsOf(m_stack->m_data, parameter);
    // While the view moves, the line is drawn twice a pixel apart with a one-pixel pen, which
    // the painter draws without stroking an outline: nearly as wide, at a fraction of the cost.
    const bool moving = m_stack->m_moving;
    // Still: a 1.6-pixel pen; moving: a one-pixel pen drawn twice, as in flush.
    painter->setPen(moving ? QPen(color, 1) : QPen(color, 1.6));
    painter->setBrush(Qt::NoBrush);
    QPolygonF run;
    // A run of one point would draw nothing as a polyline, so it is drawn as a small dot.
    auto flush = [&] {
        if (run.size() > 1) {
            painter->drawPolyline(run);
            if (moving) {
                run.translate(1, 0);
                painter->drawPolyline(run);
            }
        } else if (run.size() == 1) {
            painter->drawEllipse(run.first(), 1.5, 1.5);
        }
        run.clear();
    };
    for (const PlotColumn &c : columns) {
        // A column marked gapBefore ends the line, so no line is drawn across a gap in reception.
        if (c.gapBefore)
            flush();
        // Plus half a pixel centres the line on the pixel column.
        const double x = c.x + 0.5;
        // Each column adds its first value, then its low and high, then its last value: the
        // vertical stroke covers every value, and the line enters at the first value and leaves at
        // the last, joining its neighbours.
        run << QPointF(x, y(c.firstValue));
        if (c.low != c.high) {
            // Several beacons share the column: their span, ending on the last value.
            run << QPointF(x, y(c.low)) << QPointF(x, y(c.high));
        }
        run << QPointF(x, y(c.lastValue));
    }
    flush();

    // Points apart from each other show as dots; out-of-limits values always do, in their colour.
    const QRect r = m_rect->rect();
    // Dots only when there are fewer columns than a quarter of the rect's width in pixels and
    // every column holds a single beacon, e.g. 200 one-beacon columns on a 1000-pixel rect.
    const bool sparse = columns.size() * 4 < r.width() &&
                        std::all_of(columns.begin(), columns.end(),
                                    [](const PlotColumn &c) { return c.first == c.last; });
    painter->setPen(Qt::NoPen);
    for (const PlotColumn &c : columns) {
        const double x = c.x + 0.5;
        if (sparse) {
            painter->setBrush(color);
            painter->drawEllipse(QPointF(x, y(c.firstValue)), 2.5, 2.5);
        }
        if (!limits)
            continue;
        // Only each column's low and high are classified, so a column gets at most two limit dots.
        for (double v : {c.low, c.high}) {
            const LimitCheck check = classifyValue(v, *limits);
            if (check.level == LimitLevel::Inside)
                continue;
            painter->setBrush(PlotStack::limitColor(check.level));
            painter->drawEllipse(QPointF(x, y(v)), 3.5, 3.5);
        }
    }
}

void PlotLayer::drawModes(QCPPainter *painter, int parameter) const
{
    // In a mode plot a column's low and high are mode values; low != high means the column holds
    // more than one mode.
    const QList<PlotColumn> columns = m_stack->m_columns.value(parameter);
    const QRect r = m_rect->rect();
    // A step fills the middle half of the rect's height.
    const double top = r.top() + r.height() * 0.25;
    const double height = r.height() * 0.5;
    painter->setAntialiasing(false);
    const QFontMetrics metrics(painter->font());
    for (int i = 0; i < columns.size();) {
        // A run of columns of one mode without a gap between them, drawn as one labelled step.
        const PlotColumn &c = columns.at(i);
        const bool mixed = c.low != c.high;
        // j walks on while the next column has no gap before it and holds just the same mode, so a
        // long stretch of one mode is filled once and labelled once.
        int j = i + 1;
        while (!mixed && j < columns.size() && !columns.at(j).gapBefore &&
               columns.at(j).low == c.low && columns.at(j).high == c.low)
            ++j;
        const double left = c.x;
        const bool joined = j < columns.size() && !columns.at(j).gapBefore;
        // The right edge is the next column's x when it follows without a gap, so steps touch;
        // otherwise two pixels past the last column. Example: run ending at x 40, next column at
        // 41: right is 41 joined, 42 after a gap.
        const double right = joined ? columns.at(j).x : columns.at(j - 1).x + 2;
        // At least a pixel wide, so a one-column step still shows.
        const QRectF step(left, top, std::max(right - left, 1.0), height);
        if (mixed) {
            painter->fillRect(step,
                              QBrush(m_stack->palette().color(QPalette::Text), Qt::Dense5Pattern));
        } else {
            painter->fillRect(step, modeColor(c.low));
            const QString text = modeLabel(c.low);
            // The label is drawn only when it fits with 4 pixels to spare.
            if (metrics.horizontalAdvance(text) + 4 < step.width()) {
                painter->setPen(Qt::black);
                painter->drawText(step, Qt::AlignCenter, text);
            }
        }
        i = j;
    }
}

void PlotLayer::drawLegend(QCPPainter *painter) const
{
    const QList<int> &parameters = m_stack->m_plots.at(m_plot);
    const QRect r = m_rect->rect();
    const QFontMetrics metrics(painter->font());
    const QPalette &pal = m_stack->palette();
    double x = r.left() + 6;
    const double top = r.top() + 4;
    for (int k = 0; k < parameters.size(); ++k) {
        const int p = parameters.at(k);
        QString text = parameterLabel(p);
        // -1 when the parameter has no entry in m_violations: nothing is added; kCountPending adds
        // an ellipsis in place of a number.
        const qint64 violations = m_stack->m_violations.value(p, -1);
        if (violations >= 0)
            text += QStringLiteral(" · %1 out of limits").arg(violations);
        else if (violations == PlotStack::kCountPending)
            text += QStringLiteral(" · \u2026 out of limits");
        // 22 pixels past the text for the swatch: 4 pixels inset, 12 wide, and space before the
        // text at x + 20.
        const int w = metrics.horizontalAdvance(text) + 22;
        QColor back = pal.color(QPalette::Base);
        back.setAlpha(210);
        painter->fillRect(QRectF(x, top, w, metrics.height() + 4), back);
        const QColor swatch =
            p == kModeParameter
                ? pal.color(QPalette::Text)
                : PlotStack::seriesColors().at(k % PlotStack::seriesColors().size());
        painter->fillRect(QRectF(x + 4, top + metrics.height() / 2.0 - 1, 12, 4), swatch);
        painter->setPen(pal.color(QPalette::Text));
        painter->drawText(QPointF(x + 20, top + 2 + metrics.ascent()), text);
        // Entries follow each other in one row, 8 pixels apart, with no wrapping.
        x += w + 8;
    }
}

void CursorLayer::draw(QCPPainter *painter)
{
    // No cursor time set (mouse outside the plots): nothing is drawn.
    if (!m_stack->m_cursor)
        return;
    const QRect r = m_rect->rect();
    QCPAxis *xAxis = m_rect->axis(QCPAxis::atBottom);
    // Floored and shifted half a pixel, so the one-pixel line lies on one pixel column and stays
    // sharp.
    const double x = std::floor(xAxis->coordToPixel(*m_stack->m_cursor)) + 0.5;
    painter->setPen(QPen(m_stack->palette().color(QPalette::Highlight), 1));
    painter->drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    const TrendsData &d = m_stack->m_data;
    // The dots sit at the nearest beacon's time, not at the mouse, so they land on the drawn
    // values.
    const int pos = m_stack->nearestPosition(*m_stack->m_cursor);
    if (pos < 0)
        return;
    // The index position is turned into the store's slot to read each parameter's value.
    const int slot = d.index->slotAt(pos);
    const double bx = xAxis->coordToPixel(d.index->timeAt(pos));
    QCPAxis *yAxis = m_rect->axis(QCPAxis::atLeft);
    const QList<int> &parameters = m_stack->m_plots.at(m_plot);
    for (int k = 0; k < parameters.size(); ++k) {
        if (parameters.at(k) == kModeParameter)
            continue;
        const double v = d.store->value(slot, parameters.at(k));
        painter->setPen(QPen(m_stack->palette().color(QPalette::Base), 1));
        painter->setBrush(PlotStack::seriesColors().at(k % PlotStack::seriesColors().size()));
        painter->drawEllipse(QPointF(bx, yAxis->coordToPixel(v)), 4, 4);
    }
}

// Built once on first call; series, legend and cursor dots all take colours from this list.
const QList<QColor> &PlotStack::seriesColors()
{
    // Okabe and Ito's palette, black left out (the text colour of a light desktop).
    static const QList<QColor> colors{QColor(0x00, 0x72, 0xB2), QColor(0xE6, 0x9F, 0x00),
                                      QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7),
                                      QColor(0x56, 0xB4, 0xE9), QColor(0xD5, 0x5E, 0x00),
                                      QColor(0xF0, 0xE4, 0x42)};
    return colors;
}

QColor PlotStack::limitColor(LimitLevel level)
{
    switch (level) {
    case LimitLevel::Red:
        return QColor(0xD0, 0x20, 0x20);
    case LimitLevel::Yellow:
        return QColor(0xE8, 0xB0, 0x00);
    case LimitLevel::Inside:
        break;
    }
    // Inside has no colour: an invalid QColor.
    return QColor();
}

PlotStack::PlotStack(QWidget *parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("TrendsPlots"));
    setAccessibleName(QStringLiteral("Trend plots"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Lets QCustomPlot draw without antialiasing while a range drag is in progress.
    setNoAntialiasingOnDrag(true);
    // A single-shot timer that startMove restarts on every change; when it runs out, settle()
    // redraws smooth.
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleMs);
    connect(m_settle, &QTimer::timeout, this, &PlotStack::settle);
    // The cursor layer sits above "main" and is buffered, so replotting it alone leaves the plots'
    // own drawing untouched.
    addLayer(kCursorLayer, layer(QStringLiteral("main")), QCustomPlot::limAbove);
    layer(kCursorLayer)->setMode(QCPLayer::lmBuffered);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // QCustomPlot's default axis rect is removed; rebuildRects makes one per plot.
    plotLayout()->clear();
    // One margin group for the left and right margins of every rect, so all time axes line up
    // vertically.
    m_margins = new QCPMarginGroup(this);
    rebuildRects();
    applyPalette();
}

PlotStack::~PlotStack() = default;

void PlotStack::setData(const TrendsData &data)
{
    // Compared before m_data is overwritten.
    const bool axisChanged = data.axis != m_data.axis;
    m_data = data;
    // A new version changes the columns key, so every cached column is made again, and startMove
    // stays off until this data is drawn.
    ++m_dataVersion;
    // New data is drawn smooth at once.
    m_settle->stop();
    m_moving = false;
    m_widestGaps.clear();
    if (m_data.passes) {
        const std::vector<Pass> &passes = *m_data.passes;
        // One entry per kGapBlock consecutive gaps (next start minus this end), holding the widest
        // of them; drawGaps uses it to skip whole blocks.
        for (std::size_t i = 0; i + 1 < passes.size(); ++i) {
            if (i % kGapBlock == 0)
                m_widestGaps.push_back(0);
            m_widestGaps.back() =
                std::max(m_widestGaps.back(), passes[i + 1].start - passes[i].end);
        }
    }
    // The ticker and axis label are restyled only when the kind of axis changes.
    if (axisChanged)
        styleTimeAxis();
    refresh();
}

int PlotStack::plotOf(int parameter) const
{
    for (int i = 0; i < m_plots.size(); ++i)
        if (m_plots.at(i).contains(parameter))
            return i;
    return -1;
}

bool PlotStack::canJoin(int plot, int parameter) const
{
    // A parameter may join only an existing plot, only when it is in no plot yet, never with the
    // mode parameter on either side, and only with the same unit as the plot's first parameter.
    if (plot < 0 || plot >= m_plots.size() || plotOf(parameter) >= 0)
        return false;
    if (parameter == kModeParameter || m_plots.at(plot).contains(kModeParameter))
        return false;
    return unitOf(m_plots.at(plot).first()) == unitOf(parameter);
}

void PlotStack::setPlots(const QList<QList<int>> &plots)
{
    m_plots.clear();
    for (const QList<int> &plot : plots) {
        QList<int> kept;
        // Out-of-range, duplicate and already placed parameters are dropped; the first place a
        // parameter appears wins.
        for (int p : plot)
            if (p >= 0 && p < kParameterCount && plotOf(p) < 0 && !kept.contains(p))
                kept << p;
        // A plot left with no parameters is dropped, so no plot in m_plots is ever empty and
        // first() can be used on any of them.
        if (!kept.isEmpty())
            m_plots << kept;
    }
    rebuildRects();
}

void PlotStack::addPlot(int parameter)
{
    if (parameter < 0 || parameter >= kParameterCount || plotOf(parameter) >= 0)
        return;
    m_plots << QList<int>{parameter};
    rebuildRects();
}

bool PlotStack::addToPlot(int plot, int parameter)
{
    if (!canJoin(plot, parameter))
        return false;
    m_plots[plot] << parameter;
    // The rects stay as they are; refresh makes the new parameter's columns and refits its plot's
    // value axis.
    startMove();
    refresh();
    return true;
}

void PlotStack::removePlot(int plot)
{
    if (plot < 0 || plot >= m_plots.size())
        return;
    m_plots.removeAt(plot);
    rebuildRects();
}

void PlotStack::movePlot(int plot, int delta)
{
    const int to = plot + delta;
    if (plot < 0 || plot >= m_plots.size() || to < 0 || to >= m_plots.size())
        return;
    // Moves plot to index to, the others shifting to make room.
    m_plots.move(plot, to);
    rebuildRects();
}

QCPAxisRect *PlotStack::plotRect(int plot) const
{
    return plot >= 0 && plot < m_rects.size() ? m_rects.at(plot) : nullptr;
}

QCPAxis *PlotStack::timeAxis() const
{
    // The lowest rect's bottom axis stands for the shared time axis.
    return m_rects.isEmpty() ? nullptr : m_rects.last()->axis(QCPAxis::atBottom);
}

void PlotStack::rebuildRects()
{
    startMove();
    // The layerables point at the rects and are deleted first, before the layout deletes the
    // rects.
    qDeleteAll(m_layers);
    qDeleteAll(m_cursorLayers);
    m_layers.clear();
    m_cursorLayers.clear();
    plotLayout()->clear(); // deletes the rects
    m_rects.clear();
    // With no plot an empty rect keeps the time axis, so the view survives.
    const int count = std::max(1, plotCount());
    for (int i = 0; i < count; ++i) {
        auto *rect = new QCPAxisRect(this);
        plotLayout()->addElement(i, 0, rect);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, m_margins);
        rect->axis(QCPAxis::atLeft)->setPadding(4);
        m_rects << rect;
    }
    QList<QCPAxis *> timeAxes;
    for (QCPAxisRect *rect : m_rects)
        timeAxes << rect->axis(QCPAxis::atBottom);
    for (int i = 0; i < m_rects.size(); ++i) {
        QCPAxisRect *rect = m_rects.at(i);
        rect->setRangeDrag(Qt::Horizontal);
        rect->setRangeZoom(Qt::Horizontal);
        // Dragging or zooming any rect moves every time axis together, and only horizontally.
        rect->setRangeDragAxes(timeAxes, {});
        rect->setRangeZoomAxes(timeAxes, {});
        rect->setRangeZoomFactor(kZoomPerNotch, 1);
        QCPAxis *x = rect->axis(QCPAxis::atBottom);
        // A new rect starts at the current view.
        x->setRange(m_view);
        // Every axis's range change goes to xRangeChanged, which passes it through setView.
        connect(x, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
                &PlotStack::xRangeChanged);
        // The empty rect kept when there is no plot gets no layers.
        if (i < plotCount()) {
            m_layers << new PlotLayer(this, rect, i);
            m_cursorLayers << new CursorLayer(this, rect, i);
            const QList<int> &params = m_plots.at(i);
            // The value axis is labelled with the first parameter's unit, or "OBC Mode" for a mode
            // plot.
            rect->axis(QCPAxis::atLeft)
                ->setLabel(params.first() == kModeParameter ? QStringLiteral("OBC Mode")
                                                            : unitOf(params.first()));
        }
    }
    styleTimeAxis();
    applyPalette();
    // Value axes as the columns made so far give them, so that the new rects' margins are
    // likely those they end with, and the columns of the plots that stay can be kept.
    fitValueAxes();
    refresh();
}

void PlotStack::styleTimeAxis()
{
    // Reception and on-board time both get date ticks; the beacon-number axis gets plain ticks.
    const bool time = m_data.axis != TimeAxis::BeaconNumber;
    for (int i = 0; i < m_rects.size(); ++i) {
        QCPAxis *x = m_rects.at(i)->axis(QCPAxis::atBottom);
        x->setTicker(time ? QSharedPointer<QCPAxisTicker>(new DateAxisTicker)
                          : QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
        // Only the lowest plot labels the shared axis.
        const bool last = i == m_rects.size() - 1;
        x->setTickLabels(last);
        x->setLabel(
            last ? (m_data.axis == TimeAxis::ReceptionTime ? QStringLiteral("Reception time (UTC)")
                    : m_data.axis == TimeAxis::OnboardTime ? QStringLiteral("On-board time (UTC)")
                                                           : QStringLiteral("Beacon"))
                 : QString());
        // On the beacon-number axis tick labels are whole numbers.
        if (!time)
            x->setNumberFormat(QStringLiteral("f")), x->setNumberPrecision(0);
    }
}

void PlotStack::applyPalette()
{
    const QPalette &pal = palette();
    // Colours and fonts come from the widget's palette, so changeEvent applies them again when
    // either changes.
    setBackground(pal.brush(QPalette::Base));
    const QColor text = pal.color(QPalette::Text);
    QColor grid = pal.color(QPalette::Mid);
    grid.setAlpha(90);
    for (QCPAxisRect *rect : m_rects) {
        for (QCPAxis *axis : rect->axes()) {
            axis->setBasePen(QPen(text));
            axis->setTickPen(QPen(text));
            axis->setSubTickPen(QPen(text));
            axis->setTickLabelColor(text);
            axis->setLabelColor(text);
            axis->setTickLabelFont(font());
            axis->setLabelFont(font());
            axis->grid()->setPen(QPen(grid, 1, Qt::DotLine));
        }
    }
}

void PlotStack::changeEvent(QEvent *event)
{
    QCustomPlot::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        applyPalette();
        // A queued replot, merged with any other replot asked for before the event loop runs.
        replot(rpQueuedReplot);
    }
}

QCPRange PlotStack::view() const
{
    return m_view;
}

void PlotStack::setView(double lower, double upper)
{
    // A span under kMinimumSpan is widened around its middle. Example: 10..10.4 becomes 9.7..10.7.
    if (upper - lower < kMinimumSpan) {
        const double mid = (lower + upper) / 2;
        lower = mid - kMinimumSpan / 2;
        upper = mid + kMinimumSpan / 2;
    }
    // Only a real change of view switches to fast drawing.
    if (lower != m_view.lower || upper != m_view.upper)
        startMove();
    // Setting each axis's range emits rangeChanged into xRangeChanged; this flag makes it return
    // at once instead of calling setView again.
    m_settingView = true;
    m_view = QCPRange(lower, upper);
    for (QCPAxisRect *rect : m_rects)
        rect->axis(QCPAxis::atBottom)->setRange(m_view);
    m_settingView = false;
    refresh();
    // Emitted on every call, even when the view did not change.
    emit viewChanged(lower, upper);
}

void PlotStack::startMove()
{
    // Only a change of what is on the screen: the first drawing of new data is smooth.
    if (m_drawnVersion != m_dataVersion || m_plots.isEmpty())
        return;
    // Drawn fast until the settle timer runs out with no further change.
    m_moving = true;
    m_settle->start();
}

void PlotStack::settle()
{
    // The timer may run out when nothing is moving; no redraw is then needed.
    if (!m_moving)
        return;
    m_settle->stop();
    m_moving = false;
    replot(rpQueuedReplot);
}

void PlotStack::xRangeChanged(const QCPRange &range)
{
    if (m_settingView)
        return;
    // A drag or zoom on one axis goes through setView, which sets the same range on every other
    // time axis and keeps the minimum span.
    setView(range.lower, range.upper);
}

void PlotStack::showAll()
{
    const TimeIndex *index = m_data.index;
    if (!index || index->size() == 0) {
        // No beacons: a view of 0..1, exactly the minimum span.
        setView(0, 1);
        return;
    }
    const double first = index->timeAt(0);
    const double last = index->timeAt(index->size() - 1);
    // Two percent of the span on each side, at least 30 s, or one beacon on a beacon-number axis.
    // Example: times 1000..4000 s give 60 s, so 940..4060.
    const double pad =
        std::max((last - first) * 0.02, m_data.axis == TimeAxis::BeaconNumber ? 1.0 : 30.0);
    setView(first - pad, last + pad);
}

std::pair<int, int> PlotStack::positionsInView() const
{
    if (!m_data.index)
        return {0, -1};
    // From the first position at or after the view's lower edge to the last one at or before its
    // upper edge; first > last when none is in view, and {0, -1} without an index.
    return {m_data.index->lowerBound(m_view.lower), m_data.index->upperBound(m_view.upper) - 1};
}

void PlotStack::setCursorTime(std::optional<double> time)
{
    // The same time again redraws nothing.
    if (time == m_cursor)
        return;
    m_cursor = time;
    // Only the cursor layer is replotted.
    layer(kCursorLayer)->replot();
}

int PlotStack::nearestPosition(double time) const
{
    const TimeIndex *index = m_data.index;
    if (!index || index->size() == 0)
        return -1;
    // Clamped, so a time past the last beacon picks the last one.
    const int after = std::min(index->lowerBound(time), index->size() - 1);
    // Ties go to the earlier beacon. Example: beacons at 10 and 20, time 15: 5 <= 5, so the one at
    // 10.
    if (after > 0 && time - index->timeAt(after - 1) <= index->timeAt(after) - time)
        return after - 1;
    return after;
}

double PlotStack::pixelOf(int position) const
{
    // Needs an index and a valid position; maps through the shared time axis, whose pixels match
    // every rect.
    return timeAxis()->coordToPixel(m_data.index->timeAt(position));
}

QList<PlotColumn> PlotStack::columns(int parameter) const
{
    return m_columns.value(parameter);
}

void PlotStack::computeColumns()
{
    // Before any rect exists there is no axis to map to pixels.
    if (!timeAxis()) {
        m_columns.clear();
        return;
    }
    // The columns of a parameter depend on the data, the view and where the time axis lies:
    // while those stay, a plot added or moved reuses the columns of the others.
    const QCPAxisRect *axisRect = timeAxis()->axisRect();
    const ColumnsKey key{m_dataVersion, m_view.lower, m_view.upper, axisRect->left(),
                         axisRect->width()};
    // Any change of data version, view or the time axis' left edge or width discards all cached
    // columns.
    if (!(key == m_columnsKey))
        m_columns.clear();
    m_columnsKey = key;
    const TimeIndex *index = m_data.index;
    const RecordStore *store = m_data.store;
    if (!index || !store || index->size() == 0 || m_plots.isEmpty()) {
        m_columns.clear();
        return;
    }
    QList<int> wanted;
    for (const QList<int> &plot : std::as_const(m_plots))
        wanted << plot;
    // Parameters no longer in any plot lose their cached columns.
    for (auto it = m_columns.begin(); it != m_columns.end();)
        it = wanted.contains(it.key()) ? std::next(it) : m_columns.erase(it);
    // Each plotted parameter appears in only one plot, once, so equal counts mean every one is
    // cached.
    if (m_columns.size() == wanted.size())
        return;
    // The beacons in view and one beyond each edge, so lines run on to the edges.
    auto [first, last] = positionsInView();
    first = std::max(first - 1, 0);
    last = std::min(last + 1, index->size() - 1);
    if (first > last)
        return;

    // The runs of positions per pixel column, shared by every parameter.
    struct Run
    {
        int x, first, last;
        bool gapBefore;
    };
    std::vector<Run> runs;
    // A position's pixel column, floored from its time on the time axis.
    auto column = [&](int pos) { return static_cast<int>(std::floor(pixelOf(pos))); };
    const bool gaps = m_data.axis != TimeAxis::BeaconNumber;
    for (int pos = first; pos <= last;) {
        // Positions whose times fall in the same pixel column form one run.
        const int x = column(pos);
        int lo = pos + 1;
        int hi = last + 1;
        // A binary search for the first position right of column x; it relies on index times
        // ascending. Example: positions 0..3 in columns 5, 5, 5, 6 give the run 0..2.
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (column(mid) > x)
                hi = mid;
            else
                lo = mid + 1;
        }
        // A run is marked as after a gap when its first beacon comes more than gapSeconds after
        // the one before it, never for the first run and never on a beacon-number axis.
        const bool gap =
            gaps && pos > first && index->timeAt(pos) - index->timeAt(pos - 1) > m_data.gapSeconds;
        runs.push_back(Run{x, pos, lo - 1, gap});
        pos = lo;
    }

    for (const QList<int> &plot : std::as_const(m_plots)) {
        for (int parameter : plot) {
            if (m_columns.contains(parameter))
                continue;
            // Out of record order, a column whose positions hold a few runs of consecutive
            // records takes each run from the store's summary; the index's own summaries, which
            // read every beacon once, are made only for a column that needs them.
            const std::vector<int> *breaks = m_data.storeOrder ? nullptr : index->runBreaks();
            // The index's buckets are fetched only when a column needs them, at most once per
            // parameter.
            const std::vector<TimeIndex::Bucket> *buckets = nullptr;
            int bucketCount = 0;
            QList<PlotColumn> out;
            out.reserve(static_cast<qsizetype>(runs.size()));
            for (const Run &run : runs) {
                const int a = index->slotAt(run.first);
                const int b = index->slotAt(run.last);
                double low;
                double high;
                // The positions follow the store's order, so one range look-up over slots a..b
                // covers the whole column.
                if (m_data.storeOrder) {
                    const RecordStore::ValueRange r = store->valueRange(parameter, a, b);
                    low = r.low;
                    high = r.high;
                } else if (breaks && piecesWithin(*breaks, run.first, run.last) <= kMostPieces) {
                    low = std::numeric_limits<double>::infinity();
                    high = -low;
                    auto piece = [&](int from, int to) {
                        const RecordStore::ValueRange r =
                            store->valueRange(parameter, index->slotAt(from), index->slotAt(to));
                        low = std::min(low, r.low);
                        high = std::max(high, r.high);
                    };
                    // Each break splits the run: with a break at 12, positions 10..15 are looked
                    // up as 10..12 and 13..15.
                    int from = run.first;
                    for (auto it = std::lower_bound(breaks->begin(), breaks->end(), run.first);
                         it != breaks->end() && *it < run.last; ++it) {
                        piece(from, *it);
                        from = *it + 1;
                    }
                    piece(from, run.last);
                } else {
                    if (!buckets) {
                        buckets = &index->buckets(parameter, index->size());
                        bucketCount = static_cast<int>(buckets->size());
                    }
                    // Whole buckets of the index from their summary, the ends value by value.
                    low = std::numeric_limits<double>::infinity();
                    high = -low;
                    for (int p = run.first; p <= run.last;) {
                        const int bucket = p / TimeIndex::kBucketSize;
                        // A bucket's summary is used only when p starts a bucket, the bucket
                        // exists and it lies wholly within the run; any other position is read
                        // value by value.
                        if (p % TimeIndex::kBucketSize == 0 && bucket < bucketCount &&
                            p + TimeIndex::kBucketSize - 1 <= run.last) {
                            const TimeIndex::Bucket &s =
                                (*buckets)[static_cast<std::size_t>(bucket)];
                            low = std::min(low, s.low);
                            high = std::max(high, s.high);
                            p += TimeIndex::kBucketSize;
                            continue;
                        }
                        const double v = store->value(index->slotAt(p), parameter);
                        low = std::min(low, v);
                        high = std::max(high, v);
                        ++p;
                    }
                }
                // firstValue and lastValue come from the run's first and last slots, so lines join
                // neighbouring columns at the right values.
                out.append(PlotColumn{run.x, run.first, run.last, low, high,
                                      store->value(a, parameter), store->value(b, parameter),
                                      run.gapBefore});
            }
            m_columns.insert(parameter, out);
        }
    }
}

void PlotStack::fitValueAxes()
{
    for (int i = 0; i < plotCount(); ++i) {
        QCPAxis *yAxis = m_rects.at(i)->axis(QCPAxis::atLeft);
        const QList<int> &params = m_plots.at(i);
        // A mode plot's value axis is fixed at 0..1 with no ticks; drawModes places its steps by
        // the rect's height.
        if (params.first() == kModeParameter) {
            yAxis->setRange(0, 1);
            yAxis->setTicks(false);
            yAxis->setTickLabels(false);
            continue;
        }
        yAxis->setTicks(true);
        yAxis->setTickLabels(true);
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        // The beacons in view only: the one beyond each edge, drawn so lines reach the edge,
        // does not stretch the axis.
        const auto [first, last] = positionsInView();
        for (int p : params) {
            for (const PlotColumn &c : m_columns.value(p)) {
                // Columns wholly outside the positions in view, the extra beacon at each edge, are
                // skipped.
                if (c.last < first || c.first > last)
                    continue;
                low = std::min(low, c.low);
                high = std::max(high, c.high);
            }
        }
        // No column in view: a range of 0..1.
        if (low > high) {
            yAxis->setRange(0, 1);
            continue;
        }
        const double span = high - low;
        // Eight percent of the span on each side; a flat series gets 5% of its value, at least
        // 0.5. Example: 10..60 gives 6..64; a flat 200 gives 190..210; a flat 0 gives -0.5..0.5.
        const double pad = span > 0 ? span * 0.08 : std::max(std::abs(low) * 0.05, 0.5);
        yAxis->setRange(low - pad, high + pad);
    }
}

void PlotStack::refresh()
{
    // Pixel mapping first: the columns need the axis rects laid out at their size, with their
    // margins (new rects have none until laid out).
    if (plotLayout())
        QCustomPlot::updateLayout();
    // Columns first, since fitValueAxes reads the columns' low and high.
    computeColumns();
    fitValueAxes();
    // Queued, so many refreshes before the event loop runs draw once.
    replot(rpQueuedReplot);
}

void PlotStack::updateLayout()
{
    QCustomPlot::updateLayout();
    // The value axes just fitted may need other margins, which move the time axis: the columns
    // are made again for where it lies now, so that what is drawn lines up with the axis.
    for (int round = 0; round < 3 && timeAxis(); ++round) {
        // At most three rounds, stopping as soon as the time axis lies where the columns were made
        // for.
        const QCPAxisRect *rect = timeAxis()->axisRect();
        if (rect->left() == m_columnsKey.left && rect->width() == m_columnsKey.width)
            break;
        computeColumns();
        fitValueAxes();
        QCustomPlot::updateLayout();
    }
}

void PlotStack::setViolationCounts(const QHash<int, qint64> &counts)
{
    m_violations = counts;
    replot(rpQueuedReplot);
}

void PlotStack::mousePressEvent(QMouseEvent *event)
{
    QCustomPlot::mousePressEvent(event);
    m_pressPos = event->pos();
    // Only a left press can become a click.
    m_pressed = event->button() == Qt::LeftButton;
}

void PlotStack::mouseMoveEvent(QMouseEvent *event)
{
    QCustomPlot::mouseMoveEvent(event);
    QCPAxisRect *rect = axisRectAt(event->pos());
    // Outside every rect the cursor is hidden and listeners are told there is none.
    if (!rect || !timeAxis()) {
        setCursorTime(std::nullopt);
        emit cursorMoved(std::nullopt);
        return;
    }
    // The mouse x is mapped through the shared time axis, which holds for every rect since all
    // share range and margins.
    const double t = timeAxis()->pixelToCoord(event->pos().x());
    setCursorTime(t);
    emit cursorMoved(t);
}

void PlotStack::mouseReleaseEvent(QMouseEvent *event)
{
    QCustomPlot::mouseReleaseEvent(event);
    // A click is a left press released within kClickSlop pixels of where it began; the press state
    // is cleared either way.
    const bool click = m_pressed && (event->pos() - m_pressPos).manhattanLength() < kClickSlop;
    m_pressed = false;
    if (!click || !axisRectAt(event->pos()) || !timeAxis())
        return;
    const int pos = nearestPosition(timeAxis()->pixelToCoord(event->pos().x()));
    // -1 when there are no beacons: no signal.
    if (pos >= 0)
        emit positionClicked(pos);
}

void PlotStack::leaveEvent(QEvent *event)
{
    QCustomPlot::leaveEvent(event);
    setCursorTime(std::nullopt);
    emit cursorMoved(std::nullopt);
}

void PlotStack::resizeEvent(QResizeEvent *event)
{
    QCustomPlot::resizeEvent(event);
    // A new size changes the rects' widths, and with them the columns and the axes' fit.
    refresh();
}

} // namespace torven::ui
