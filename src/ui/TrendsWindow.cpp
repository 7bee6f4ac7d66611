// SPDX-License-Identifier: GPL-3.0-or-later

#include "TrendsWindow.h"

#include "LimitsDialog.h"
#include "PassListModel.h"
#include "PlotStack.h"
#include "UiLook.h"

#include "base/NumberText.h"
#include "decode/RecordStore.h"
#include "decode/TimeText.h"
#include "export/CsvFormat.h"
#include "export/ExportPath.h"
#include "trends/LimitsFile.h"
#include "trends/RangeStats.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPdfWriter>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace torven::ui {

namespace {
// One header per column of the statistics table, in column order.
const char *const kStatsHeaders[TrendsWindow::StatsColumnCount] = {
    "Parameter", "Count", "Minimum", "Maximum", "Mean", "Std. dev.", "First", "Last"};

// The parameter's caption, with its unit in parentheses when the table gives one: "caption
// (unit)".
QString parameterText(int index)
{
    const ParameterInfo &info = kParameterTable[static_cast<std::size_t>(index)];
    const QString caption = QString::fromLatin1(info.caption);
    return *info.unit ? QStringLiteral("%1 (%2)").arg(caption, QString::fromLatin1(info.unit))
                      : caption;
}

// General number text with the locale's decimal point.
QString number(double v)
{
    return numbertext::general(v, QLocale().decimalPoint());
}

// Mean and deviation: six significant digits say all a reader needs.
QString rounded(double v)
{
    // Rounds to six significant digits by formatting and parsing back, then writes with number():
    // 3.14159265 becomes 3.14159.
    return number(QString::number(v, 'g', 6).toDouble());
}

// Adds an action with its shortcut; the object name makes each action findable by name.
QAction *menuItem(QMenu *menu, const QString &text, const QKeySequence &key, const char *name)
{
    QAction *action = menu->addAction(text);
    action->setShortcut(key);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}
} // namespace

// Widgets first, then menus, which connect to m_plots and m_follow, then limits, then the saved
// state, which builds the index and sets the view. An empty limits path means the default one.
TrendsWindow::TrendsWindow(const RecordStore &store, config::UserSettings &settings,
                           const QString &limitsPath, QWidget *parent)
    : QMainWindow(parent, Qt::Window), m_store(store), m_settings(settings),
      m_limitsPath(limitsPath.isEmpty() ? defaultLimitsPath() : limitsPath)
{
    setObjectName(QStringLiteral("TrendsWindow"));
    setWindowTitle(QStringLiteral("Trends"));
    setAccessibleName(QStringLiteral("Trends"));
    // A window of its own: the desktop's colours, not the main window's.
    setPalette(desktopPalette());
    buildWindow();
    buildMenus();
    loadLimits();
    restore(m_settings.trends());
}

TrendsWindow::~TrendsWindow() = default;

