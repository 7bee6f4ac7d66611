// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrendChart.h"

#include "ChartColumns.h"
#include "ChartRows.h"
#include "UiLook.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>

namespace torven::ui {

namespace {
constexpr QColor kBarFill{120, 155, 195};
constexpr QColor kSeries{45, 85, 135};
// What only some of a column's bars cover: the series colour, lighter.
constexpr QColor kSpread{165, 185, 212};
constexpr QColor kMarker{215, 60, 40};
constexpr QColor kAxis{110, 110, 110};
constexpr QColor kAxisText{50, 50, 50};
constexpr QColor kGrid{228, 228, 228};
// Keeps the last category's label clear of the "B" box that overlaps the chart's corner.
constexpr int kRightMargin = 30;
constexpr double kMaxBarPixels = 48;
// Each notch of the wheel shows this share of the rows in view.
constexpr double kZoomPerNotch = 0.8;
// The arrow keys move a zoomed view by this part of its width.
constexpr double kPanPerKey = 0.1;
} // namespace

// The series where several rows share a pixel column: each column drawn once.
//
// Bars: what every bar of the column covers (from zero to the value nearest zero) in the series
// colour, what only some cover (on to the farthest value) in a lighter tint, so the spread shows;
// a column of one row is its bar. Line: a span of the pen's width from the column's lowest to its
// highest value, reaching back to the last value of the column before, so the spans join up.
class ColumnLayer : public QCPLayerable
{
public:
    explicit ColumnLayer(TrendChart *chart) : QCPLayerable(chart), m_chart(chart) {}

protected:
    QRect clipRect() const override { return m_chart->axisRect()->rect(); }
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override
    {
        painter->setAntialiasing(false);
    }
    void draw(QCPPainter *painter) override;

private:
    void drawBars(QCPPainter *painter, const QList<ChartColumn> &columns) const;
    void drawLine(QCPPainter *painter, const QList<ChartColumn> &columns) const;

