// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "config/UserSettings.h"
#include "export/AtomicFileWriter.h"
#include "export/ExportResult.h"
#include "trends/LimitSet.h"
#include "trends/Passes.h"
#include "trends/TimeIndex.h"

#include <optional>
#include <vector>

#include <QHash>
#include <QMainWindow>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QSpinBox;
class QTableView;
class QTableWidget;
class QTimer;

namespace torven {
class RecordStore;
}

namespace torven::ui {

class PassListModel;
class PlotStack;

// Trends: a resizable window that plots parameters of the main window's record store over real
// time. It reads the store the main window shows (no copy), placing the beacons on the axis by an
// index sorted by time; it follows new batches and live reception, and shares the selected beacon
// with the main window: a click here selects the nearest beacon there, a beacon shown there puts
// the cursor on it here.
class TrendsWindow : public QMainWindow
{
    Q_OBJECT

public:
    enum StatsColumn
    {
        StatsParameter,
        StatsCount,
        StatsMin,
        StatsMax,
        StatsMean,
        StatsStdDev,
        StatsFirst,
        StatsLast,
        StatsColumnCount
    };

    // `limitsPath` is the limits file read at the start and written by the limits dialog;
    // empty: the user's own.
    TrendsWindow(const RecordStore &store, config::UserSettings &settings,
                 const QString &limitsPath = QString(), QWidget *parent = nullptr);
    ~TrendsWindow() override;

    // The store's records were replaced, or grew by a log: the index is built anew. While the
    // window is closed this and recordsAppended() only note it, and showing it catches up.
    void recordsChanged();
    // Live reception appended records: the index takes in the new ones only.
    void recordsAppended();
    // The main window shows this slot now: the cursor goes to it, and the view follows if needed.
    void showSlot(int slot);
    // The logs of the batch read last; a CSV export never replaces one of them.
    void setBatchLogs(const QStringList &logs) { m_batchLogs = logs; }

    PlotStack *plots() const { return m_plots; }
    const TimeIndex &timeIndex() const { return m_index; }
    const std::vector<Pass> &passes() const { return m_passes; }
    const LimitSet &limits() const { return m_limits; }
    QTableWidget *statsTable() const { return m_stats; }
    // Whether a statistics row, or a count of values out of limits, waits for what is still
    // being made.
    bool statisticsPending() const;
    QTableView *passView() const { return m_passView; }
    QListWidget *parameterList() const { return m_picker; }
    QListWidget *plotList() const { return m_plotList; }
    QLabel *missingLabel() const { return m_missing; }
    QLabel *cursorLabel() const { return m_cursorText; }
    QCheckBox *followBox() const { return m_follow; }

    TimeAxis timeAxis() const { return m_axis; }
    void setTimeAxis(TimeAxis axis);
    int gapSeconds() const { return m_gapSeconds; }
    void setGapSeconds(int seconds);
    void setFollowMinutes(int minutes);

    // What is remembered between runs, and putting it back.
    config::UserSettings::TrendsState state() const;
    void restore(const config::UserSettings::TrendsState &state);
    void saveState();

    // Passes: zoom to one, step to the next or previous one: from the pass zoomed to, else from
    // the view's edge (the first pass in view, or the last one).
    void zoomToPass(int pass);
    void stepPass(int direction);
    // The next (1) or previous (-1) beacon from the cursor with a plotted value out of limits:
    // the view centres on it and the main window shows it. False when there is none.
    bool stepViolation(int direction);

    // Exports. The images hold the plots as shown; the CSV file the beacons in view, in time
    // order, in the format of the CSV export. Each file is replaced only when written whole.
    ExportResult exportImage(const QString &path, const AtomicFileWriter &writer = {});
    ExportResult exportCsv(const QString &path, const AtomicFileWriter &writer = {});

    void setLimits(const LimitSet &limits);
    // Limits dialog; saved to the limits file when accepted.
    void editLimits();

signals:
    // A click or a jump picked this slot; the main window shows it.
    void beaconChosen(int slot);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    void buildMenus();
    void rebuildIndex(bool extend);
    void updatePasses();
    void updateStats();
    // Buckets the statistics of a parameter still lack for the view; 0 when ready.
    int summariesMissing(int parameter) const;
    // One slice of the summaries, then of the counts; each is shown once all of it is made.
    void makeSummaries();
    void updateViolationCounts();
    void updatePlotList();
    void updateMissing();
    void viewChanged(double lower, double upper);
    void cursorMoved(std::optional<double> time);
    void positionClicked(int position);
    void addPlot();
    void addToPlot();
    void removePlot();
    void movePlot(int delta);
    void followChanged();
    void followNewest();
    // After the records or the axis changed: every beacon in view, or with Follow the newest.
    void showEverythingOrNewest();
    void zoomBy(double factor);
    void panBy(double share);
    void chooseImageExport(const QString &filter, const QString &suffix);
    void chooseCsvExport();
    void showMessage(const QString &text);
    int selectedPlot() const;
    void loadLimits();

    const RecordStore &m_store;
    config::UserSettings &m_settings;
    QString m_limitsPath;
    TimeIndex m_index;
    std::vector<Pass> m_passes;
    LimitSet m_limits;
    TimeAxis m_axis = TimeAxis::ReceptionTime;
    int m_gapSeconds = 600;
    QStringList m_batchLogs;
    bool m_storeOrder = false;
    bool m_following = false;
    bool m_stale = false;
    // The pass zoomed to, while the view is the one it set; else -1.
    int m_currentPass = -1;
    // The beacon both windows show; the cursor returns to it when the pointer leaves the plots.
    int m_selectedSlot = 0;
    bool m_zoomingToPass = false;

    PlotStack *m_plots = nullptr;
    QListWidget *m_picker = nullptr;
    QListWidget *m_plotList = nullptr;
    QTableView *m_passView = nullptr;
    PassListModel *m_passModel = nullptr;
    QTableWidget *m_stats = nullptr;
    // Makes the summaries the statistics need, and the counts of values out of limits, a slice
    // at a time, after the plots are drawn.
    QTimer *m_summaryTimer = nullptr;
    bool m_statsPending = false;
    // A count being made: of a parameter, positions before `at` counted so far.
    struct CountJob
    {
        int parameter;
        int at;
        qint64 count;
    };
    QList<CountJob> m_countJobs;
    int m_countLast = -1;
    QHash<int, qint64> m_counts;
    QComboBox *m_axisBox = nullptr;
    QSpinBox *m_gapBox = nullptr;
    QCheckBox *m_follow = nullptr;
    QSpinBox *m_followMinutes = nullptr;
    QLabel *m_missing = nullptr;
    QLabel *m_cursorText = nullptr;
};

} // namespace torven::ui