void TrendsWindow::buildWindow()
{
    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);

    // The time axis, the gap rule and Follow.
    auto *bar = new QHBoxLayout;
    m_axisBox = new QComboBox(central);
    m_axisBox->setObjectName(QStringLiteral("TrendsAxis"));
    m_axisBox->addItems({QStringLiteral("Reception time (UTC)"),
                         QStringLiteral("On-board time (UTC)"), QStringLiteral("Beacon number")});
    m_axisBox->setAccessibleName(QStringLiteral("Time axis"));
    auto *axisLabel = new QLabel(QStringLiteral("&Axis:"), central);
    axisLabel->setBuddy(m_axisBox);
    m_gapBox = new QSpinBox(central);
    m_gapBox->setObjectName(QStringLiteral("TrendsGap"));
    // From one second to 30 days (30 × 86400 seconds).
    m_gapBox->setRange(1, 30 * 86400);
    m_gapBox->setSuffix(QStringLiteral(" s"));
    m_gapBox->setAccessibleName(QStringLiteral("Gap threshold in seconds"));
    auto *gapLabel = new QLabel(QStringLiteral("&Gap over:"), central);
    gapLabel->setBuddy(m_gapBox);
    m_follow = new QCheckBox(QStringLiteral("Follow &newest"), central);
    m_follow->setObjectName(QStringLiteral("TrendsFollow"));
    m_follow->setAccessibleName(QStringLiteral("Follow the newest beacons"));
    m_followMinutes = new QSpinBox(central);
    m_followMinutes->setObjectName(QStringLiteral("TrendsFollowMinutes"));
    // From one minute to a week (7 × 1440 minutes).
    m_followMinutes->setRange(1, 7 * 1440);
    m_followMinutes->setSuffix(QStringLiteral(" min"));
    m_followMinutes->setAccessibleName(QStringLiteral("Minutes Follow keeps in view"));
    m_missing = new QLabel(central);
    m_missing->setObjectName(QStringLiteral("TrendsMissing"));
    bar->addWidget(axisLabel);
    bar->addWidget(m_axisBox);
    bar->addSpacing(12);
    bar->addWidget(gapLabel);
    bar->addWidget(m_gapBox);
    bar->addSpacing(12);
    bar->addWidget(m_follow);
    bar->addWidget(m_followMinutes);
    bar->addSpacing(12);
    // The note on beacons not shown takes the rest of the bar.
    bar->addWidget(m_missing, 1);
    outer->addLayout(bar);

    // Parameters and plots | the plots | passes and statistics.
    auto *split = new QSplitter(Qt::Horizontal, central);
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto *pickLabel = new QLabel(QStringLiteral("Pa&rameters:"), left);
    m_picker = new QListWidget(left);
    m_picker->setObjectName(QStringLiteral("TrendsParameters"));
    m_picker->setAccessibleName(QStringLiteral("Parameters"));
    // One item per parameter in table order, so a picker row is a parameter index, as addPlot()
    // reads it.
    for (int p = 0; p < kParameterCount; ++p)
        m_picker->addItem(parameterText(p));
    m_picker->setCurrentRow(0);
    pickLabel->setBuddy(m_picker);
    auto *addPlotButton = new QPushButton(QStringLiteral("Add plot"), left);
    addPlotButton->setAccessibleName(QStringLiteral("Add a plot of the parameter"));
    auto *addToButton = new QPushButton(QStringLiteral("Add to plot"), left);
    addToButton->setAccessibleName(QStringLiteral("Add the parameter to the chosen plot"));
    auto *plotsLabel = new QLabel(QStringLiteral("P&lots:"), left);
    m_plotList = new QListWidget(left);
    m_plotList->setObjectName(QStringLiteral("TrendsPlotList"));
    m_plotList->setAccessibleName(QStringLiteral("Plots from top to bottom"));
    plotsLabel->setBuddy(m_plotList);
    auto *plotButtons = new QHBoxLayout;
    auto *upButton = new QPushButton(QStringLiteral("Up"), left);
    upButton->setAccessibleName(QStringLiteral("Move the plot up"));
    auto *downButton = new QPushButton(QStringLiteral("Down"), left);
    downButton->setAccessibleName(QStringLiteral("Move the plot down"));
    auto *removeButton = new QPushButton(QStringLiteral("Remove"), left);
    removeButton->setAccessibleName(QStringLiteral("Remove the plot"));
    plotButtons->addWidget(upButton);
    plotButtons->addWidget(downButton);
    plotButtons->addWidget(removeButton);
    leftLayout->addWidget(pickLabel);
    leftLayout->addWidget(m_picker, 3);
    auto *addButtons = new QHBoxLayout;
    addButtons->addWidget(addPlotButton);
    addButtons->addWidget(addToButton);
    leftLayout->addLayout(addButtons);
    leftLayout->addWidget(plotsLabel);
    leftLayout->addWidget(m_plotList, 1);
    leftLayout->addLayout(plotButtons);

    // The plots over their statistics; the pass list beside them.
    auto *middle = new QSplitter(Qt::Vertical, split);
    // The plots come first in this splitter and the statistics second; the stretch of 4 to 1 gives
    // the plots most of the height.
    m_plots = new PlotStack(middle);

    m_passModel = new PassListModel(this);
    m_passView = new QTableView(split);
    m_passView->setObjectName(QStringLiteral("TrendsPasses"));
    m_passView->setAccessibleName(QStringLiteral("Passes"));
    m_passView->setModel(m_passModel);
    m_passView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_passView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_passView->verticalHeader()->hide();
    // Widths from the texts' shapes, never from every row: a long log has a million passes.
    {
        // Columns sized from sample texts: a time made from 0 for both time columns, "99 d
        // 00:00:00" for the duration, plus three average characters of padding; rows are fixed at
        // the font height plus four.
        const QFontMetrics fm(m_passView->font());
        const int pad = fm.averageCharWidth() * 3;
        const QString time = PassListModel::timeText(0);
        const int widths[] = {fm.horizontalAdvance(QStringLiteral("Pass")),
                              fm.horizontalAdvance(time), fm.horizontalAdvance(time),
                              fm.horizontalAdvance(QStringLiteral("99 d 00:00:00")),
                              fm.horizontalAdvance(QStringLiteral("Beacons"))};
        for (int c = 0; c < PassListModel::ColumnCount; ++c)
            m_passView->setColumnWidth(c, widths[c] + pad);
        m_passView->verticalHeader()->setDefaultSectionSize(fm.height() + 4);
        m_passView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    }
    m_stats = new QTableWidget(0, StatsColumnCount, middle);
    m_stats->setObjectName(QStringLiteral("TrendsStatistics"));
    m_stats->setAccessibleName(QStringLiteral("Statistics of the range in view"));
    m_stats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_stats->verticalHeader()->hide();
    for (int c = 0; c < StatsColumnCount; ++c)
        m_stats->setHorizontalHeaderItem(
            c, new QTableWidgetItem(QString::fromLatin1(kStatsHeaders[c])));
    // The statistics columns fit their contents; updateStats() suspends this while it writes.
    m_stats->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_summaryTimer = new QTimer(this);
    // With interval 0 the timer fires again after each pass of the event loop, so makeSummaries()
    // runs one slice at a time until the timer is stopped.
    m_summaryTimer->setInterval(0);
    connect(m_summaryTimer, &QTimer::timeout, this, &TrendsWindow::makeSummaries);
    middle->setStretchFactor(0, 4);
    middle->setStretchFactor(1, 1);
    // The parameter lists and the pass list keep their widths; the plots take any extra.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 0);
    outer->addWidget(split, 1);
    setCentralWidget(central);

    m_cursorText = new QLabel(this);
    m_cursorText->setObjectName(QStringLiteral("TrendsCursor"));
    m_cursorText->setAccessibleName(QStringLiteral("Values at the cursor"));
    m_cursorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addWidget(m_cursorText, 1);

    const QFontMetrics fm(font());
    // Starting size in font units: 205 average characters by 52 lines, split 30 : 110 : 60
    // characters.
    resize(fm.averageCharWidth() * 205, fm.height() * 52);
    split->setSizes(
        {fm.averageCharWidth() * 30, fm.averageCharWidth() * 110, fm.averageCharWidth() * 60});

    // activated fires on a user's choice only, so setting the box from code does not call back.
    // The index is cast to TimeAxis, so the items must stay in the enum's order.
    connect(m_axisBox, &QComboBox::activated, this,
            [this](int i) { setTimeAxis(static_cast<TimeAxis>(i)); });
    // The gap applies when editing ends, on Enter or on leaving the box, not on each keystroke.
    connect(m_gapBox, &QSpinBox::editingFinished, this,
            [this] { setGapSeconds(m_gapBox->value()); });
    connect(m_follow, &QCheckBox::toggled, this, &TrendsWindow::followChanged);
    // A new Follow span takes effect at once while Follow is on.
    connect(m_followMinutes, &QSpinBox::valueChanged, this, &TrendsWindow::followChanged);
    connect(m_picker, &QListWidget::itemActivated, this, &TrendsWindow::addPlot);
    connect(addPlotButton, &QPushButton::clicked, this, &TrendsWindow::addPlot);
    connect(addToButton, &QPushButton::clicked, this, &TrendsWindow::addToPlot);
    connect(upButton, &QPushButton::clicked, this, [this] { movePlot(-1); });
    connect(downButton, &QPushButton::clicked, this, [this] { movePlot(1); });
    connect(removeButton, &QPushButton::clicked, this, &TrendsWindow::removePlot);
    // Both a click and activation, such as Enter, zoom to the pass.
    connect(m_passView, &QTableView::activated, this,
            [this](const QModelIndex &i) { zoomToPass(i.row()); });
    connect(m_passView, &QTableView::clicked, this,
            [this](const QModelIndex &i) { zoomToPass(i.row()); });
    connect(m_plots, &PlotStack::viewChanged, this, &TrendsWindow::viewChanged);
    connect(m_plots, &PlotStack::cursorMoved, this, &TrendsWindow::cursorMoved);
    connect(m_plots, &PlotStack::positionClicked, this, &TrendsWindow::positionClicked);
}

void TrendsWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    connect(menuItem(file, QStringLiteral("Export plots as &PNG…"),
                     QKeySequence(Qt::CTRL | Qt::Key_P), "TrendsExportPng"),
            &QAction::triggered, this, [this] {
                chooseImageExport(QStringLiteral("PNG image (*.png)"), QStringLiteral(".png"));
            });
    connect(menuItem(file, QStringLiteral("Export plots as P&DF…"),
                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), "TrendsExportPdf"),
            &QAction::triggered, this, [this] {
                chooseImageExport(QStringLiteral("PDF document (*.pdf)"), QStringLiteral(".pdf"));
            });
    connect(menuItem(file, QStringLiteral("Export beacons in view as &CSV…"),
                     QKeySequence(Qt::CTRL | Qt::Key_E), "TrendsExportCsv"),
            &QAction::triggered, this, &TrendsWindow::chooseCsvExport);
    file->addSeparator();
    connect(menuItem(file, QStringLiteral("&Limits…"), QKeySequence(Qt::CTRL | Qt::Key_L),
                     "TrendsLimits"),
            &QAction::triggered, this, &TrendsWindow::editLimits);
    file->addSeparator();
    connect(
        menuItem(file, QStringLiteral("&Close"), QKeySequence(Qt::CTRL | Qt::Key_W), "TrendsClose"),
        &QAction::triggered, this, &TrendsWindow::close);

    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    connect(
        menuItem(view, QStringLiteral("Show &all"), QKeySequence(Qt::Key_Home), "TrendsShowAll"),
        &QAction::triggered, m_plots, &PlotStack::showAll);
    connect(menuItem(view, QStringLiteral("Zoom &in"), QKeySequence(Qt::CTRL | Qt::Key_Plus),
                     "TrendsZoomIn"),
            &QAction::triggered, this, [this] { zoomBy(0.5); });
    connect(menuItem(view, QStringLiteral("Zoom &out"), QKeySequence(Qt::CTRL | Qt::Key_Minus),
                     "TrendsZoomOut"),
            &QAction::triggered, this, [this] { zoomBy(2); });
    connect(menuItem(view, QStringLiteral("Pan &left"), QKeySequence(Qt::CTRL | Qt::Key_Left),
                     "TrendsPanLeft"),
            &QAction::triggered, this, [this] { panBy(-0.25); });
    connect(menuItem(view, QStringLiteral("Pan &right"), QKeySequence(Qt::CTRL | Qt::Key_Right),
                     "TrendsPanRight"),
            &QAction::triggered, this, [this] { panBy(0.25); });
    view->addSeparator();
    connect(menuItem(view, QStringLiteral("&Next pass"), QKeySequence(Qt::Key_PageDown),
                     "TrendsNextPass"),
            &QAction::triggered, this, [this] { stepPass(1); });
    connect(menuItem(view, QStringLiteral("&Previous pass"), QKeySequence(Qt::Key_PageUp),
                     "TrendsPreviousPass"),
            &QAction::triggered, this, [this] { stepPass(-1); });
    connect(menuItem(view, QStringLiteral("Next out of &limits"),
                     QKeySequence(Qt::CTRL | Qt::Key_Period), "TrendsNextViolation"),
            &QAction::triggered, this, [this] { stepViolation(1); });
    connect(menuItem(view, QStringLiteral("Previous out of li&mits"),
                     QKeySequence(Qt::CTRL | Qt::Key_Comma), "TrendsPreviousViolation"),
            &QAction::triggered, this, [this] { stepViolation(-1); });
    view->addSeparator();
    QAction *follow = menuItem(view, QStringLiteral("&Follow newest"),
                               QKeySequence(Qt::CTRL | Qt::Key_F), "TrendsFollowAction");
    // The menu item toggles the check box, so the same toggled signal runs followChanged() either
    // way.
    connect(follow, &QAction::triggered, m_follow, &QCheckBox::toggle);
    QMenu *axis = view->addMenu(QStringLiteral("&Time axis"));
    const char *const names[] = {"TrendsAxisReception", "TrendsAxisOnboard", "TrendsAxisNumber"};
    // Ctrl+1 to Ctrl+3 pick the axes, named as in the axis box; the loop index is the TimeAxis
    // value.
    for (int i = 0; i < 3; ++i) {
        QAction *a = menuItem(axis, m_axisBox->itemText(i),
                              QKeySequence(Qt::CTRL | (Qt::Key_1 + i)), names[i]);
        connect(a, &QAction::triggered, this, [this, i] { setTimeAxis(static_cast<TimeAxis>(i)); });
    }

    QMenu *plots = menuBar()->addMenu(QStringLiteral("&Plots"));
    connect(menuItem(plots, QStringLiteral("&Add plot"), QKeySequence(Qt::CTRL | Qt::Key_N),
                     "TrendsAddPlot"),
            &QAction::triggered, this, &TrendsWindow::addPlot);
    connect(menuItem(plots, QStringLiteral("Add to &plot"),
                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), "TrendsAddToPlot"),
            &QAction::triggered, this, &TrendsWindow::addToPlot);
    connect(menuItem(plots, QStringLiteral("&Remove plot"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
                     "TrendsRemovePlot"),
            &QAction::triggered, this, &TrendsWindow::removePlot);
    connect(menuItem(plots, QStringLiteral("Move plot &up"), QKeySequence(Qt::CTRL | Qt::Key_Up),
                     "TrendsMoveUp"),
            &QAction::triggered, this, [this] { movePlot(-1); });
    connect(menuItem(plots, QStringLiteral("Move plot &down"),
                     QKeySequence(Qt::CTRL | Qt::Key_Down), "TrendsMoveDown"),
            &QAction::triggered, this, [this] { movePlot(1); });
}

void TrendsWindow::loadLimits()
{
    // No limits file is no error: the window starts with an empty set.
    if (!QFileInfo::exists(m_limitsPath)) {
        setLimits(LimitSet());
        return;
    }
    const LimitsReadResult read = readLimitsFile(m_limitsPath);
    // A file that reads badly is reported, and whatever limits the read gave are applied all the
    // same.
    if (!read.ok())
        showMessage(read.message(m_limitsPath));
    setLimits(read.limits);
}

