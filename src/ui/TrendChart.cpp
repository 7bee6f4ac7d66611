// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrendChart.h"

#include "ChartColumnLayer.h"
#include "ChartColumns.h"
#include "ChartRows.h"
#include "UiLook.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QPainter>
#include <QtNumeric>

namespace torven::ui {

namespace {
// The inside of the bars drawn one by one; their outline is drawn in kSeries by the pen that
// redraw() sets.
constexpr QColor kBarFill{120, 155, 195};
// The series colour: the bars' outline, the line, its disc markers and the columns of the dense
// drawing all take it.
constexpr QColor kSeries{45, 85, 135};
// What only some of a column's bars cover: the series colour, lighter.
constexpr QColor kSpread{165, 185, 212};
// The vertical line of the marked row, handed to the marker layer and given out by markerColor().
constexpr QColor kMarker{215, 60, 40};
// Axis lines and ticks, and also the zero line of the value axis.
constexpr QColor kAxis{110, 110, 110};
constexpr QColor kAxisText{50, 50, 50};
// Value grid lines, pale so the series stays in front; the record axis has no grid.
constexpr QColor kGrid{228, 228, 228};
// Keeps the last category's label clear of the "B" box that overlaps the chart's corner.
constexpr int kRightMargin = 30;
// The widest a bar gets: layoutCategoryAxis() makes bars three quarters of a category, so 100
// pixels per category would give 75, held here at 48.
constexpr double kMaxBarPixels = 48;

// The plot with its layout pass within reach: the category labels are laid out for the axes'
// width, which the value labels narrow, before the plot is drawn.
class ChartPlot : public QCustomPlot
{
public:
    using QCustomPlot::QCustomPlot;
    using QCustomPlot::updateLayout;
};

// The dotted frame of the keyboard focus, over the plot. Takes no input.
class FocusMark : public QWidget
{
public:
    // A child of the chart, laid over the plot by fitPlot(); it takes neither clicks nor the
    // focus, so both stay with the chart.
    explicit FocusMark(QWidget *chart) : QWidget(chart)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Draws only while the chart has the focus; the chart's focus events call update(), so the
    // frame appears and goes at once. The frame sits one pixel inside the widget's edge.
    void paintEvent(QPaintEvent *) override
    {
        if (!parentWidget()->hasFocus())
            return;
        QPainter painter(this);
        drawFocusMark(&painter, rect().adjusted(1, 1, -1, -1));
    }
};
} // namespace

// The focus mark must exist before fitPlot(), which sizes and raises it; the plot, made first,
// lies beneath it.
TrendChart::TrendChart(QWidget *parent) : QWidget(parent), m_plot(new ChartPlot(this))
{
    // The chart takes the mouse and the keys; the plot only draws.
    m_plot->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_plot->setFocusPolicy(Qt::NoFocus);
    m_focusMark = new FocusMark(this);
    fitPlot();

    // The record axis carries ticks only at the rows layoutCategoryAxis() hands the ticker, with
    // nothing between them.
    m_ticker.reset(new QCPAxisTickerText);
    m_ticker->setSubTickCount(0);
    m_plot->xAxis->setTicker(m_ticker);

    // With an absolute width type the bar width is set in pixels at each layout, not in keys, so
    // it can be capped at kMaxBarPixels; bars grow from zero.
    m_bars = new QCPBars(m_plot->xAxis, m_plot->yAxis);
    m_bars->setWidthType(QCPBars::wtAbsolute);
    m_bars->setBaseValue(0);
    m_bars->setAntialiased(false);
    // The line is smoothed, while bars, axes and grid stay sharp.
    m_line = new QCPGraph(m_plot->xAxis, m_plot->yAxis);
    m_line->setAntialiased(true);
    m_line->setLineStyle(QCPGraph::lsLine);
    // The column layer draws only when rows are dense, and then fillVisibleRows() leaves the bars
    // and the line empty, so the series is drawn one way or the other, never both. It reads the
    // drawn rows and the pen each time it paints.
    m_columns = new ChartColumnLayer(
        m_plot->xAxis, m_plot->yAxis, [this]() -> std::optional<ChartColumnLayer::Content> {
            if (m_source == nullptr || m_view.rows() == 0 || !dense())
                return std::nullopt;
            const auto [first, last] = m_view.drawnRows();
            return ChartColumnLayer::Content{m_source, first, last,
                                             m_kind == Kind::Bars ? ChartColumnLayer::Style::Bars
                                                                  : ChartColumnLayer::Style::Line,
                                             penPixels(m_penUnits)};
        });
    m_columns->setColors(kSeries, kSpread);
    // The marker layer asks for the marked row when it paints: 0, a negative row or one past the
    // current row count gives no line.
    m_marker = new ChartMarkerLayer(
        m_plot->xAxis,
        [this]() -> std::optional<double> {
            if (m_marked < 1 || m_marked > m_view.rows())
                return std::nullopt;
            return m_marked;
        },
        kMarker);

    // No group separators, so a large value such as a UNIX time reads as one unbroken number on
    // the value axis.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    m_plot->setLocale(locale);
    applyStyle();
    // Reached by Tab only: a click on a bar shows its beacon and leaves the arrow keys stepping
    // the beacons, as everywhere else in the window.
    setFocusPolicy(Qt::TabFocus);
    // The interaction reads the viewport, plot rect and row lookup through the ZoomableChart side
    // of this chart; its clicks on rows are passed on as this chart's rowClicked.
    m_interaction = new ChartInteraction(this, *this);
    connect(m_interaction, &ChartInteraction::rowClicked, this, &TrendChart::rowClicked);
    // With no source yet, this sets zero rows and draws empty axes.
    redraw();
}

TrendChart::~TrendChart() = default;

QColor TrendChart::markerColor()
{
    return kMarker;
}

QColor TrendChart::spreadColor()
{
    return kSpread;
}

// The plot's viewport is set here rather than left to a later resize, so its layout and pixel
// mapping match the widget even before it is shown. raise() keeps the focus frame above the plot.
void TrendChart::fitPlot()
{
    m_plot->setGeometry(rect());
    m_plot->setViewport(m_plot->rect());
    m_focusMark->setGeometry(rect());
    m_focusMark->raise();
}

void TrendChart::applyStyle()
{
    m_plot->setBackground(colors::kWindow);
    m_plot->axisRect()->setBackground(Qt::white);
    m_plot->axisRect()->setMinimumMargins(QMargins(8, 8, kRightMargin, 4));
    m_plot->legend->setVisible(false);
    // Nothing is smoothed by default, and axes, grid and scatters are kept sharp; the line graph
    // turned smoothing on for itself in the constructor.
    m_plot->setAntialiasedElements(QCP::aeNone);
    m_plot->setNotAntialiasedElements(QCP::aeAxes | QCP::aeGrid | QCP::aeScatters);

    for (QCPAxis *axis : {m_plot->xAxis, m_plot->yAxis}) {
        axis->setBasePen(QPen(kAxis, 1));
        axis->setTickPen(QPen(kAxis, 1));
        axis->setSubTickPen(QPen(kAxis, 1));
        axis->setTickLabelFont(windowFont());
        axis->setTickLabelColor(kAxisText);
        axis->setLabelFont(windowFont());
        // Ticks point out of the plot only: four pixels long, two for sub-ticks.
        axis->setTickLengthIn(0);
        axis->setTickLengthOut(4);
        axis->setSubTickLengthIn(0);
        axis->setSubTickLengthOut(2);
    }
    m_plot->xAxis->grid()->setVisible(false);
    m_plot->yAxis->grid()->setPen(QPen(kGrid, 1));
    // The zero line is drawn in the axis colour, darker than the grid, so the base of the bars
    // stands out.
    m_plot->yAxis->grid()->setZeroLinePen(QPen(kAxis, 1));
    // The precision of 6 only holds until the first refresh, since fitValueLabels() sets it each
    // time.
    m_plot->yAxis->setNumberFormat(QStringLiteral("g"));
    m_plot->yAxis->setNumberPrecision(6);

    m_bars->setBrush(kBarFill);
    m_line->setBrush(Qt::NoBrush);
}

// Tenths of a pixel rounded to the nearest pixel, halves away from zero, never under one: 1 gives
// 1, 14 gives 1, 25 gives 3, 30 gives 3.
int TrendChart::penPixels(int units)
{
    return std::max(1, static_cast<int>(std::lround(units / 10.0)));
}

// Takes effect at the next redraw(); nothing is drawn here.
void TrendChart::setKind(Kind kind)
{
    m_kind = kind;
}

void TrendChart::setPenWidth(int units)
{
    m_penUnits = units;
}

// Only the pointer is kept; the row count and the drawing follow at the next redraw().
void TrendChart::setSource(const ChartSource *source)
{
    m_source = source;
}

// Without a source every row reads 0, and rowLabel() gives an empty label.
double TrendChart::value(int row) const
{
    return m_source ? m_source->value(row) : 0.0;
}

QString TrendChart::rowLabel(int row) const
{
    return m_source ? m_source->label(row) : QString();
}

QRect TrendChart::plotRect() const
{
    return m_plot->axisRect()->rect();
}

double TrendChart::keyPixel(double key) const
{
    return m_plot->xAxis->coordToPixel(key);
}

// Without a tooltip function no row has a tooltip.
std::optional<QString> TrendChart::rowToolTip(int row) const
{
    if (!m_toolTipText)
        return std::nullopt;
    return m_toolTipText(row);
}

// Before the first layout the axis rect has no width, so the widget width less 60 is used. An axis
// rect 600 pixels wide over keys 0.5..100.5 gives 6 pixels per category.
double TrendChart::pixelsPerCategory() const
{
    const double width =
        m_plot->axisRect()->width() > 0 ? m_plot->axisRect()->width() : this->width() - 60;
    return width / (m_view.upper() - m_view.lower());
}

// Bars count as dense under 3 pixels per category, the line only under half a pixel.
bool TrendChart::dense() const
{
    const double perCategory = pixelsPerCategory();
    return m_kind == Kind::Bars ? perCategory < kDenseBarsBelowPixels
                                : perCategory < kDenseLineBelowPixels;
}

// The viewport reports whether the view moved; an unchanged view costs no refresh.
void TrendChart::setView(double lower, double upper)
{
    if (m_view.setView(lower, upper))
        refresh();
}

void TrendChart::showAll()
{
    m_view.showAll();
    refresh();
}

void TrendChart::zoomAt(double x, double factor)
{
    // The pointer's pixel becomes a key through the axis's current mapping, and the viewport zooms
    // around that key.
    if (m_view.zoomAround(keyMapping(m_plot->xAxis).key(x), factor))
        refresh();
}

void TrendChart::panBy(double pixels)
{
    // Pixels become a share of the axis rect's width: 150 pixels on a 600-pixel plot pan by a
    // quarter of the view. The max keeps a zero width before layout from dividing by zero.
    if (m_view.panBy(pixels / std::max(1, m_plot->axisRect()->width())))
        refresh();
}

// If the view scrolled to keep the row in sight, a full refresh follows; otherwise only a replot,
// in which the marker layer reads the new m_marked.
void TrendChart::setMarkedRow(int row)
{
    m_marked = row;
    if (m_view.follow(row)) {
        refresh();
        return;
    }
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void TrendChart::redraw()
{
    // The row count is read from the source here, so rowCount() changes only at a redraw.
    m_view.setRows(m_source ? m_source->count() : 0);
    const bool bars = m_kind == Kind::Bars;
    m_bars->setVisible(bars);
    m_line->setVisible(!bars);

    const int pixels = penPixels(m_penUnits);
    QPen barPen(kSeries, pixels);
    // Miter joins keep the bars' outline corners square; the line gets round caps and joins so
    // thick segments meet without notches.
    barPen.setJoinStyle(Qt::MiterJoin);
    m_bars->setPen(barPen);
    QPen linePen(kSeries, pixels);
    linePen.setCapStyle(Qt::RoundCap);
    linePen.setJoinStyle(Qt::RoundJoin);
    m_line->setPen(linePen);
    // Clamped after the new row count is set, so a zoomed view stays inside the rows.
    m_view.clamp();
    refresh();
}

// The record range is set first, since the value axis fits the rows in that range; the value range
// and its precision then set the labels' width before the layout pass, and only after it are the
// category labels and the drawn rows worked out.
void TrendChart::refresh()
{
    m_plot->xAxis->setRange(m_view.lower(), m_view.upper());
    fitValueAxis();
    fitValueLabels();
    // The category labels depend on the plot's width, which the value axis's labels narrow.
    static_cast<ChartPlot *>(m_plot)->updateLayout();
    layoutCategoryAxis();
    fillVisibleRows();
    m_plot->replot(QCustomPlot::rpQueuedReplot);
    emit viewChanged();
}

void TrendChart::fitValueAxis()
{
    // Rows without a value at either end are skipped: from is the first with a value, and the
    // range ends at the last one with a value. No source, or no value in view, gives 0..1.
    const int first = m_view.firstRowInView();
    const int last = m_view.lastRowInView();
    QCPAxis *yAxis = m_plot->yAxis;
    const int from = m_source ? m_source->firstWithValue(first, last) : last + 1;
    if (m_source == nullptr || from > last) {
        yAxis->setRange(0, 1);
        return;
    }
    const ChartSource::Range range = m_source->range(from, m_source->lastWithValue(from, last));
    double low = range.low;
    double high = range.high;
    // Zero is always inside the range of bars. Values 10..50 give 0..50 and headroom 4 above:
    // 0..54. Values -20..-5 give -21.6..0. All zero gives 0..1.
    if (m_kind == Kind::Bars) {
        // Bars stand on zero; the headroom goes on the side they grow towards.
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
        if (low == high) {
            yAxis->setRange(0, 1);
            return;
        }
        const double headroom = (high - low) * 0.08;
        yAxis->setRange(low < 0 ? low - headroom : low, high > 0 ? high + headroom : high);
        return;
    }
    // A flat line gets a margin of a tenth of its value, at least 1: all 100 gives 90..110, all 0
    // gives -1..1. Otherwise 8% of the span on each side: 10..60 gives 6..64.
    const double headroom = low == high ? std::max(1.0, std::abs(high) * 0.1) : (high - low) * 0.08;
    yAxis->setRange(low - headroom, high + headroom);
}

void TrendChart::fitValueLabels()
{
    // Six significant digits, or as many as ticks close together on large numbers need to read
    // apart (a zoomed view of the UNIX time).
    const QCPRange range = m_plot->yAxis->range();
    // A range 1.7e9..1.7e9+500 has a step of 100; 1.7e9/100 is 1.7e7, whose log10 rounds up to 8,
    // plus one: 9 digits. Small ranges stay at 6, and 15 is the most asked for.
    const double magnitude = std::max(std::abs(range.lower), std::abs(range.upper));
    const double step = range.size() / 5;
    int digits = 6;
    if (magnitude > 0 && step > 0)
        digits = std::clamp(static_cast<int>(std::ceil(std::log10(magnitude / step))) + 1, 6, 15);
    m_plot->yAxis->setNumberPrecision(digits);
}

void TrendChart::layoutCategoryAxis()
{
    const double perCategory = pixelsPerCategory();
    const QFontMetrics fm(m_plot->xAxis->tickLabelFont());
    // The viewport picks the rows that carry a label from the pixels per category, the font height
    // and each candidate's label width; it also says whether labels stand upright and at what
    // spacing.
    const ChartViewport::Labels labels = m_view.labels(
        perCategory, fm.height(), [&](int row) { return fm.horizontalAdvance(rowLabel(row)); });
    m_spacing = labels.spacing;

    QMap<double, QString> ticks;
    // Keys are row numbers, so two rows with the same label still get two ticks.
    for (int r : labels.rows)
        ticks.insert(r, rowLabel(r));
    m_ticker->setTicks(ticks);
    m_plot->xAxis->setTickLabelRotation(labels.upright ? -90 : 0);

    // Three quarters of a category, at least one pixel and at most kMaxBarPixels.
    m_bars->setWidth(std::clamp(perCategory * 0.75, 1.0, kMaxBarPixels));
    // Disc markers only when categories are at least 10 pixels apart, four pixels wider than the
    // pen.
    const bool markers = perCategory >= 10;
    m_line->setScatterStyle(markers ? QCPScatterStyle(QCPScatterStyle::ssDisc, kSeries, kSeries,
                                                      penPixels(m_penUnits) + 4)
                                    : QCPScatterStyle(QCPScatterStyle::ssNone));
}

void TrendChart::fillVisibleRows()
{
    // Only the rows drawn: a few hundred at most, since only rows a few pixels apart get here.
    QVector<double> keys;
    QVector<double> values;
    // A row without a value (a lost beacon) has no bar, and breaks the line.
    QVector<double> lineValues;
    // Dense or empty: both vectors stay empty, so the bars and the line draw nothing and the
    // column layer draws instead.
    if (m_source != nullptr && m_view.rows() > 0 && !dense()) {
        const auto [first, last] = m_view.drawnRows();
        keys.reserve(last - first + 1);
        values.reserve(last - first + 1);
        for (int r = first; r <= last; ++r) {
            keys.append(r);
            values.append(m_source->has(r) ? m_source->value(r) : qQNaN());
        }
    }
    // Keys are added in rising order, so the data is passed as sorted.
    m_line->setData(keys, values, true);
    // Bars take only rows with values; the copy is made only when some row lacks one.
    if (std::any_of(values.cbegin(), values.cend(), [](double v) { return qIsNaN(v); })) {
        QVector<double> barKeys;
        QVector<double> barValues;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (!qIsNaN(values[i])) {
                barKeys.append(keys[i]);
                barValues.append(values[i]);
            }
        }
        keys.swap(barKeys);
        values.swap(barValues);
    }
    m_bars->setData(keys, values, true);
}

// The ticker's keys are the labelled rows of the last layout, in rising order.
QList<int> TrendChart::labelledRows() const
{
    QList<int> rows;
    for (double key : m_ticker->ticks().keys())
        rows.append(static_cast<int>(key));
    return rows;
}

int TrendChart::rowAt(const QPointF &pos) const
{
    // 0 means no row: outside the axis rect, with no source, or with no rows.
    if (m_source == nullptr || m_view.rows() == 0 ||
        !m_plot->axisRect()->rect().contains(pos.toPoint()))
        return 0;
    if (dense())
        return rowAtDense(pos);
    const QCPAxis *xAxis = m_plot->xAxis;
    const QCPAxis *yAxis = m_plot->yAxis;
    const double perCategory = pixelsPerCategory();
    const bool bars = m_kind == Kind::Bars;
    // The line's hit reach: half the pen plus four pixels, 5.5 for a three-pixel pen.
    const double lineReach = penPixels(m_penUnits) / 2.0 + 4;
    // Horizontal reach: half the bar plus one pixel; for the line its reach, but no more than half
    // a category and no less than half a pixel.
    const double reachX =
        bars ? m_bars->width() / 2 + 1 : std::max(0.5, std::min(lineReach, perCategory / 2));

    // Only rows whose keys lie within that reach of the pointer, kept within 1..rows: with a reach
    // of 5 at pixel 300, the keys at pixels 295 and 305, rounded inward.
    const int first =
        std::max(1, static_cast<int>(std::ceil(xAxis->pixelToCoord(pos.x() - reachX))));
    const int last = std::min(m_view.rows(),
                              static_cast<int>(std::floor(xAxis->pixelToCoord(pos.x() + reachX))));
    // The pixel of value 0, where every bar starts.
    const double base = yAxis->coordToPixel(0);
    int best = 0;
    double bestDistance = 0;
    for (int r = first; r <= last; ++r) {
        if (!m_source->has(r))
            continue;
        const double y = yAxis->coordToPixel(m_source->value(r));
        double distance;
        if (bars) {
            // A bar is hit only within its vertical extent, with two pixels of slack at both ends;
            // among the hit bars the horizontally nearest wins.
            if (pos.y() < std::min(base, y) - 2 || pos.y() > std::max(base, y) + 2)
                continue;
            distance = std::abs(pos.x() - xAxis->coordToPixel(r));
        } else {
            // A point is hit within lineReach vertically, and the nearest by straight distance
            // wins. Rows without a value never count.
            distance = std::hypot(pos.x() - xAxis->coordToPixel(r), pos.y() - y);
            if (std::abs(pos.y() - y) > lineReach)
                continue;
        }
        // On equal distance the earlier row stays.
        if (best == 0 || distance < bestDistance) {
            best = r;
            bestDistance = distance;
        }
    }
    return best;
}

int TrendChart::rowAtDense(const QPointF &pos) const
{
    // The rows drawn in the pointer's pixel column, and of them the first whose bar reaches the
    // pointer, or whose point lies within the line's reach of it.
    const QCPAxis *yAxis = m_plot->yAxis;
    const KeyMapping map = keyMapping(m_plot->xAxis);
    // The pointer's pixel column; its rows run from the first at or right of x to the one before
    // the first at or right of x+1, within the drawn rows.
    const auto x = static_cast<int>(std::floor(pos.x()));
    const auto [firstDrawn, lastDrawn] = m_view.drawnRows();
    const int first = firstRowAtOrRightOf(x, firstDrawn, lastDrawn, map);
    const int last = firstRowAtOrRightOf(x + 1, first, lastDrawn, map) - 1;
    // No row lands in this column.
    if (first > last)
        return 0;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    double low = -kInfinity;
    double high = kInfinity;
    // For bars the value window opens towards the base: above zero a bar must reach at least the
    // value two pixels below the pointer, below zero at most the value two pixels above it; within
    // two pixels of the base any row in the column qualifies.
    if (m_kind == Kind::Bars) {
        const double base = yAxis->coordToPixel(0);
        if (pos.y() < base - 2)
            low = yAxis->pixelToCoord(pos.y() + 2);
        else if (pos.y() > base + 2)
            high = yAxis->pixelToCoord(pos.y() - 2);
    } else {
        // For the line, values within the reach above and below the pointer; the pixel below maps
        // to the low end, as screen y grows downward.
        const double reach = penPixels(m_penUnits) / 2.0 + 4;
        low = yAxis->pixelToCoord(pos.y() + reach);
        high = yAxis->pixelToCoord(pos.y() - reach);
    }
    return m_source->find(first, last, low, high);
}

void TrendChart::focusInEvent(QFocusEvent *event)
{
    // The base class first; then the focus frame repaints to show or drop itself.
    QWidget::focusInEvent(event);
    m_focusMark->update();
}

void TrendChart::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_focusMark->update();
}

// A resize changes the pixels per category, so labels, bar widths, markers and the choice between
// drawing ways are worked out again; the value range and the view stay, and no viewChanged is
// emitted.
void TrendChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitPlot();
    static_cast<ChartPlot *>(m_plot)->updateLayout();
    layoutCategoryAxis();
    fillVisibleRows();
}

} // namespace torven::ui