    TrendChart *m_chart;
};

// The thin line at the row the record view shows.
class MarkerLayer : public QCPLayerable
{
public:
    explicit MarkerLayer(TrendChart *chart) : QCPLayerable(chart), m_chart(chart) {}

protected:
    QRect clipRect() const override { return m_chart->axisRect()->rect(); }
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override
    {
        painter->setAntialiasing(false);
    }
    void draw(QCPPainter *painter) override
    {
        const int row = m_chart->m_marked;
        if (row < 1 || row > m_chart->m_rows)
            return;
        const QRect plot = m_chart->axisRect()->rect();
        const auto x = static_cast<int>(std::floor(m_chart->xAxis->coordToPixel(row)));
        painter->fillRect(QRect(x, plot.top(), 1, plot.height()), kMarker);
    }

private:
    TrendChart *m_chart;
};

namespace {
KeyMapping mappingOf(const QCPAxis *axis)
{
    const QRect rect = axis->axisRect()->rect();
    return {axis->range().lower, axis->range().upper, static_cast<double>(rect.left()),
            static_cast<double>(rect.width())};
}
} // namespace

void ColumnLayer::draw(QCPPainter *painter)
{
    const TrendChart &c = *m_chart;
    if (c.m_source == nullptr || c.m_rows == 0 || !c.dense())
        return;
    const auto [first, last] = c.drawnRows();
    const QList<ChartColumn> columns = chartColumns(*c.m_source, first, last, mappingOf(c.xAxis));
    if (c.m_kind == TrendChart::Kind::Bars)
        drawBars(painter, columns);
    else
        drawLine(painter, columns);
}

void ColumnLayer::drawBars(QCPPainter *painter, const QList<ChartColumn> &columns) const
{
    const QCPAxis *y = m_chart->yAxis;
    const double base = y->coordToPixel(0);
    auto fill = [&](int x, double a, double b, const QColor &color) {
        const int top = static_cast<int>(std::floor(std::min(a, b)));
        const int bottom = static_cast<int>(std::ceil(std::max(a, b)));
        painter->fillRect(QRect(x, top, 1, std::max(1, bottom - top + 1)), color);
    };
    for (const ChartColumn &col : columns) {
        const double low = y->coordToPixel(col.low);
        const double high = y->coordToPixel(col.high);
        // Every bar covers zero; all of them reach the value nearest zero when all lie on one side.
        const double common = col.low >= 0 ? low : col.high <= 0 ? high : base;
        if (col.low != col.high)
            fill(col.x, std::min({base, low, high}), std::max({base, low, high}), kSpread);
        fill(col.x, base, common, kSeries);
    }
}

void ColumnLayer::drawLine(QCPPainter *painter, const QList<ChartColumn> &columns) const
{
    const QCPAxis *y = m_chart->yAxis;
    const int width = std::max(1, TrendChart::penPixels(m_chart->m_penUnits));
    bool haveLast = false;
    double last = 0;
    for (const ChartColumn &col : columns) {
        double low = y->coordToPixel(col.high);
        double high = y->coordToPixel(col.low);
        if (haveLast) {
            low = std::min(low, last);
            high = std::max(high, last);
        }
        const int y0 = static_cast<int>(std::floor(low)) - width / 2;
        const int y1 = static_cast<int>(std::ceil(high)) + (width - 1) / 2;
        painter->fillRect(QRect(col.x - width / 2, y0, width, y1 - y0 + 1), kSeries);
        last = y->coordToPixel(col.lastValue);
        haveLast = true;
    }
}

TrendChart::TrendChart(QWidget *parent) : QCustomPlot(parent)
{
    m_ticker.reset(new QCPAxisTickerText);
    m_ticker->setSubTickCount(0);
    xAxis->setTicker(m_ticker);

    m_bars = new QCPBars(xAxis, yAxis);
    m_bars->setWidthType(QCPBars::wtAbsolute);
    m_bars->setBaseValue(0);
    m_bars->setAntialiased(false);
    m_line = new QCPGraph(xAxis, yAxis);
    m_line->setAntialiased(true);
    m_line->setLineStyle(QCPGraph::lsLine);
    m_columns = new ColumnLayer(this);
    m_marker = new MarkerLayer(this);

    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    setLocale(locale);
    applyStyle();
    // Reached by Tab only: a click on a bar shows its beacon and leaves the arrow keys stepping
    // the beacons, as everywhere else in the window.
    setFocusPolicy(Qt::TabFocus);
    redraw();
}

TrendChart::~TrendChart() = default;

QCPBars *TrendChart::bars() const
{
    return m_bars;
}

QColor TrendChart::markerColor()
{
    return kMarker;
}

QColor TrendChart::spreadColor()
{
    return kSpread;
}

void TrendChart::applyStyle()
{
    setBackground(colors::kWindow);
    axisRect()->setBackground(Qt::white);
    axisRect()->setMinimumMargins(QMargins(8, 8, kRightMargin, 4));
    legend->setVisible(false);
    setAntialiasedElements(QCP::aeNone);
    setNotAntialiasedElements(QCP::aeAxes | QCP::aeGrid | QCP::aeScatters);

    for (QCPAxis *axis : {xAxis, yAxis}) {
        axis->setBasePen(QPen(kAxis, 1));
        axis->setTickPen(QPen(kAxis, 1));
        axis->setSubTickPen(QPen(kAxis, 1));
        axis->setTickLabelFont(windowFont());
        axis->setTickLabelColor(kAxisText);
        axis->setLabelFont(windowFont());
        axis->setTickLengthIn(0);
        axis->setTickLengthOut(4);
        axis->setSubTickLengthIn(0);
        axis->setSubTickLengthOut(2);
    }
    xAxis->grid()->setVisible(false);
    yAxis->grid()->setPen(QPen(kGrid, 1));
    yAxis->grid()->setZeroLinePen(QPen(kAxis, 1));
    yAxis->setNumberFormat(QStringLiteral("g"));
    yAxis->setNumberPrecision(6);

    m_bars->setBrush(kBarFill);
    m_line->setBrush(Qt::NoBrush);
}

int TrendChart::penPixels(int units)
{
    return std::max(1, static_cast<int>(std::lround(units / 10.0)));
}

void TrendChart::setKind(Kind kind)
{
    m_kind = kind;
}

void TrendChart::setPenWidth(int units)
{
    m_penUnits = units;
}

void TrendChart::setSource(const ChartSource *source)
{
    m_source = source;
}

double TrendChart::value(int row) const
{
    return m_source ? m_source->value(row) : 0.0;
}

QString TrendChart::rowLabel(int row) const
{
    return m_source ? m_source->label(row) : QString();
}

int TrendChart::firstRowInView() const
{
    return std::max(1, static_cast<int>(std::ceil(m_lower)));
}

int TrendChart::lastRowInView() const
{
    return std::min(m_rows, static_cast<int>(std::floor(m_upper)));
}

std::pair<int, int> TrendChart::drawnRows() const
{
    return {std::max(1, static_cast<int>(std::floor(m_lower))),
            std::min(m_rows, static_cast<int>(std::ceil(m_upper)))};
}

double TrendChart::pixelsPerCategory() const
{
    const double width = axisRect()->width() > 0 ? axisRect()->width() : this->width() - 60;
    return width / (m_upper - m_lower);
}

bool TrendChart::dense() const
{
    const double perCategory = pixelsPerCategory();
    return m_kind == Kind::Bars ? perCategory < kDenseBarsBelowPixels
                                : perCategory < kDenseLineBelowPixels;
}

void TrendChart::clampView()
{
    const double fullLower = 0.5;
    const double fullUpper = std::max(1, m_rows) + 0.5;
    const double minSpan = std::min<double>(kMinimumRowsInView, std::max(1, m_rows));
    const double span = std::max(m_upper - m_lower, minSpan);
    if (!m_zoomed || span >= fullUpper - fullLower) {
        m_zoomed = false;
        m_lower = fullLower;
        m_upper = fullUpper;
        return;
    }
    m_lower = std::clamp(m_lower, fullLower, fullUpper - span);
    m_upper = m_lower + span;
}

void TrendChart::setView(double lower, double upper)
{
    if (!(upper > lower)) // also catches NaN
        return;
    m_lower = lower;
    m_upper = upper;
    m_zoomed = true;
    refresh();
}

void TrendChart::showAll()
{
    m_zoomed = false;
    refresh();
}

void TrendChart::zoomAt(double x, double factor)
{
    if (m_rows == 0 || !(factor > 0))
        return;
    const KeyMapping map = mappingOf(xAxis);
    const double key = std::clamp(map.key(x), m_lower, m_upper);
    const double span = (m_upper - m_lower) * factor;
    const double lower = key - (key - m_lower) * factor;
    setView(lower, lower + span);
}

void TrendChart::panBy(double pixels)
{
    if (!m_zoomed)
        return;
    const double shift = pixels / std::max(1, axisRect()->width()) * (m_upper - m_lower);
    setView(m_lower + shift, m_upper + shift);
}

void TrendChart::setMarkedRow(int row)
{
    m_marked = row;
    if (m_zoomed && row >= 1 && row <= m_rows) {
        // Just far enough that the whole bar of the row is in view.
        const double span = m_upper - m_lower;
        if (row - 0.5 < m_lower) {
            setView(row - 0.5, row - 0.5 + span);
            return;
        }
        if (row + 0.5 > m_upper) {
            setView(row + 0.5 - span, row + 0.5);
            return;
        }
    }
    replot(rpQueuedReplot);
}

void TrendChart::redraw()
{
    m_rows = m_source ? m_source->count() : 0;
    const bool bars = m_kind == Kind::Bars;
    m_bars->setVisible(bars);
    m_line->setVisible(!bars);

    const int pixels = penPixels(m_penUnits);
    QPen barPen(kSeries, pixels);
    barPen.setJoinStyle(Qt::MiterJoin);
    m_bars->setPen(barPen);
    QPen linePen(kSeries, pixels);
    linePen.setCapStyle(Qt::RoundCap);
    linePen.setJoinStyle(Qt::RoundJoin);
    m_line->setPen(linePen);
    refresh();
}

void TrendChart::refresh()
{
    clampView();
    xAxis->setRange(m_lower, m_upper);
    fitValueAxis();
    fitValueLabels();
    // The category labels depend on the plot's width, which the value axis's labels narrow.
    updateLayout();
    layoutCategoryAxis();
    fillVisibleRows();
    replot(rpQueuedReplot);
    emit viewChanged();
}

void TrendChart::fitValueAxis()
{
    const int first = firstRowInView();
    const int last = lastRowInView();
    if (m_source == nullptr || first > last) {
        yAxis->setRange(0, 1);
        return;
    }
    const ChartSource::Range range = m_source->range(first, last);
    double low = range.low;
    double high = range.high;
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
    const double headroom = low == high ? std::max(1.0, std::abs(high) * 0.1) : (high - low) * 0.08;
    yAxis->setRange(low - headroom, high + headroom);
}

void TrendChart::fitValueLabels()
{
    // Six significant digits, or as many as ticks close together on large numbers need to read
    // apart (a zoomed view of the UNIX time).
    const QCPRange range = yAxis->range();
    const double magnitude = std::max(std::abs(range.lower), std::abs(range.upper));
    const double step = range.size() / 5;
    int digits = 6;
    if (magnitude > 0 && step > 0)
        digits = std::clamp(static_cast<int>(std::ceil(std::log10(magnitude / step))) + 1, 6, 15);
    yAxis->setNumberPrecision(digits);
}

void TrendChart::layoutCategoryAxis()
{
    const int first = firstRowInView();
    const int last = lastRowInView();
    const int inView = std::max(0, last - first + 1);
    m_spacing = ui::labelSpacing(inView);
    const double perCategory = pixelsPerCategory();
    const QFontMetrics fm(xAxis->tickLabelFont());
    // Labels sit on rows 1, 1 + step, 1 + 2 step ...: panning moves them along with their rows.
    auto firstLabelled = [&](int step) { return first + ((1 - first) % step + step) % step; };
    auto widest = [&](int step) {
        int w = 0;
        for (int r = firstLabelled(step); r <= last; r += step)
            w = std::max(w, fm.horizontalAdvance(rowLabel(r)));
        return w;
    };

    int step = 1;
    bool upright = false;
    if (m_spacing) {
        step = std::max(1, *m_spacing);
        upright = widest(step) + 8 > step * perCategory;
    } else if (widest(1) + 8 > perCategory) {
        // Automatic: every category, turned upright when they do not fit side by side, and
        // thinned out only where even upright labels would touch.
        upright = true;
        step = std::max(1, static_cast<int>(std::ceil((fm.height() + 2) / perCategory)));
    }

    QMap<double, QString> ticks;
    for (int r = firstLabelled(step); r <= last; r += step)
        ticks.insert(r, rowLabel(r));
    m_ticker->setTicks(ticks);
    xAxis->setTickLabelRotation(upright ? -90 : 0);

    m_bars->setWidth(std::clamp(perCategory * 0.75, 1.0, kMaxBarPixels));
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
    if (m_source != nullptr && m_rows > 0 && !dense()) {
        const auto [first, last] = drawnRows();
        keys.reserve(last - first + 1);
        values.reserve(last - first + 1);
        for (int r = first; r <= last; ++r) {
            keys.append(r);
            values.append(m_source->value(r));
        }
    }
    m_bars->setData(keys, values, true);
    m_line->setData(keys, values, true);
}

QList<int> TrendChart::labelledRows() const
{
    QList<int> rows;
    for (double key : m_ticker->ticks().keys())
        rows.append(static_cast<int>(key));
    return rows;
}

int TrendChart::rowAt(const QPointF &pos) const
{
    if (m_source == nullptr || m_rows == 0 || !axisRect()->rect().contains(pos.toPoint()))
        return 0;
    if (dense())
        return rowAtDense(pos);
    const double perCategory = pixelsPerCategory();
    const bool bars = m_kind == Kind::Bars;
    const double lineReach = penPixels(m_penUnits) / 2.0 + 4;
    const double reachX =
        bars ? m_bars->width() / 2 + 1 : std::max(0.5, std::min(lineReach, perCategory / 2));

    const int first =
        std::max(1, static_cast<int>(std::ceil(xAxis->pixelToCoord(pos.x() - reachX))));
    const int last =
        std::min(m_rows, static_cast<int>(std::floor(xAxis->pixelToCoord(pos.x() + reachX))));
    const double base = yAxis->coordToPixel(0);
    int best = 0;
    double bestDistance = 0;
    for (int r = first; r <= last; ++r) {
        const double y = yAxis->coordToPixel(m_source->value(r));
        double distance;
        if (bars) {
            if (pos.y() < std::min(base, y) - 2 || pos.y() > std::max(base, y) + 2)
                continue;
            distance = std::abs(pos.x() - xAxis->coordToPixel(r));
        } else {
            distance = std::hypot(pos.x() - xAxis->coordToPixel(r), pos.y() - y);
            if (std::abs(pos.y() - y) > lineReach)
                continue;
        }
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
    const KeyMapping map = mappingOf(xAxis);
    const auto x = static_cast<int>(std::floor(pos.x()));
    const auto [firstDrawn, lastDrawn] = drawnRows();
    const int first = firstRowAtOrRightOf(x, firstDrawn, lastDrawn, map);
    const int last = firstRowAtOrRightOf(x + 1, first, lastDrawn, map) - 1;
    if (first > last)
        return 0;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    double low = -kInfinity;
    double high = kInfinity;
    if (m_kind == Kind::Bars) {
        const double base = yAxis->coordToPixel(0);
        if (pos.y() < base - 2)
            low = yAxis->pixelToCoord(pos.y() + 2);
        else if (pos.y() > base + 2)
            high = yAxis->pixelToCoord(pos.y() - 2);
    } else {
        const double reach = penPixels(m_penUnits) / 2.0 + 4;
        low = yAxis->pixelToCoord(pos.y() + reach);
        high = yAxis->pixelToCoord(pos.y() - reach);
    }
    return m_source->find(first, last, low, high);
}

bool TrendChart::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && m_toolTipText) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const int row = rowAt(help->pos())) {
            QToolTip::showText(help->globalPos(), m_toolTipText(row), this);
            return true;
        }
    }
    return QCustomPlot::event(event);
}

