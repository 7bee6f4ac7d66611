// SPDX-License-Identifier: GPL-3.0-or-later

#include "ParameterChart.h"

#include "ChartRows.h"
#include "FrameBox.h"
#include "Navigator.h"
#include "RecordView.h"
#include "TrendChart.h"
#include "UiLook.h"

#include "decode/BeaconFormat.h"
#include "decode/RecordStore.h"
#include "decode/RecordText.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>

namespace torven::ui {

namespace {
constexpr QRect kFrameRect{8, 192, 673, 273};
constexpr QRect kChartRect{8, 16, 657, 249};
constexpr QRect kBarsRect{640, 256, 25, 17};
constexpr int kBarPenUnits = 1;
constexpr int kLinePenUnits = 30;
} // namespace

ParameterChart::ParameterChart(QWidget *client, const RecordStore &store, RecordView &view,
                               Navigator &navigator, QObject *parent)
    : QObject(parent), m_store(store), m_series(store), m_view(view), m_navigator(navigator)
{
    // The frame is placed in the client area; the chart and the "B" box below take coordinates
    // inside the frame, not the client.
    m_frame = new FrameBox(client);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_frame->setGeometry(kFrameRect);
    m_frame->setFont(chartCaptionFont());
    setBackground(m_frame, colors::kWindow);

    m_chart = new TrendChart(m_frame);
    m_chart->setObjectName(QStringLiteral("MSChart1"));
    m_chart->setGeometry(kChartRect);
    m_chart->setToolTip(QStringLiteral("graphical value"));
    m_chart->setToolTipText([this](int row) { return rowToolTip(row); });
    m_chart->setSource(&m_series);
    m_chart->setAccessibleName(QStringLiteral("Trend chart"));

    m_bars = new QCheckBox(QStringLiteral("B"), m_frame);
    m_bars->setObjectName(QStringLiteral("Check1"));
    // The box's rectangle overlaps the chart's lower right corner: the chart ends at x 665 and y
    // 265, the box spans 640 to 665 and 256 to 273, so raise() keeps it drawn on top.
    m_bars->setGeometry(kBarsRect);
    m_bars->setFont(windowFont());
    m_bars->setChecked(true);
    setBackground(m_bars, colors::kWindow);
    m_bars->raise(); // over the chart's lower right corner
    m_bars->setAccessibleName(QStringLiteral("Chart as bars"));
    m_bars->setAccessibleDescription(
        QStringLiteral("Checked: the chart shows bars; cleared: a line"));

    // A row click on the chart moves the navigator; if the position changes, navigatorChanged()
    // emits recordShown, which comes back to markShownRecord(). The chart's mark therefore follows
    // only a record that was actually shown.
    connect(m_bars, &QCheckBox::clicked, this, &ParameterChart::barsClicked);
    connect(m_chart, &TrendChart::viewChanged, this, &ParameterChart::describeChart);
    // Called once here so the chart has a description before its first viewChanged.
    describeChart();
    connect(&m_view, &RecordView::parameterClicked, this, &ParameterChart::selectParameter);
    connect(m_chart, &TrendChart::rowClicked, &m_navigator, &Navigator::moveTo);
    connect(&m_navigator, &Navigator::recordShown, this, &ParameterChart::markShownRecord);
}

void ParameterChart::selectParameter(int index)
{
    // An out-of-range index changes nothing: the title, the highlighted value box and the charted
    // parameter all stay as they were.
    if (index < 0 || index >= kParameterCount)
        return;
    m_selected = index;
    const QString caption = m_view.option(index)->text();
    const QString unit = m_view.unitLabel(index)->text();
    // With caption "X" and unit "V" the frame's title reads "X (V)"; with no unit it reads just
    // "X".
    m_frame->setTitle(unit.isEmpty() ? caption
                                     : caption + QStringLiteral(" (") + unit + QLatin1Char(')'));
    // The option group is exclusive: the clicked button is the only one checked already.
    m_view.highlightValueBox(index);
    // The record is shown again so the newly highlighted value box is filled for the current
    // position.
    m_navigator.showRecord();
    updateChart(index);
}

void ParameterChart::selectDefaultParameter()
{
    selectParameter(kDefaultParameter);
    // selectParameter() does not check an option itself; a click checks it, so the default needs
    // marking here.
    m_view.markOption(kDefaultParameter);
}

void ParameterChart::setBarsAction(QAction *action)
{
    m_barsAction = action;
    action->setCheckable(true);
    action->setChecked(m_bars->isChecked());
    // setChecked() on the box does not emit clicked, so barsClicked() is called directly to redraw
    // and keep the action in step.
    connect(action, &QAction::triggered, this, [this](bool on) {
        m_bars->setChecked(on);
        barsClicked();
    });
}

void ParameterChart::barsClicked()
{
    // A click on the box is copied to the menu action so both show the same state.
    if (m_barsAction)
        m_barsAction->setChecked(m_bars->isChecked());
    updateChart(m_selected);
}

void ParameterChart::describeChart()
{
    const int rows = m_chart->rowCount();
    const int first = m_chart->firstRowInView();
    const int last = m_chart->lastRowInView();
    QString description = QStringLiteral("No beacons");
    // With no rows, from is last + 1, so the test below fails and the description stays "No
    // beacons". A view with no values in it leaves it the same way.
    const int from = rows > 0 ? m_series.firstWithValue(first, last) : last + 1;
    if (rows > 0 && from <= last) {
        // The low and high values cover only the rows from the first to the last that have a value
        // inside the view.
        const ChartSource::Range range = m_series.range(from, m_series.lastWithValue(from, last));
        const QLocale locale;
        QString values = recordtext::numberText(range.low, locale) + QStringLiteral(" to ") +
                         recordtext::numberText(range.high, locale);
        // The unit is that of m_charted, the parameter the chart draws, which need not be the one
        // just clicked.
        if (const QString unit = m_view.unitLabel(m_charted)->text(); !unit.isEmpty())
            values += QLatin1Char(' ') + unit;
        const bool bars = m_chart->kind() == TrendChart::Kind::Bars;
        description = QStringLiteral("%1 of beacons %2 to %3 of %4, values %5")
                          .arg(bars ? QStringLiteral("Bars") : QStringLiteral("Line"))
                          .arg(first)
                          .arg(last)
                          .arg(rows)
                          .arg(values);
    }
    // The chart is drawn anew up to ten times a second during live reception: a screen reader
    // hears of a change only.
    if (m_chart->accessibleDescription() != description)
        m_chart->setAccessibleDescription(description);
}

void ParameterChart::updateChart(int index)
{
    if (index < 0 || index >= kParameterCount)
        return;
    // m_charted is what the tooltips and the description read, so it must be set before the
    // redraw.
    m_charted = index;
    if (const QString name = QStringLiteral("Trend chart of ") + m_view.option(index)->text();
        m_chart->accessibleName() != name)
        m_chart->setAccessibleName(name);
    const bool bars = m_bars->isChecked();
    m_chart->setKind(bars ? TrendChart::Kind::Bars : TrendChart::Kind::Line);
    // The pen width follows the kind: kBarPenUnits for bars, kLinePenUnits for a line.
    m_chart->setPenWidth(bars ? kBarPenUnits : kLinePenUnits);
    m_series.setIndex(index);
    m_chart->redraw();
}

void ParameterChart::recordsAppended()
{
    m_chart->redraw();
}

void ParameterChart::recordsReplaced()
{
    // A zoom set on the old records is dropped before drawing the new ones.
    m_chart->forgetZoom();
    m_chart->redraw();
}

void ParameterChart::forgetZoom()
{
    m_chart->forgetZoom();
}

void ParameterChart::markShownRecord(int slot)
{
    m_chart->setMarkedRow(slot);
}

QString ParameterChart::rowToolTip(int row) const
{
    const ParameterInfo &info = kParameterTable[std::size_t(m_charted)];
    QString value = recordtext::numberText(m_chart->value(row), QLocale());
    // An empty unit string in the table adds no unit to the value.
    if (info.unit[0] != '\0')
        value += QLatin1Char(' ') + QString::fromLatin1(info.unit);
    // A row with no slot in the store gets an empty RX time.
    const QString rx = m_store.hasSlot(row) ? m_store.rxTime(row).toString() : QString();
    return QStringLiteral("Record %1\nRX Time: %2\n%3: %4")
        .arg(row)
        .arg(rx, QString::fromLatin1(info.caption), value);
}

} // namespace torven::ui
