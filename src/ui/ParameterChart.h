// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ChartRows.h"

#include <QObject>

class QAction;
class QCheckBox;
class QGroupBox;
class QWidget;

namespace torven {
class RecordStore;
}

namespace torven::ui {

class Navigator;
class RecordView;
class TrendChart;

// Parameter selection and the trend chart: the chart frame (Frame1), the chart (MSChart1) and
// the chart-mode box "B" (Check1).
class ParameterChart : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultParameter = 3;

    ParameterChart(QWidget *client, const RecordStore &store, RecordView &view,
                   Navigator &navigator, QObject *parent = nullptr);

    QGroupBox *frame() const { return m_frame; }
    TrendChart *chart() const { return m_chart; }
    QCheckBox *barsBox() const { return m_bars; }
    int selectedParameter() const { return m_selected; }
    // A checkable menu item that stands for "B": either one switches both.
    void setBarsAction(QAction *action);

    // SelectParameter: caption, highlight, record view, chart.
    void selectParameter(int index);
    // After each log: parameter 3 selected and charted, its option button checked.
    void selectDefaultParameter();
    // UpdateChart: the chart drawn anew for parameter index over every record. A zoomed record
    // axis keeps its zoom.
    void updateChart(int index);

    // Records were appended to the store since the chart was last drawn (no reset in between),
    // as live reception does: the chart takes them in without losing the user's zoom or the
    // marked record. A view of every record grows to show the new ones; a zoomed view stays.
    // It costs what the pixels cost, however many records there are, so calling it ten times a
    // second is fine.
    void recordsAppended();
    // The records are about to be replaced (a new batch, a new connection): the next drawing
    // shows every record again. What is shown now stays until then.
    // The records were replaced: nothing of the last ones is drawn again.
    void recordsReplaced();
    void forgetZoom();

    // Hover text for a bar or point: record number, reception time, value with unit.
    QString rowToolTip(int row) const;

private:
    void barsClicked();
    // The chart's accessible description: the kind, the beacons in view, their range of values.
    void describeChart();

    void markShownRecord(int slot);

    const RecordStore &m_store;
    RecordSeries m_series;
    RecordView &m_view;
    Navigator &m_navigator;
    QGroupBox *m_frame = nullptr;
    TrendChart *m_chart = nullptr;
    QCheckBox *m_bars = nullptr;
    QAction *m_barsAction = nullptr;
    int m_selected = 0;
    int m_charted = 0;
};

} // namespace torven::ui