void TrendChart::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    m_dragging = false;
    m_pressPos = event->position();
    m_pressLower = m_lower;
    m_pressedRow = m_pressed ? rowAt(event->position()) : 0;
    QCustomPlot::mousePressEvent(event);
}

void TrendChart::mouseMoveEvent(QMouseEvent *event)
{
    QCustomPlot::mouseMoveEvent(event);
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    if (!m_dragging &&
        (event->position() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    if (!m_zoomed)
        return;
    // The view follows the pointer from where the press found it.
    const double span = m_upper - m_lower;
    const double shift =
        (m_pressPos.x() - event->position().x()) / std::max(1, axisRect()->width()) * span;
    setView(m_pressLower + shift, m_pressLower + shift + span);
}

void TrendChart::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressedRow;
    const bool click = m_pressed && !m_dragging;
    m_pressedRow = 0;
    m_pressed = false;
    m_dragging = false;
    QCustomPlot::mouseReleaseEvent(event);
    if (click && event->button() == Qt::LeftButton && pressed != 0 &&
        rowAt(event->position()) == pressed)
        emit rowClicked(pressed);
}

void TrendChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    QCustomPlot::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        showAll();
}

void TrendChart::wheelEvent(QWheelEvent *event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0)
        zoomAt(event->position().x(), std::pow(kZoomPerNotch, notches));
    event->accept();
}

