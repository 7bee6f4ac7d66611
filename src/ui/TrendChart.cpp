// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrendChart.h"

#include "UiLook.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QHelpEvent>
#include <QToolTip>

namespace torven::ui {

namespace {
constexpr QColor kBarFill{120, 155, 195};
constexpr QColor kSeries{45, 85, 135};
constexpr QColor kAxis{110, 110, 110};
constexpr QColor kAxisText{50, 50, 50};
constexpr QColor kGrid{228, 228, 228};
// Keeps the last category's label clear of the "B" box that overlaps the chart's corner.
constexpr int kRightMargin = 30;
constexpr double kMaxBarPixels = 48;
} // namespace

// Bars that stay fast with a bar for every one of 100,000 records: where bars are narrower than
// a few pixels, each pixel column is drawn once, from the base to the farthest value in it. That
// is what the bars would cover anyway.
class CategoryBars : public QCPBars
{
public:
    using QCPBars::QCPBars;

    static constexpr double kDenseBelowPixels = 3;

    double pixelsPerCategory() const
    {
        return std::abs(mKeyAxis->coordToPixel(1) - mKeyAxis->coordToPixel(0));
    }

protected:
    void draw(QCPPainter *painter) override
    {
        if (!mKeyAxis || !mValueAxis || mDataContainer->isEmpty())
            return;
        if (pixelsPerCategory() >= kDenseBelowPixels) {
            QCPBars::draw(painter);
            return;
        }
        QCPBarsDataContainer::const_iterator begin;
        QCPBarsDataContainer::const_iterator end;
        getVisibleDataBounds(begin, end);
        const double base = mValueAxis->coordToPixel(mBaseValue);
        const QColor color = mPen.color();
        int column = INT_MIN;
        double top = base;
        double bottom = base;
        auto flush = [&] {
            if (column == INT_MIN)
                return;
            const int y0 = static_cast<int>(std::floor(top));
            const int y1 = static_cast<int>(std::ceil(bottom));
            painter->fillRect(QRect(column, y0, 1, std::max(1, y1 - y0 + 1)), color);
        };
        for (auto it = begin; it != end; ++it) {
            const int x = static_cast<int>(std::floor(mKeyAxis->coordToPixel(it->key)));
            const double y = mValueAxis->coordToPixel(it->value);
            if (x != column) {
                flush();
                column = x;
                top = bottom = base;
            }
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        flush();
    }
};

// A line that stays fast over 100,000 records: where several points share a pixel column, the
// column is drawn once as a span of the pen's width, from the lowest to the highest value in it
// and reaching back to the last value of the column before, so the spans join up. A polyline
// through that many points would look the same and take a hundred times longer to stroke.
class CategoryLine : public QCPGraph
{
public:
    using QCPGraph::QCPGraph;