void TrendsWindow::setLimits(const LimitSet &limits)
{
    m_limits = limits;
    // The plots read limits through a pointer to m_limits, the window's own copy, so the member is
    // handed on, not the argument.
    if (m_plots) {
        TrendsData d = m_plots->data();
        d.limits = &m_limits;
        m_plots->setData(d);
    }
    // Counts depend on the limits, so they are made again.
    updateViolationCounts();
}

void TrendsWindow::editLimits()
{
    LimitsDialog dialog(m_limits, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::optional<LimitSet> limits = dialog.limits();
    // nullopt from the dialog means there is nothing to save.
    if (!limits)
        return;
    // The folder is made if absent; the new limits apply only once the file is written, so window
    // and file agree.
    QDir().mkpath(QFileInfo(m_limitsPath).absolutePath());
    const QByteArray text = limitsFileText(*limits);
    const WriteOutcome outcome = AtomicFileWriter().write(
        m_limitsPath, [&](QIODevice &out) { return out.write(text) == text.size(); });
    if (!outcome.ok) {
        showMessage(exportresult::failed(m_limitsPath, outcome.reason).message);
        return;
    }
    setLimits(*limits);
    showMessage(exportresult::written(m_limitsPath).message);
}

void TrendsWindow::rebuildIndex(bool extend)
{
    const int before = m_index.size();
    const bool wasInOrder = m_storeOrder;
    const int indexedBefore = m_index.recordsIndexed();
    // Extending works only on an index already on the current axis; any other case rebuilds it
    // whole.
    if (extend && m_index.axis() == m_axis)
        m_index.extend(m_store);
    else
        m_index.rebuild(m_store, m_axis);
    // Store order lets the plots use the store's own summary of every run of records.
    if (m_index.inRecordOrder()) {
        // An index that reports record order settles it.
        m_storeOrder = true;
    } else if (extend && wasInOrder && m_index.recordsIndexed() >= indexedBefore && before > 0) {
        bool inOrder = m_index.missing() == 0;
        for (int slot = indexedBefore + 1; inOrder && slot <= m_index.recordsIndexed(); ++slot)
            inOrder = m_index.positionOfSlot(slot) == slot - 1;
        m_storeOrder = inOrder;
    } else {
        // Otherwise every position is checked: position p must hold slot p+1. Any beacon missing
        // from the index breaks store order.
        bool inOrder = m_index.missing() == 0;
        for (int pos = 0; inOrder && pos < m_index.size(); ++pos)
            inOrder = m_index.slotAt(pos) == pos + 1;
        m_storeOrder = inOrder;
    }
    // Passes and the missing note follow the new index before the plots get it.
    updatePasses();
    updateMissing();
    // A fresh TrendsData pointing at the window's members, so the plots read them in place.
    TrendsData d;
    d.store = &m_store;
    d.index = &m_index;
    d.passes = &m_passes;
    d.limits = &m_limits;
    d.axis = m_axis;
    d.gapSeconds = m_gapSeconds;
    d.storeOrder = m_storeOrder;
    m_plots->setData(d);
}

void TrendsWindow::recordsChanged()
{
    // A closed window catches up when it is shown again.
    if (!isVisible()) {
        // Hidden: no work now; showEvent() calls back while m_stale is set.
        m_stale = true;
        return;
    }
    m_stale = false;
    rebuildIndex(false);
    showEverythingOrNewest();
}

void TrendsWindow::recordsAppended()
{
    // Once stale, the index is out of date and cannot be extended; the full rebuild on show covers
    // these records too.
    if (!isVisible() || m_stale) {
        m_stale = true;
        return;
    }
    // Taken before the rebuild: the first records to arrive bring every row into view; later ones
    // leave the view where it is and only refresh the statistics, unless Follow is on.
    const bool wasEmpty = m_index.size() == 0;
    rebuildIndex(true);
    if (m_follow->isChecked())
        followNewest();
    else if (wasEmpty)
        m_plots->showAll();
    else
        updateStats();
}

void TrendsWindow::updatePasses()
{
    if (m_axis == TimeAxis::BeaconNumber)
        m_passes.clear(); // beacon numbers have no gaps in time
    else
        m_passes = splitPasses(m_index, m_gapSeconds);
    // New passes make the old pass number meaningless, so stepping starts again from the view.
    m_currentPass = -1;
    m_passModel->setPasses(&m_passes, true);
}

void TrendsWindow::updateMissing()
{
    // Beacons lost with their log's bytes are not placed either, whatever the axis: said apart.
    const int indexed = m_index.recordsIndexed();
    // Lost beacons are counted over every indexed slot and taken out of the index's missing count,
    // so no beacon is counted twice. With 5 missing, 2 of them lost: "3 beacons without reception
    // time not shown; 2 beacons that could no longer be read not shown".
    const int lost = indexed > 0 ? m_store.lostCount(1, indexed) : 0;
    const int missing = m_index.missing() - lost;
    QStringList parts;
    // On the beacon-number axis only lost beacons are reported.
    if (missing > 0 && m_axis != TimeAxis::BeaconNumber) {
        const QString what = m_axis == TimeAxis::ReceptionTime ? QStringLiteral("reception time")
                                                               : QStringLiteral("on-board time");
        parts << (missing == 1
                      ? QStringLiteral("1 beacon without %1 not shown").arg(what)
                      : QStringLiteral("%1 beacons without %2 not shown").arg(missing).arg(what));
    }
    if (lost > 0)
        parts << (lost == 1 ? QStringLiteral("1 beacon that could no longer be read not shown")
                            : QStringLiteral("%1 beacons that could no longer be read not shown")
                                  .arg(lost));
    if (parts.isEmpty())
        m_missing->clear();
    else
        m_missing->setText(parts.join(QStringLiteral("; ")));
}

void TrendsWindow::setTimeAxis(TimeAxis axis)
{
    // The box is set first, since the menu calls this too.
    m_axisBox->setCurrentIndex(static_cast<int>(axis));
    // Nothing to do only when the axis, the index's axis and its record count all match; otherwise
    // the index is rebuilt even for the same axis, which also catches up on records.
    if (axis == m_axis && m_index.axis() == axis &&
        m_index.recordsIndexed() == m_store.recordCount())
        return;
    m_axis = axis;
    // The gap rule means nothing on the beacon-number axis.
    m_gapBox->setEnabled(axis != TimeAxis::BeaconNumber);
    rebuildIndex(false);
    showEverythingOrNewest();
}

void TrendsWindow::setGapSeconds(int seconds)
{
    // Clamped into the box's range and written back, so the box shows what applies.
    seconds = std::clamp(seconds, m_gapBox->minimum(), m_gapBox->maximum());
    m_gapBox->setValue(seconds);
    if (seconds == m_gapSeconds)
        return;
    m_gapSeconds = seconds;
    // Passes are split again and the plots get the new gap; the view stays.
    updatePasses();
    TrendsData d = m_plots->data();
    d.gapSeconds = m_gapSeconds;
    m_plots->setData(d);
}

void TrendsWindow::setFollowMinutes(int minutes)
{
    // Setting the box runs followChanged() through its signal.
    m_followMinutes->setValue(minutes);
}

config::UserSettings::TrendsState TrendsWindow::state() const
{
    config::UserSettings::TrendsState s;
    s.plots = m_plots->plots();
    s.axis = static_cast<int>(m_axis);
    s.gapSeconds = m_gapSeconds;
    s.followMinutes = m_followMinutes->value();
    s.geometry = saveGeometry();
    return s;
}

void TrendsWindow::restore(const config::UserSettings::TrendsState &state)
{
    // Plots come first, then the controls; the axis is clamped to 0..2 so a stored value out of
    // range still picks an axis; the index is built last, from the axis and gap just restored.
    m_plots->setPlots(state.plots);
    m_gapSeconds = state.gapSeconds;
    m_gapBox->setValue(state.gapSeconds);
    m_followMinutes->setValue(state.followMinutes);
    // An empty geometry, nothing saved yet, keeps the size buildWindow() chose.
    if (!state.geometry.isEmpty())
        restoreGeometry(state.geometry);
    m_axis = static_cast<TimeAxis>(std::clamp(state.axis, 0, 2));
    m_axisBox->setCurrentIndex(static_cast<int>(m_axis));
    m_gapBox->setEnabled(m_axis != TimeAxis::BeaconNumber);
    updatePlotList();
    rebuildIndex(false);
    showEverythingOrNewest();
}

void TrendsWindow::saveState()
{
    m_settings.setTrends(state());
    m_settings.sync();
}

void TrendsWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Records that arrived while hidden are taken in now.
    if (m_stale)
        recordsChanged();
}