void TrendChart::keyPressEvent(QKeyEvent *event)
{
    const auto zoomByKey = [this](double factor) {
        // Around the marked beacon where it is in view, so that it stays in view; else the middle.
        const double x = m_marked >= firstRowInView() && m_marked <= lastRowInView()
                             ? xAxis->coordToPixel(m_marked)
                             : axisRect()->center().x();
        zoomAt(x, factor);
    };
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: // + without Shift on many layouts
        zoomByKey(kZoomPerNotch);
        break;
    case Qt::Key_Minus:
        zoomByKey(1 / kZoomPerNotch);
        break;
    case Qt::Key_0:
        showAll();
        break;
    case Qt::Key_Left:
        panBy(-kPanPerKey * axisRect()->width());
        break;
    case Qt::Key_Right:
        panBy(kPanPerKey * axisRect()->width());
        break;
    default:
        QCustomPlot::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TrendChart::paintEvent(QPaintEvent *event)
{
    QCustomPlot::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    drawFocusMark(&painter, rect().adjusted(1, 1, -1, -1));
}

void TrendChart::focusInEvent(QFocusEvent *event)
{
    QCustomPlot::focusInEvent(event);
    update();
}

void TrendChart::focusOutEvent(QFocusEvent *event)
{
    QCustomPlot::focusOutEvent(event);
    update();
}

void TrendChart::resizeEvent(QResizeEvent *event)
{
    QCustomPlot::resizeEvent(event);
    updateLayout();
    layoutCategoryAxis();
    fillVisibleRows();
}

} // namespace torven::ui