    static constexpr double kDenseBelowPixels = 0.5;

protected:
    void draw(QCPPainter *painter) override
    {
        if (!mKeyAxis || !mValueAxis || mDataContainer->isEmpty())
            return;
        const double perCategory = std::abs(mKeyAxis->coordToPixel(1) - mKeyAxis->coordToPixel(0));
        if (perCategory >= kDenseBelowPixels) {
            QCPGraph::draw(painter);
            return;
        }
        const QCPRange keys = mKeyAxis->range();
        const auto begin = mDataContainer->findBegin(keys.lower);
        const auto end = mDataContainer->findEnd(keys.upper);
        const int width = std::max(1, mPen.width());
        const QColor color = mPen.color();
        int column = INT_MIN;
        double low = 0;
        double high = 0;
        double last = 0;
        bool haveLast = false;
        auto flush = [&] {
            if (column == INT_MIN)
                return;
            const int y0 = static_cast<int>(std::floor(low)) - width / 2;
            const int y1 = static_cast<int>(std::ceil(high)) + (width - 1) / 2;
            painter->fillRect(QRect(column - width / 2, y0, width, y1 - y0 + 1), color);
        };
        for (auto it = begin; it != end; ++it) {
            const int x = static_cast<int>(std::floor(mKeyAxis->coordToPixel(it->key)));
            const double y = mValueAxis->coordToPixel(it->value);
            if (x != column) {
                flush();
                column = x;
                low = high = haveLast ? last : y;
            }
            low = std::min(low, y);
            high = std::max(high, y);
            last = y;
            haveLast = true;
        }
        flush();
    }
};

TrendChart::TrendChart(QWidget *parent) : QCustomPlot(parent)
{
    m_ticker.reset(new QCPAxisTickerText);
    m_ticker->setSubTickCount(0);
    xAxis->setTicker(m_ticker);

    m_bars = new CategoryBars(xAxis, yAxis);
    m_bars->setWidthType(QCPBars::wtAbsolute);
    m_bars->setBaseValue(0);
    m_bars->setAntialiased(false);
    m_line = new CategoryLine(xAxis, yAxis);
    m_line->setAntialiased(true);
    m_line->setLineStyle(QCPGraph::lsLine);

    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    setLocale(locale);
    applyStyle();
    redraw();
}

QCPBars *TrendChart::bars() const
{
    return m_bars;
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

void TrendChart::setRows(QList<double> values, QStringList labels)
{
    labels.resize(values.size());
    m_values = std::move(values);
    m_labels = std::move(labels);
    QList<double> keys(m_values.size());
    for (qsizetype i = 0; i < keys.size(); ++i)
        keys[i] = static_cast<double>(i + 1);
    m_bars->setData(keys, m_values, true);
    m_line->setData(keys, m_values, true);
}

void TrendChart::setLabelSpacing(std::optional<int> everyN)
{
    m_spacing = everyN;
}

double TrendChart::pixelsPerCategory() const
{
    const double width = axisRect()->width() > 0 ? axisRect()->width() : this->width() - 60;
    return width / std::max(1, rowCount());
}

void TrendChart::redraw()
{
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

    xAxis->setRange(0.5, std::max(1, rowCount()) + 0.5);
    fitValueAxis();
    // The category labels depend on the plot's width, which the value axis's labels narrow.
    updateLayout();
    layoutCategoryAxis();
    replot(rpQueuedReplot);
}

void TrendChart::fitValueAxis()
{
    if (m_values.isEmpty()) {
        yAxis->setRange(0, 1);
        return;
    }
    const auto [minIt, maxIt] = std::minmax_element(m_values.cbegin(), m_values.cend());
    double low = *minIt;
    double high = *maxIt;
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

void TrendChart::layoutCategoryAxis()
{
    const int rows = rowCount();
    const double perCategory = pixelsPerCategory();
    const QFontMetrics fm(xAxis->tickLabelFont());
    auto widest = [&](int step) {
        int w = 0;
        for (int r = 1; r <= rows; r += step)
            w = std::max(w, fm.horizontalAdvance(m_labels.at(r - 1)));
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
    for (int r = 1; r <= rows; r += step)
        ticks.insert(r, m_labels.at(r - 1));
    m_ticker->setTicks(ticks);
    xAxis->setTickLabelRotation(upright ? -90 : 0);

    m_bars->setWidth(std::clamp(perCategory * 0.75, 1.0, kMaxBarPixels));
    const bool markers = perCategory >= 10;
    m_line->setScatterStyle(markers ? QCPScatterStyle(QCPScatterStyle::ssDisc, kSeries, kSeries,
                                                      penPixels(m_penUnits) + 4)
                                    : QCPScatterStyle(QCPScatterStyle::ssNone));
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
    const int rows = rowCount();
    if (rows == 0 || !axisRect()->rect().contains(pos.toPoint()))
        return 0;
    const double perCategory = pixelsPerCategory();
    const bool bars = m_kind == Kind::Bars;
    const double lineReach = penPixels(m_penUnits) / 2.0 + 4;
    double reachX;
    if (bars)
        reachX = perCategory >= CategoryBars::kDenseBelowPixels ? m_bars->width() / 2 + 1 : 0.5;
    else
        reachX = std::max(0.5, std::min(lineReach, perCategory / 2));

    const int first =
        std::max(1, static_cast<int>(std::ceil(xAxis->pixelToCoord(pos.x() - reachX))));
    const int last =
        std::min(rows, static_cast<int>(std::floor(xAxis->pixelToCoord(pos.x() + reachX))));
    const double base = yAxis->coordToPixel(0);
    int best = 0;
    double bestDistance = 0;
    for (int r = first; r <= last; ++r) {
        const double y = yAxis->coordToPixel(m_values.at(r - 1));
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
    m_pressedRow = event->button() == Qt::LeftButton ? rowAt(event->position()) : 0;
    QCustomPlot::mousePressEvent(event);
}

void TrendChart::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressedRow;
    m_pressedRow = 0;
    QCustomPlot::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && pressed != 0 && rowAt(event->position()) == pressed)
        emit rowClicked(pressed);
}

void TrendChart::resizeEvent(QResizeEvent *event)
{
    QCustomPlot::resizeEvent(event);
    updateLayout();
    layoutCategoryAxis();
}

} // namespace torven::ui
