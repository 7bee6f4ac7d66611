// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

#include <QObject>
#include <QPointF>
#include <QRect>
#include <QString>

class QWidget;

namespace torven::ui {

class ChartViewport;

// What the mouse and the keys ask of a chart whose record axis zooms and pans.
class ZoomableChart
{
public:
    virtual ~ZoomableChart() = default;

    virtual const ChartViewport &viewport() const = 0;
    // The axes' rectangle in the widget, and where a key of the record axis lands in it.
    virtual QRect plotRect() const = 0;
    virtual double keyPixel(double key) const = 0;
    // The row whose bar or point lies under a pixel of the widget, or 0.
    virtual int rowAt(const QPointF &pos) const = 0;
    // The row the chart marks (0: none): the keys zoom around it while it is in view.
    virtual int markedRow() const = 0;
    // A row's tooltip; nullopt: the widget's own.
    virtual std::optional<QString> rowToolTip(int row) const = 0;

    virtual void setView(double lower, double upper) = 0;
    virtual void showAll() = 0;
    // Zooms by a factor (below 1: closer), the key under pixel x staying where it is.
    virtual void zoomAt(double x, double factor) = 0;
    // Moves the view by pixels (positive: towards later rows).
    virtual void panBy(double pixels) = 0;
};

// The mouse and the keys of a zoomable chart widget: the wheel zooms around the pointer, dragging
// pans, a double click shows every row, a click on a row reports it, hovering a row shows its
// tooltip. With the keyboard focus, + and - zoom, the Left and Right arrows pan and 0 shows every
// row; other keys are left to the widget. Watches the widget's events; the widget keeps its own
// painting and focus.
class ChartInteraction : public QObject
{
    Q_OBJECT

public:
    // Each notch of the wheel shows this share of the rows in view.
    static constexpr double kZoomPerNotch = 0.8;
    // The arrow keys move a zoomed view by this part of its width.
    static constexpr double kPanPerKey = 0.1;

    ChartInteraction(QWidget *widget, ZoomableChart &chart);

signals:
    void rowClicked(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool mousePress(QEvent *event);
    bool mouseMove(QEvent *event);
    bool mouseRelease(QEvent *event);
    bool key(QEvent *event);
    bool toolTip(QEvent *event);
    void zoomByKey(double factor);

    QWidget *m_widget;
    ZoomableChart &m_chart;
    int m_pressedRow = 0;
    QPointF m_pressPos;
    double m_pressLower = 0;
    bool m_pressed = false;
    bool m_dragging = false;
};

} // namespace torven::ui
