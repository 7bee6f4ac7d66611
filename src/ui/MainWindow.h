// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "LogFileDialog.h"
#include "MainMenu.h"

#include "config/Settings.h"
#include "config/UserSettings.h"
#include "export/ProcessLauncher.h"
#include "intake/LogSession.h"
#include "session/Session.h"

#include <memory>

#include <QMainWindow>

class QTimer;

namespace torven::ui {

class AboutCommand;
class ExportCommands;
class ForwardCommand;
class FramesWindow;
class GoToBeaconCommand;
class HiddenLists;
class KeyboardMap;
class LiveCommand;
class LogDrop;
class Navigator;
class OpenCommand;
class ParameterChart;
class RecentBatches;
class RecordView;
class ScreenshotCanvas;
class StatusLine;
class TrendsWindow;

// Form1, the program's one working window: a fixed 688 x 504 client area with the beacon grid,
// the record texts, the chart, the status line and the navigator. It is a set of feature objects
// wired together here; it runs the start-up sequence before it is first shown.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr QSize kClientSize{688, 504};

    // `where` says where conf.ini is looked for, where screenshots go by default and where the
    // user's settings live. Without a dialog the window uses Qt's file dialog. Without a launcher
    // the image converter is started as a detached process.
    explicit MainWindow(const config::Locations &where, std::unique_ptr<LogFileDialog> dialog = {},
                        std::unique_ptr<ProcessLauncher> launcher = {});
    ~MainWindow() override;

    static QString caption();

    QWidget *client() const { return m_client; }
    // The records and frames, read only: the session object alone changes them.
    const LogSession &session() const { return m_session->data(); }
    Session &sessionObject() const { return *m_session; }
    const config::Settings &settings() const { return m_settings; }
    config::UserSettings &userSettings() const { return *m_userSettings; }
    const QList<config::ConfProblem> &settingsProblems() const { return m_settingsProblems; }
    const MainMenu &menu() const { return m_menu; }

    RecordView &recordView() const { return *m_view; }
    Navigator &navigator() const { return *m_navigator; }
    ParameterChart &parameterChart() const { return *m_chart; }
    StatusLine &statusLine() const { return *m_status; }
    OpenCommand &openCommand() const { return *m_open; }
    LiveCommand &liveCommand() const { return *m_live; }
    ForwardCommand &forwardCommand() const { return *m_forward; }
    ExportCommands &exportCommands() const { return *m_exports; }
    AboutCommand &aboutCommand() const { return *m_about; }
    KeyboardMap &keyboardMap() const { return *m_keys; }
    GoToBeaconCommand &goToCommand() const { return *m_goTo; }
    RecentBatches &recentBatches() const { return *m_recent; }
    LogDrop &logDrop() const { return *m_drop; }
    HiddenLists &hiddenLists() const { return *m_lists; }
    ScreenshotCanvas &canvas() const { return *m_canvas; }
    FramesWindow &framesWindow() const { return *m_frames; }
    // The Trends window, made when first opened; null before.
    TrendsWindow *trendsWindow() const { return m_trends; }
    // Opens the Trends window (making it the first time) and brings it to the front.
    void showTrends();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    void wire();
    void startUp(const config::Locations &where);
    // Before the records are replaced, by a batch or a connection: the parameter view reset, the
    // value boxes emptied, the chart's zoom forgotten.
    void resetView();
    // Logs are read, or frames received, one at a time: the commands that would start the
    // other wait.
    void updateIntakeCommands();
    void setBatchRunning(bool running);
    void recordsAppended();
    // Records whose log changed on disk: the view and the chart read them again.
    void recordsLost();
    void exitProgram();
    // A mapped log that changed on disk: said on the status line.
    void checkLogsOnDisk();
    void showCodecNotice(const QString &message);

    Session *m_session = nullptr;
    config::Settings m_settings;
    QList<config::ConfProblem> m_settingsProblems;
    std::unique_ptr<config::UserSettings> m_userSettings;
    std::unique_ptr<LogFileDialog> m_dialog;
    std::unique_ptr<ProcessLauncher> m_launcher;
    QWidget *m_client = nullptr;
    MainMenu m_menu;

    RecordView *m_view = nullptr;
    Navigator *m_navigator = nullptr;
    ParameterChart *m_chart = nullptr;
    StatusLine *m_status = nullptr;
    OpenCommand *m_open = nullptr;
    LiveCommand *m_live = nullptr;
    ForwardCommand *m_forward = nullptr;
    ExportCommands *m_exports = nullptr;
    AboutCommand *m_about = nullptr;
    KeyboardMap *m_keys = nullptr;
    GoToBeaconCommand *m_goTo = nullptr;
    RecentBatches *m_recent = nullptr;
    LogDrop *m_drop = nullptr;
    HiddenLists *m_lists = nullptr;
    ScreenshotCanvas *m_canvas = nullptr;
    FramesWindow *m_frames = nullptr;
    TrendsWindow *m_trends = nullptr;
    QTimer *m_logWatch = nullptr;
    // The batch being read has shown its first records.
    bool m_batchShown = false;
};

} // namespace torven::ui