void TrendsWindow::closeEvent(QCloseEvent *event)
{
    // The state is saved on every close.
    saveState();
    QMainWindow::closeEvent(event);
}

void TrendsWindow::viewChanged(double lower, double upper)
{
    // The bounds are not used: statistics and counts read the view from the plots.
    Q_UNUSED(lower);
    Q_UNUSED(upper);
    // A view the user chose ends Follow.
    if (!m_following && m_follow->isChecked())
        m_follow->setChecked(false);
    // m_following marks views set by followNewest() and showEverythingOrNewest(), which keep
    // Follow on; m_zoomingToPass keeps the pass number through zoomToPass(), so Page Up and Page
    // Down step on from it.
    if (!m_zoomingToPass)
        m_currentPass = -1;
    // Both statistics and counts cover the beacons in view, so both follow every view change.
    updateStats();
    updateViolationCounts();
}

void TrendsWindow::updateStats()
{
    // One table row per plotted parameter, plots taken top to bottom.
    const QList<QList<int>> plots = m_plots->plots();
    QList<int> parameters;
    for (const QList<int> &plot : plots)
        parameters << plot;
    m_stats->setRowCount(static_cast<int>(parameters.size()));
    // The columns fit their contents once, after every cell is written, not after each cell.
    QHeaderView *header = m_stats->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    // Positions in view may reach past the index on either side; the counts below clamp them.
    const auto [first, last] = m_plots->positionsInView();
    bool pending = false;
    for (int row = 0; row < parameters.size(); ++row) {
        const int p = parameters.at(row);
        QStringList cells{parameterText(p)};
        if (summariesMissing(p) > 0) {
            // The first statistics of a value walk every beacon: they wait until the plots are
            // drawn, and the slices that make them keep the window responsive.
            pending = true;
            // The count of positions in view, clamped to the index: a view from -3 to 10 over 8
            // positions gives 8.
            cells << QString::number(std::min(last, m_index.size() - 1) - std::max(first, 0) + 1);
            for (auto c = static_cast<int>(cells.size()); c < StatsColumnCount; ++c)
                cells << QStringLiteral("\u2026");
        } else {
            const RangeStats s = rangeStats(m_store, m_index, p, first, last);
            cells << QString::number(s.count);
            // A range without values fills only the count; the loop below clears the other cells.
            if (s.count > 0)
                cells << number(s.min) << number(s.max) << rounded(s.mean) << rounded(s.stddev)
                      << number(s.first) << number(s.last);
        }
        // Existing items are reused and their text set only when it differs; new items are
        // right-aligned, except the parameter name.
        for (int c = 0; c < StatsColumnCount; ++c) {
            const QString text = c < cells.size() ? cells.at(c) : QString();
            if (QTableWidgetItem *item = m_stats->item(row, c)) {
                if (item->text() != text)
                    item->setText(text);
                continue;
            }
            auto *item = new QTableWidgetItem(text);
            if (c > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_stats->setItem(row, c, item);
        }
    }
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The timer runs while statistics wait; it stops only if no count job still needs it.
    m_statsPending = pending;
    if (pending)
        m_summaryTimer->start();
    else if (m_countJobs.isEmpty())
        m_summaryTimer->stop();
}

// Counts the summary buckets rangeStats() would take whole in the view but the index has not made
// yet. With B for kBucketSize, first 1 and last 3B-1 give firstBucket 1 and endBucket 3; with 2
// made, 1 is missing.
int TrendsWindow::summariesMissing(int parameter) const
{
    auto [first, last] = m_plots->positionsInView();
    first = std::max(first, 0);
    last = std::min(last, m_index.size() - 1);
    // An empty view needs nothing.
    if (first > last)
        return 0;
    // The same buckets rangeStats() takes whole; a range within one bucket reads its values.
    const int end = last + 1;
    const int firstBucket = (first + TimeIndex::kBucketSize - 1) / TimeIndex::kBucketSize;
    const int endBucket = end / TimeIndex::kBucketSize;
    // No whole bucket inside the view: its values are read directly and need no summary.
    if (firstBucket >= endBucket)
        return 0;
    return std::max(0, endBucket - m_index.bucketsMade(parameter));
}

bool TrendsWindow::statisticsPending() const
{
    // Active while statistics or violation counts are still being made in slices.
    return m_summaryTimer->isActive();
}

// Each timer tick works for about kSliceMs milliseconds and returns with the timer running; the
// next tick carries on from the index's buckets and from m_countJobs, where all progress is kept.
void TrendsWindow::makeSummaries()
{
    // A few milliseconds a slice, 64 buckets or 64 buckets' beacons at a time.
    constexpr int kSliceBuckets = 64;
    constexpr int kCountChunk = kSliceBuckets * TimeIndex::kBucketSize;
    constexpr qint64 kSliceMs = 4;
    QElapsedTimer clock;
    clock.start();
    if (m_statsPending) {
        for (const QList<int> &plot : m_plots->plots()) {
            for (int p : plot) {
                while (const int missing = summariesMissing(p)) {
                    // At most kSliceBuckets more buckets per step, asked for by position: upTo
                    // buckets cover upTo × kBucketSize positions.
                    const int upTo = m_index.bucketsMade(p) + std::min(missing, kSliceBuckets);
                    m_index.buckets(p, upTo * TimeIndex::kBucketSize);
                    // The clock is checked after each step, so a slice can run over by one step.
                    if (clock.elapsed() >= kSliceMs)
                        return;
                }
            }
        }
        // Every summary is ready: updateStats() writes the real figures and clears m_statsPending.
        updateStats();
    }
    // Counts add up over parts of the range, so they are made a part at a time.
    while (!m_countJobs.isEmpty()) {
        // The front job advances by one chunk of positions: a job at 0 with chunk C counts 0..C-1
        // and moves on to C, adding to its count.
        CountJob &job = m_countJobs.first();
        const int end = std::min(job.at + kCountChunk - 1, m_countLast);
        job.count += countViolations(m_store, m_index, m_limits, job.parameter, job.at, end);
        job.at = end + 1;
        // Past m_countLast the job's total is stored; counts go to the plots only when every job
        // is done, so the plots show pending until then.
        if (job.at > m_countLast) {
            m_counts.insert(job.parameter, job.count);
            m_countJobs.removeFirst();
            if (m_countJobs.isEmpty())
                m_plots->setViolationCounts(m_counts);
        }
        if (clock.elapsed() >= kSliceMs)
            return;
    }
    // Reaching here, the count jobs are done; the timer stops unless statistics still wait.
    if (!m_statsPending)
        m_summaryTimer->stop();
}

void TrendsWindow::updateViolationCounts()
{
    if (!m_plots)
        return;
    // A count reads every beacon in view whose summary straddles a limit, and needs the
    // summaries the statistics need: over many beacons, or before those summaries are made, it
    // is made in slices after the plots are drawn, as they are.
    constexpr int kCountAtOnce = 16 * TimeIndex::kBucketSize;
    // Old jobs are dropped: a new view or new limits start the counts afresh.
    m_counts.clear();
    m_countJobs.clear();
    auto [first, last] = m_plots->positionsInView();
    first = std::max(first, 0);
    last = std::min(last, m_index.size() - 1);
    // Every job ends at the same last position.
    m_countLast = last;
    for (const QList<int> &plot : m_plots->plots()) {
        for (int p : plot) {
            if (!m_limits.has(p))
                continue;
            // Counted at once over fewer than 16 buckets' positions with summaries ready;
            // otherwise marked kCountPending and left to makeSummaries().
            if (last - first < kCountAtOnce && summariesMissing(p) == 0) {
                m_counts.insert(p, countViolations(m_store, m_index, m_limits, p, first, last));
            } else {
                m_counts.insert(p, PlotStack::kCountPending);
                m_countJobs.append(CountJob{p, first, 0});
            }
        }
    }
    // Parameters without limits get no entry.
    m_plots->setViolationCounts(m_counts);
    if (!m_countJobs.isEmpty())
        m_summaryTimer->start();
}

void TrendsWindow::updatePlotList()
{
    const int current = m_plotList->currentRow();
    m_plotList->clear();
    for (const QList<int> &plot : m_plots->plots()) {
        QStringList names;
        for (int p : plot)
            names << QString::fromLatin1(kParameterTable[static_cast<std::size_t>(p)].caption);
        m_plotList->addItem(names.join(QStringLiteral(", ")));
    }
    // The old choice is kept, clamped to the new list: -1 when the list is empty, as
    // min(max(current, 0), -1) is -1.
    m_plotList->setCurrentRow(std::min(std::max(current, 0), m_plotList->count() - 1));
    updateStats();
    updateViolationCounts();
    // The cursor's line lists every plotted value: a plot added or removed shows there at once.
    cursorMoved(m_plots->cursorTime());
}

int TrendsWindow::selectedPlot() const
{
    return m_plotList->currentRow();
}

void TrendsWindow::addPlot()
{
    // The picker row is the parameter index; -1 means nothing is picked.
    const int p = m_picker->currentRow();
    if (p < 0)
        return;
    // A parameter is plotted once at most.
    if (m_plots->plotOf(p) >= 0) {
        showMessage(QStringLiteral("%1 is plotted already").arg(parameterText(p)));
        return;
    }
    m_plots->addPlot(p);
    updatePlotList();
    // The new plot, last in the stack, becomes the chosen one.
    m_plotList->setCurrentRow(m_plots->plotCount() - 1);
}

void TrendsWindow::addToPlot()
{
    const int p = m_picker->currentRow();
    const int plot = selectedPlot();
    // With no plot chosen, the parameter gets a plot of its own.
    if (p < 0 || plot < 0) {
        addPlot();
        return;
    }
    // The stack refuses a parameter already plotted or one whose unit differs from the plot's;
    // plotOf() tells which case the message names.
    if (!m_plots->addToPlot(plot, p)) {
        showMessage(
            m_plots->plotOf(p) >= 0
                ? QStringLiteral("%1 is plotted already").arg(parameterText(p))
                : QStringLiteral("%1 has another unit than the chosen plot").arg(parameterText(p)));
        return;
    }
    updatePlotList();
}

void TrendsWindow::removePlot()
{
    m_plots->removePlot(selectedPlot());
    updatePlotList();
}

void TrendsWindow::movePlot(int delta)
{
    const int plot = selectedPlot();
    // Moves only within the stack; the chosen row moves with the plot.
    if (plot < 0 || plot + delta < 0 || plot + delta >= m_plots->plotCount())
        return;
    m_plots->movePlot(plot, delta);
    updatePlotList();
    m_plotList->setCurrentRow(plot + delta);
}

void TrendsWindow::showEverythingOrNewest()
{
    // With Follow on the view goes to the newest beacons; otherwise every row is shown.
    if (m_follow->isChecked()) {
        followNewest();
    } else {
        m_following = true; // not the user's view: Follow stays as it is
        m_plots->showAll();
        m_following = false;
    }
}

void TrendsWindow::followChanged()
{
    if (m_follow->isChecked())
        followNewest();
}

void TrendsWindow::followNewest()
{
    // An empty index has nothing to follow.
    if (m_index.size() == 0)
        return;
    // The last position holds the newest time on the axis.
    const double newest = m_index.timeAt(m_index.size() - 1);
    const QCPRange view = m_plots->view();
    // On the time axes the span is the Follow minutes in seconds; on beacon numbers the view keeps
    // its width. The view ends 2% of the span past the newest: 10 minutes give newest-600 to
    // newest+12.
    const double span =
        m_axis == TimeAxis::BeaconNumber ? view.size() : m_followMinutes->value() * 60.0;
    // The flag keeps viewChanged() from ending Follow.
    m_following = true;
    m_plots->setView(newest - span, newest + span * 0.02);
    m_following = false;
}

void TrendsWindow::zoomBy(double factor)
{
    const QCPRange v = m_plots->view();
    // Zooms around the cursor when there is one, else around the view's middle, keeping that point
    // fixed: view 0..100 with the cursor at 80 and factor 0.5 becomes 40..90.
    const double centre = m_plots->cursorTime().value_or(v.center());
    m_plots->setView(centre - (centre - v.lower) * factor, centre + (v.upper - centre) * factor);
}

void TrendsWindow::panBy(double share)
{
    const QCPRange v = m_plots->view();
    // The share is of the view's width: 0.25 moves 0..100 to 25..125.
    m_plots->setView(v.lower + v.size() * share, v.upper + v.size() * share);
}

void TrendsWindow::zoomToPass(int pass)
{
    if (pass < 0 || pass >= static_cast<int>(m_passes.size()))
        return;
    const Pass &p = m_passes[static_cast<std::size_t>(pass)];
    // Five percent of the pass on each side, at least 30 axis units: a 1000-second pass gets 50
    // seconds on either side.
    const double pad = std::max(p.duration() * 0.05, 30.0);
    // The flag lets viewChanged() keep the pass number, which is then set to this pass.
    m_zoomingToPass = true;
    m_plots->setView(p.start - pad, p.end + pad);
    m_zoomingToPass = false;
    m_currentPass = pass;
    // The list row follows, also when the pass was stepped to by key.
    m_passView->selectRow(pass);
}

void TrendsWindow::stepPass(int direction)
{
    if (m_passes.empty())
        return;
    const QCPRange view = m_plots->view();
    int pass = -1;
    // From a pass stepped to, its neighbour; past either end nothing happens.
    if (m_currentPass >= 0) {
        pass = m_currentPass + (direction > 0 ? 1 : -1);
    } else if (direction > 0) {
        // The first pass that starts in view or after it.
        const auto it = std::lower_bound(m_passes.begin(), m_passes.end(), view.lower,
                                         [](const Pass &p, double t) { return p.start < t; });
        // lower_bound over the starts: the binary search needs passes in rising order of start.
        pass = static_cast<int>(it - m_passes.begin());
    } else {
        // The last pass that ends in view or before it.
        const auto it = std::upper_bound(m_passes.begin(), m_passes.end(), view.upper,
                                         [](double t, const Pass &p) { return t < p.end; });
        // upper_bound over the ends, minus one; -1 when every pass ends after the view.
        pass = static_cast<int>(it - m_passes.begin()) - 1;
    }
    if (pass >= 0 && pass < static_cast<int>(m_passes.size()))
        zoomToPass(pass);
}

bool TrendsWindow::stepViolation(int direction)
{
    QList<int> parameters;
    for (const QList<int> &plot : m_plots->plots())
        parameters << plot;
    // The search starts from the cursor's position, else from just outside the view's edge on the
    // side it moves from, else from beyond the end of the index.
    int from = direction > 0 ? -1 : m_index.size();
    if (const std::optional<double> cursor = m_plots->cursorTime())
        from = m_plots->nearestPosition(*cursor);
    else if (m_index.size() > 0)
        from = direction > 0 ? m_plots->positionsInView().first - 1
                             : m_plots->positionsInView().second + 1;
    const int pos = nextViolation(m_store, m_index, m_limits, parameters, from, direction);
    // Nothing found: a message, the view unchanged, and false.
    if (pos < 0) {
        showMessage(direction > 0 ? QStringLiteral("No value out of limits further on")
                                  : QStringLiteral("No value out of limits before"));
        return false;
    }
    const double t = m_index.timeAt(pos);
    const QCPRange v = m_plots->view();
    // The view moves only if the hit lies outside it, then centred on it at the same width.
    if (!v.contains(t))
        m_plots->setView(t - v.size() / 2, t + v.size() / 2);
    m_plots->setCursorTime(t);
    cursorMoved(t);
    // The slot becomes the selected beacon, and beaconChosen tells the other window.
    m_selectedSlot = m_index.slotAt(pos);
    emit beaconChosen(m_selectedSlot);
    return true;
}

// Unlike a click or a violation step, this emits nothing back. A slot the index did not place on
// this axis clears the cursor.
void TrendsWindow::showSlot(int slot)
{
    m_selectedSlot = slot;
    const int pos = m_index.positionOfSlot(slot);
    if (pos < 0) {
        m_plots->setCursorTime(std::nullopt);
        return;
    }
    const double t = m_index.timeAt(pos);
    const QCPRange v = m_plots->view();
    if (!v.contains(t))
        m_plots->setView(t - v.size() / 2, t + v.size() / 2);
    m_plots->setCursorTime(t);
    cursorMoved(t);
}

void TrendsWindow::positionClicked(int position)
{
    // The clicked position's beacon becomes the selected one; the cursor and its text follow, and
    // the beacon goes out through beaconChosen.
    m_selectedSlot = m_index.slotAt(position);
    const double t = m_index.timeAt(position);
    m_plots->setCursorTime(t);
    cursorMoved(t);
    emit beaconChosen(m_index.slotAt(position));
}

void TrendsWindow::cursorMoved(std::optional<double> time)
{
    // m_selectedSlot 0 means no beacon is chosen; then a pointer leaving the plots just clears the
    // text.
    if (!time && m_selectedSlot > 0) {
        // The pointer left the plots: the cursor goes back to the beacon both windows show.
        const std::optional<double> selected = m_index.timeOfSlot(m_selectedSlot);
        m_plots->setCursorTime(selected);
        time = selected;
    }
    const int pos = time ? m_plots->nearestPosition(*time) : -1;
    // No position near the time, or no time at all: the text is cleared.
    if (pos < 0) {
        m_cursorText->clear();
        return;
    }
    const int slot = m_index.slotAt(pos);
    QStringList parts;
    // The first part names the beacon, led by its UTC time on the time axes; then one part per
    // plotted parameter, read from the store at that slot.
    parts << (m_axis == TimeAxis::BeaconNumber ? QStringLiteral("Beacon %1").arg(slot)
                                               : QStringLiteral("%1 UTC · beacon %2")
                                                     .arg(timetext::utcText(m_index.timeAt(pos)))
                                                     .arg(slot));
    for (const QList<int> &plot : m_plots->plots()) {
        for (int p : plot) {
            const ParameterInfo &info = kParameterTable[static_cast<std::size_t>(p)];
            const double v = m_store.value(slot, p);
            QString value = number(v);
            // The mode parameter shows its name where modeName() knows the value; other values
            // take their unit.
            if (p == kModeParameter && modeName(v))
                value = QString::fromLatin1(modeName(v));
            else if (*info.unit)
                value += QLatin1Char(' ') + QString::fromLatin1(info.unit);
            parts << QStringLiteral("%1 %2").arg(QString::fromLatin1(info.caption), value);
        }
    }
    m_cursorText->setText(parts.join(QStringLiteral(" · ")));
}

void TrendsWindow::showMessage(const QString &text)
{
    // Shown for 8 seconds.
    statusBar()->showMessage(text, 8000);
}

ExportResult TrendsWindow::exportImage(const QString &path, const AtomicFileWriter &writer)
{
    // A path that is one of the batch's input logs is refused before anything is made.
    if (isInputPath(path, m_batchLogs))
        return exportresult::targetIsInput(path);
    // The image is made in memory first and written only once it exists, so a failed image leaves
    // any file at the path as it was.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Smooth, as the plots look at rest, even right after a zoom step.
    m_plots->settle();
    // The export has the plots' size on screen.
    const int w = m_plots->width();
    const int h = m_plots->height();
    bool made = false;
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("TORVEN-1 Trends"));
        pdf.setTitle(QStringLiteral("Trends"));
        // One point per widget pixel: the page is w by h points at 72 dots per inch with no
        // margins, and the painter's window maps the plots onto it.
        pdf.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(72);
        QCPPainter painter(&pdf);
        // Vectorized, so the PDF holds lines and text rather than a bitmap.
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        painter.setWindow(0, 0, w, h);
        m_plots->toPainter(&painter, w, h);
        made = painter.end();
    } else {
        // The pixmap uses the screen's device pixel ratio, so on a 2x screen the PNG has twice the
        // pixels each way.
        made = m_plots->toPixmap(w, h, devicePixelRatioF()).save(&buffer, "PNG");
    }
    if (!made)
        return exportresult::failed(path, QStringLiteral("the image could not be made"));
    const WriteOutcome outcome =
        writer.write(path, [&](QIODevice &out) { return out.write(bytes) == bytes.size(); });
    return outcome.ok ? exportresult::written(path) : exportresult::failed(path, outcome.reason);
}

