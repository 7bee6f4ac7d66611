// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "trends/LimitSet.h"
#include "trends/Passes.h"
#include "trends/TimeIndex.h"

#include <limits>
#include <optional>
#include <vector>

#include <qcustomplot.h>

class QTimer;

namespace torven {
class RecordStore;
}

namespace torven::ui {

class PlotLayer;
class CursorLayer;

// What the stacked plots draw from; none of it is copied. The index places the records on the
// time axis, the passes say where the gaps are.
struct TrendsData
{
    const RecordStore *store = nullptr;
    const TimeIndex *index = nullptr;
    const std::vector<Pass> *passes = nullptr;
    const LimitSet *limits = nullptr;
    TimeAxis axis = TimeAxis::ReceptionTime;
    double gapSeconds = 600;
    // The index lists the records in store order, so a run of positions is a run of slots and
    // the store's own summary gives its lowest and highest value.
    bool storeOrder = false;
};

// The beacons of one run of positions that land in one pixel column: their lowest and highest
// value, the first and last, and whether a gap lies before the first.
struct PlotColumn
{
    int x;
    int first;
    int last;
    double low;
    double high;
    double firstValue;
    double lastValue;
    bool gapBefore;
};

// The Trends plots: one or more stacked plots, each of one or more parameters, sharing one linked
// time axis (zooming or panning one moves all). Each plot fits its value axis to the beacons in
// view. Drawing reduces every parameter to pixel columns (lowest and highest value per column),
// so it costs what the pixels cost, however many beacons there are. Lines break where a gap
// lies between two beacons, and gaps are shaded. OBC Mode is drawn as a band of named states.
//
// The mouse wheel zooms the time axis around the pointer, dragging pans, a click picks the
// nearest beacon, and a vertical cursor follows the pointer.
class PlotStack : public QCustomPlot
{
    Q_OBJECT

public:
    // Colour-blind-safe series colours, in the order plots use them.
    static const QList<QColor> &seriesColors();
    static QColor limitColor(LimitLevel level);

    explicit PlotStack(QWidget *parent = nullptr);
    ~PlotStack() override;

    void setData(const TrendsData &data);
    const TrendsData &data() const { return m_data; }

    // Plots from top to bottom, each its parameters.
    QList<QList<int>> plots() const { return m_plots; }
    void setPlots(const QList<QList<int>> &plots);
    int plotCount() const { return static_cast<int>(m_plots.size()); }
    // The plot showing a parameter, or -1.
    int plotOf(int parameter) const;
    // Whether a parameter may join a plot: a parameter is shown once; OBC Mode stands alone;
    // the others share a plot only with parameters of their unit.
    bool canJoin(int plot, int parameter) const;
    void addPlot(int parameter);
    bool addToPlot(int plot, int parameter);
    void removePlot(int plot);
    void movePlot(int plot, int delta);

    QCPAxisRect *plotRect(int plot) const;
    QCPAxis *timeAxis() const;

    // The time axis: lower..upper in view.
    QCPRange view() const;
    void setView(double lower, double upper);
    // Every beacon on the axis in view.
    void showAll();
    // Positions of the index whose time lies in view, first..last; first > last when none.
    std::pair<int, int> positionsInView() const;

    // The cursor: a vertical line at a time, or none.
    void setCursorTime(std::optional<double> time);
    std::optional<double> cursorTime() const { return m_cursor; }
    // Position of the beacon nearest a time, or -1 when none is on the axis.
    int nearestPosition(double time) const;

    // The columns a parameter is drawn from now (as of the last refresh).
    QList<PlotColumn> columns(int parameter) const;
    // Value axis and columns computed anew, then a redraw.
    void refresh();

    // Out-of-limits count shown in a plot's legend for a parameter; the window keeps them.
    // kCountPending shows "…" until the count is known.
    static constexpr qint64 kCountPending = -2;
    void setViolationCounts(const QHash<int, qint64> &counts);
    QHash<int, qint64> violationCounts() const { return m_violations; }

    // While the view moves or the plots change (a zoom or pan step, a plot added, removed or
    // moved, less than kSettleMs after the last), lines, points and gaps are drawn without
    // antialiasing, which costs a fraction; once nothing changes they are drawn smooth again.
    static constexpr int kSettleMs = 150;
    bool isMoving() const { return m_moving; }
    // Ends a move now: what is drawn next is smooth (an exported image, say).
    void settle();

signals:
    void viewChanged(double lower, double upper);
    // A click picked the beacon at this position of the index.
    void positionClicked(int position);
    // The pointer moved over the plots to a time, or left them.
    void cursorMoved(std::optional<double> time);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void updateLayout() override;

private:
    friend class PlotLayer;
    friend class CursorLayer;

    void rebuildRects();
    // Draws the fast way until nothing changed for kSettleMs.
    void startMove();
    void applyPalette();
    void xRangeChanged(const QCPRange &range);
    void computeColumns();
    void fitValueAxes();
    void styleTimeAxis();
    double pixelOf(int position) const;

    // Gaps between passes, per block of kGapBlock passes: the widest, so that drawing passes
    // over blocks of gaps too narrow to show.
    static constexpr int kGapBlock = 64;
    std::vector<double> m_widestGaps;

    TrendsData m_data;
    // Counts setData(): columns made for other data are not reused.
    quint64 m_dataVersion = 0;
    QList<QList<int>> m_plots;
    QList<QCPAxisRect *> m_rects;
    QList<PlotLayer *> m_layers;
    QList<CursorLayer *> m_cursorLayers;
    QCPMarginGroup *m_margins = nullptr;
    QHash<int, QList<PlotColumn>> m_columns;
    // What m_columns were made for.
    struct ColumnsKey
    {
        quint64 dataVersion = 0;
        double lower = 0;
        double upper = 0;
        int left = 0;
        int width = 0;
        bool operator==(const ColumnsKey &) const = default;
    };
    ColumnsKey m_columnsKey;
    QHash<int, qint64> m_violations;
    std::optional<double> m_cursor;
    QCPRange m_view{0, 1};
    bool m_settingView = false;
    QPoint m_pressPos;
    bool m_pressed = false;
    // The data drawn last (none at first): a view changed after that is a move.
    quint64 m_drawnVersion = std::numeric_limits<quint64>::max();
    bool m_moving = false;
    QTimer *m_settle = nullptr;
};

} // namespace torven::ui
