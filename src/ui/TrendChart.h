// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ChartInteraction.h"
#include "ChartViewport.h"

#include <functional>
#include <optional>
#include <utility>

#include <QWidget>

#include <qcustomplot.h>

namespace torven::ui {

class ChartSource;
class ChartColumnLayer;
class ChartMarkerLayer;

// The chart control: one data series over text-labelled categories 1..R, drawn as bars or as a
// line. Two categories may carry the same label (the same time of day on different days).
//
// It holds no copy of the series: values, ranges and labels are read from a ChartSource when
// drawn. Where rows are wide enough to tell apart, the bars and points of the rows in view are
// drawn one by one; where several rows share a pixel column, each column is drawn once from the
// lowest, highest, first and last value of its rows, so drawing costs what the pixels cost.
//
// The record axis zooms and pans (ChartViewport, ChartInteraction): the mouse wheel zooms around
// the pointer, dragging pans, a double click shows every row again. With the keyboard focus (a
// Tab stop), + and - zoom, the Left and Right arrows pan and 0 shows every row. The value axis
// fits the rows in view, and the labels follow the labelling rule applied to the rows in view.
// The row the record view shows is marked with a thin vertical line.
//
// The plot fills the widget and takes no input itself: the mouse and the keys reach the chart.
class TrendChart : public QWidget, private ZoomableChart
{
    Q_OBJECT

public:
    enum class Kind
    {
        Bars,
        Line
    };

    // Fewer rows than this are never alone in view.
    static constexpr int kMinimumRowsInView = ChartViewport::kMinimumRowsInView;
    // Bars narrower than this, and line points closer than the second, are drawn by pixel column.
    static constexpr double kDenseBarsBelowPixels = 3;
    static constexpr double kDenseLineBelowPixels = 0.5;

    explicit TrendChart(QWidget *parent = nullptr);
    ~TrendChart() override;

    // The plot the chart draws on.
    QCustomPlot *plot() const { return m_plot; }

    void setKind(Kind kind);
    Kind kind() const { return m_kind; }

    // The series pen in the chart's own unit, a tenth of a pixel: the outline width 1 of the
    // bars is one pixel, and the line width 30 a clear three-pixel line. Never below one pixel.
    void setPenWidth(int units);
    int penWidth() const { return m_penUnits; }
    static int penPixels(int units);

    // What is drawn; not owned. Null: nothing.
    void setSource(const ChartSource *source);
    const ChartSource *source() const { return m_source; }
    // The rows as of the last redraw.
    int rowCount() const { return m_view.rows(); }
    double value(int row) const;
    QString rowLabel(int row) const;

    // Category axis: automatic labelling (nullopt), or a label and a tick every N categories, as
    // the rows in view ask for.
    std::optional<int> labelSpacing() const { return m_spacing; }
    // The categories that carry a label and a tick, as drawn now.
    QList<int> labelledRows() const;

    // Draws what the settings and the source say. A zoomed view stays where it is, as far as the
    // rows reach; a view of every row grows with the rows.
    void redraw();

    // The record axis: keys lower..upper are in view (row r has key r).
    bool isZoomed() const { return m_view.isZoomed(); }
    double viewLower() const { return m_view.lower(); }
    double viewUpper() const { return m_view.upper(); }
    // Rows whose key lies in view.
    int firstRowInView() const { return m_view.firstRowInView(); }
    int lastRowInView() const { return m_view.lastRowInView(); }
    // Shows keys lower..upper, kept inside the rows and at least kMinimumRowsInView wide.
    void setView(double lower, double upper) override;
    void showAll() override;
    // The next redraw shows every row; nothing changes on the screen before.
    void forgetZoom() { m_view.forgetZoom(); }
    // Zooms by a factor (below 1: closer), the key under pixel x staying where it is.
    void zoomAt(double x, double factor) override;
    // Moves the view by pixels (positive: towards later rows).
    void panBy(double pixels) override;

    // The row the record view shows, marked by a thin line (0: none). A zoomed view scrolls along
    // just far enough to keep it in view.
    void setMarkedRow(int row);
    int markedRow() const override { return m_marked; }
    static QColor markerColor();
    static QColor spreadColor();

    // The row whose bar or point lies under a pixel of the widget, or 0.
    int rowAt(const QPointF &pos) const override;
    void setToolTipText(std::function<QString(int row)> text) { m_toolTipText = std::move(text); }

    QCPBars *bars() const { return m_bars; }
    QCPGraph *line() const { return m_line; }

    // Where keys land in pixels now.
    double pixelsPerCategory() const;

signals:
    void rowClicked(int row);
    // The rows, the view or the values in view were drawn anew.
    void viewChanged();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // ZoomableChart
    const ChartViewport &viewport() const override { return m_view; }
    QRect plotRect() const override;
    double keyPixel(double key) const override;
    std::optional<QString> rowToolTip(int row) const override;

    void applyStyle();
    // The plot covers the widget; its drawing area follows at once, also while it is hidden.
    void fitPlot();
    // Axis ranges, labels and the rows handed to the bars or the line, then a queued replot.
    void refresh();
    void layoutCategoryAxis();
    void fitValueAxis();
    void fitValueLabels();
    void fillVisibleRows();
    bool dense() const;
    int rowAtDense(const QPointF &pos) const;

    QCustomPlot *m_plot = nullptr;
    QWidget *m_focusMark = nullptr;
    ChartInteraction *m_interaction = nullptr;
    ChartViewport m_view;
    Kind m_kind = Kind::Bars;
    int m_penUnits = 1;
    const ChartSource *m_source = nullptr;
    int m_marked = 0;
    std::optional<int> m_spacing;
    QCPBars *m_bars = nullptr;
    QCPGraph *m_line = nullptr;
    ChartColumnLayer *m_columns = nullptr;
    ChartMarkerLayer *m_marker = nullptr;
    QSharedPointer<QCPAxisTickerText> m_ticker;
    std::function<QString(int)> m_toolTipText;
};

} // namespace torven::ui