ExportResult TrendsWindow::exportCsv(const QString &path, const AtomicFileWriter &writer)
{
    if (isInputPath(path, m_batchLogs))
        return exportresult::targetIsInput(path);
    // The beacons in view, in axis order, one line each.
    const auto [first, last] = m_plots->positionsInView();
    const WriteOutcome outcome =
        writer.write(path, [&, first = first, last = last](QIODevice &out) {
            const QByteArray header = csv::headerLine(csv::defaultCaptions());
            if (out.write(header) != header.size())
                return false;
            // Beacon number texts use the separator byte chosen for the locale's decimal
            // separator.
            const BeaconNumberTexts numbers(csv::separatorByte(localeDecimalSeparator()));
            constexpr std::size_t kChunk = 1 << 20;
            // The buffer holds one chunk plus one longest line, so a line written while fewer than
            // kChunk bytes are used always fits; it is flushed once kChunk is reached.
            std::vector<char> buf(kChunk + csv::kMaxLineLength);
            std::size_t used = 0;
            auto flush = [&] {
                const bool ok =
                    out.write(buf.data(), static_cast<qint64>(used)) == static_cast<qint64>(used);
                used = 0;
                return ok;
            };
            for (int pos = first; pos <= last; ++pos) {
                const int slot = m_index.slotAt(pos);
                const ReceptionTime rx = m_store.rxTime(slot);
                // writeLine returns the end of what it wrote; used becomes that offset.
                used = static_cast<std::size_t>(
                    csv::writeLine(buf.data() + used, rx.view(), m_store.payload(slot), numbers) -
                    buf.data());
                if (used >= kChunk && !flush())
                    return false;
            }
            // The rest, under a chunk, is written last; an empty rest needs no write.
            return used == 0 || flush();
        });
    return outcome.ok ? exportresult::written(path) : exportresult::failed(path, outcome.reason);
}

void TrendsWindow::chooseImageExport(const QString &filter, const QString &suffix)
{
    QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Export plots"), QString(), filter);
    // A cancelled dialog gives an empty path, and nothing happens.
    if (path.isEmpty())
        return;
    // The suffix is added when missing, since exportImage() picks PDF or PNG by the path's ending.
    if (!path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    showMessage(exportImage(path).message);
}

void TrendsWindow::chooseCsvExport()
{
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export beacons in view"),
                                                QString(), QStringLiteral("CSV file (*.csv)"));
    if (path.isEmpty())
        return;
    // The suffix is added when missing, as for the images.
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        path += QStringLiteral(".csv");
    showMessage(exportCsv(path).message);
}

} // namespace torven::ui
