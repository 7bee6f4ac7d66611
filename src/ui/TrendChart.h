// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>
#include <optional>

#include <qcustomplot.h>

namespace torven::ui {

class CategoryBars;

// The chart control: one data series over text-labelled categories 1..R, drawn as bars or as a
// line. Two categories may carry the same label (the same time of day on different days).
class TrendChart : public QCustomPlot
{
    Q_OBJECT

public:
    enum class Kind
    {
        Bars,
        Line
    };

    explicit TrendChart(QWidget *parent = nullptr);

    void setKind(Kind kind);
    Kind kind() const { return m_kind; }

    // The series pen in the chart's own unit, a tenth of a pixel: the outline width 1 of the
    // bars is one pixel, and the line width 30 a clear three-pixel line. Never below one pixel.
    void setPenWidth(int units);
    int penWidth() const { return m_penUnits; }
    static int penPixels(int units);

    // The data grid: row r (from 1) holds values[r - 1] and labels[r - 1].
    void setRows(QList<double> values, QStringList labels);
    int rowCount() const { return static_cast<int>(m_values.size()); }
    double value(int row) const { return m_values.at(row - 1); }
    QString rowLabel(int row) const { return m_labels.at(row - 1); }

    // Category axis: automatic labelling (nullopt), or a label and a tick every N categories.
    void setLabelSpacing(std::optional<int> everyN);
    std::optional<int> labelSpacing() const { return m_spacing; }
    // The categories that carry a label and a tick, as drawn now.
    QList<int> labelledRows() const;

    // Draws what the settings and the grid say.
    void redraw();

    // The row whose bar or point lies under a pixel of the widget, or 0.
    int rowAt(const QPointF &pos) const;
    void setToolTipText(std::function<QString(int row)> text) { m_toolTipText = std::move(text); }

    QCPBars *bars() const;
    QCPGraph *line() const { return m_line; }

signals:
    void rowClicked(int row);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyStyle();
    void layoutCategoryAxis();
    void fitValueAxis();
    double pixelsPerCategory() const;

    Kind m_kind = Kind::Bars;
    int m_penUnits = 1;
    QList<double> m_values;
    QStringList m_labels;
    std::optional<int> m_spacing;
    CategoryBars *m_bars = nullptr;
    QCPGraph *m_line = nullptr;
    QSharedPointer<QCPAxisTickerText> m_ticker;
    std::function<QString(int)> m_toolTipText;
    int m_pressedRow = 0;
};

} // namespace torven::ui
