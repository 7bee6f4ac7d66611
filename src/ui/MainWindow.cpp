// SPDX-License-Identifier: GPL-3.0-or-later

#include "MainWindow.h"

#include "AboutCommand.h"
#include "ExportCommands.h"
#include "ForwardCommand.h"
#include "FramesWindow.h"
#include "GoToBeaconCommand.h"
#include "HiddenLists.h"
#include "InfoWindow.h"
#include "KeyboardMap.h"
#include "LiveCommand.h"
#include "LogDrop.h"
#include "LogFileDialog.h"
#include "Navigator.h"
#include "OpenCommand.h"
#include "ParameterChart.h"
#include "RecentBatches.h"
#include "RecordView.h"
#include "ScreenshotCanvas.h"
#include "StatusLine.h"
#include "TrendsWindow.h"
#include "UiLook.h"

#include "decode/CodecNotice.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace torven::ui {

QString MainWindow::caption()
{
    return QStringLiteral("TORVEN-1 Telemetry Beacon Decoder (QX9ZZ)   ");
}

MainWindow::MainWindow(const config::Locations &where, std::unique_ptr<LogFileDialog> dialog,
                       std::unique_ptr<ProcessLauncher> launcher)
    : m_userSettings(std::make_unique<config::UserSettings>(where.userSettingsFile)),
      m_dialog(dialog ? std::move(dialog) : std::make_unique<QtLogFileDialog>()),
      m_launcher(launcher ? std::move(launcher) : std::make_unique<DetachedProcessLauncher>())
{
    setObjectName(QStringLiteral("Form1"));
    m_session = new Session(this);
    buildWindow();
    wire();
    setCodecNoticeHandler([this](const QString &message) { showCodecNotice(message); });
    startUp(where);
}

MainWindow::~MainWindow()
{
    setCodecNoticeHandler({});
}

void MainWindow::buildWindow()
{
    setWindowTitle(caption());
    setWindowIcon(QIcon(QStringLiteral(":/torven/icon.png")));
    // Fixed single border: minimise and close, no maximise, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(windowFont());
    setBackground(this, colors::kWindow);

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    m_client->setFixedSize(kClientSize);
    setBackground(m_client, colors::kWindow);
    setCentralWidget(m_client);
    m_menu = MainMenu::build(menuBar());

    const RecordStore &records = m_session->records();
    m_view = new RecordView(m_client, records, this);
    m_navigator = new Navigator(m_client, records, *m_view, this);
    m_chart = new ParameterChart(m_client, records, *m_view, *m_navigator, this);
    m_status = new StatusLine(m_client, this);
    // Before the commands that read many frames or records (connected first, so it runs first).
    for (QAction *action :
         {m_menu.writeCsv, m_menu.writeTlm, m_menu.screenshot, m_menu.frames, m_menu.trends})
        connect(action, &QAction::triggered, this, &MainWindow::checkLogsOnDisk);
    m_lists = new HiddenLists(m_client, m_session->frames(), this);
    m_canvas = new ScreenshotCanvas(m_client);
    m_open = new OpenCommand(this, *m_session, *m_dialog, this);
    m_live = new LiveCommand(this, *m_session, *m_userSettings, *m_open, *m_status, this);
    m_forward = new ForwardCommand(this, *m_status, this);
    m_exports = new ExportCommands({this, m_client, m_session->data(), *m_view, *m_open, *m_status,
                                    *m_canvas, m_chart->barsBox(), m_settings, *m_launcher},
                                   m_menu.writeCsv, m_menu.writeTlm, this);
    m_about = new AboutCommand(this, this);
    m_goTo = new GoToBeaconCommand(this, records, *m_navigator, *m_status, this);
    m_recent = new RecentBatches(m_menu.recent, *m_userSettings, *m_open, *m_status, this);
    // Last: the tab order takes in every control above.
    m_keys = new KeyboardMap(this, *m_navigator, *m_view, this);
    m_drop = new LogDrop(this, *m_open, this);
    // A window of its own over the hidden list's model: hidden until asked for.
    m_frames = new FramesWindow(*m_lists->frameModel(), m_session->frames(), this);

    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void MainWindow::wire()
{
    // Mapped logs are looked at again now and then and before everything that reads many frames
    // or records, so a log changed on disk is noticed and said before its frames are missed.
    m_logWatch = new QTimer(this);
    m_logWatch->setInterval(1000);
    connect(m_logWatch, &QTimer::timeout, this, &MainWindow::checkLogsOnDisk);
    m_logWatch->start();
    connect(m_session, &Session::logRead, this, &MainWindow::checkLogsOnDisk);
    // Stepping reads the record's bytes: the logs are looked at first. The records lost are
    // shown as none, the chart drawn without them.
    m_view->setBeforeReading([this] { checkLogsOnDisk(); });
    connect(m_session, &Session::recordsLost, this, &MainWindow::recordsLost);
    connect(m_view, &RecordView::lostRecordShown, this, [this](int slot) {
        m_status->show(
            QStringLiteral("beacon %1 can no longer be shown: its log changed on disk").arg(slot));
    });
    connect(m_menu.open, &QAction::triggered, m_open, &OpenCommand::run);
    connect(m_menu.exit, &QAction::triggered, this, &MainWindow::exitProgram);
    connect(m_menu.info, &QAction::triggered, m_about, &AboutCommand::showInfo);
    connect(m_menu.goTo, &QAction::triggered, m_goTo, &GoToBeaconCommand::run);
    connect(m_menu.stopReading, &QAction::triggered, m_open, &OpenCommand::stopReading);
    connect(m_menu.frames, &QAction::triggered, m_frames, &FramesWindow::present);
    connect(m_menu.readStandardFraming, &QAction::triggered, m_open,
            &OpenCommand::readAgainWithStandardFraming);
    connect(m_open, &OpenCommand::standardFramingAvailable, m_menu.readStandardFraming,
            &QAction::setEnabled);
    // A connection replaces the batch's view: there is nothing left to read again.
    connect(m_live, &LiveCommand::started, m_menu.readStandardFraming,
            [action = m_menu.readStandardFraming] { action->setEnabled(false); });
    m_chart->setBarsAction(m_menu.barsChart);
    connect(m_menu.screenshot, &QAction::triggered, m_exports, &ExportCommands::takeScreenshot);
    connect(m_menu.trends, &QAction::triggered, this, &MainWindow::showTrends);

    // Before a batch or a connection: the frames and records are gone, the views start over.
    connect(m_session, &Session::recordsReplaced, this, &MainWindow::resetView);
    connect(m_open, &OpenCommand::selectionChanged, m_lists, &HiddenLists::showLogs);
    connect(m_open, &OpenCommand::selectionChanged, m_recent, &RecentBatches::remember);
    connect(m_open, &OpenCommand::statusMessage, m_status, &StatusLine::show);
    connect(m_open, &OpenCommand::runningChanged, this, &MainWindow::setBatchRunning);
    // The end of each log, in this order: the new frames, parameter 3 charted, the navigator.
    connect(m_session, &Session::logRead, m_lists, &HiddenLists::takeNewFrames);
    connect(m_session, &Session::logRead, m_chart, &ParameterChart::selectDefaultParameter);
    connect(m_session, &Session::logRead, m_navigator, &Navigator::navigatorChanged);

    connect(m_menu.connectServer, &QAction::triggered, m_live, &LiveCommand::connectToServer);
    connect(m_menu.connectSerial, &QAction::triggered, m_live, &LiveCommand::connectToSerial);
    connect(m_menu.disconnectServer, &QAction::triggered, m_live,
            &LiveCommand::disconnectFromServer);
    connect(m_menu.station, &QAction::triggered, m_forward, &ForwardCommand::editStation);
    connect(m_menu.forwarding, &QAction::triggered, m_forward, &ForwardCommand::showForwarding);
    m_live->setFrameTap([this](std::span<const std::uint8_t> frame, std::uint64_t arrivalMs) {
        m_forward->takeFrame(frame, arrivalMs);
    });
    m_live->setStatusAddition([this] { return m_forward->statusText(); });
    connect(m_live, &LiveCommand::runningChanged, this, &MainWindow::updateIntakeCommands);
    // As after a log: parameter 3 charted, the navigator over the (no) records.
    connect(m_live, &LiveCommand::started, m_chart, &ParameterChart::selectDefaultParameter);
    connect(m_live, &LiveCommand::started, m_navigator, &Navigator::navigatorChanged);
    connect(m_session, &Session::recordsAppended, this, &MainWindow::recordsAppended);
    connect(m_live, &LiveCommand::recordingClosed, m_recent, &RecentBatches::remember);
}

void MainWindow::recordsLost()
{
    if (const int shown = m_view->shownSlot(); shown > 0)
        m_view->showRecord(shown);
    m_chart->recordsAppended();
}

void MainWindow::checkLogsOnDisk()
{
    for (const RawFrameList::LostFrames &lost : m_session->checkLogsOnDisk()) {
        const QString name = QFileInfo(lost.path).fileName();
        m_status->show(QStringLiteral("%1 changed on disk while open: %2 frames can no longer be "
                                      "shown")
                           .arg(name)
                           .arg(lost.frames),
                       name);
    }
}

void MainWindow::startUp(const config::Locations &where)
{
    m_view->resetParameterView();
    const config::SettingsResult read = config::readSettings(where);
    m_settings = read.settings;
    m_settingsProblems = read.problems;
    m_exports->screenshotButton()->setVisible(m_settings.screenshotButtonVisible);
    m_menu.screenshot->setVisible(m_settings.screenshotButtonVisible);
    m_canvas->prepare();
    m_forward->start(where.stationFile, where.outboxFile);
}

void MainWindow::showTrends()
{
    if (!m_trends) {
        m_trends = new TrendsWindow(m_session->records(), *m_userSettings, QString(), this);
        m_trends->setBatchLogs(m_open->selection().paths());
        // The records the window shows: rebuilt after each log and each new start, extended as
        // live beacons arrive.
        connect(m_session, &Session::recordsReplaced, m_trends, &TrendsWindow::recordsChanged);
        connect(m_session, &Session::logRead, m_trends, &TrendsWindow::recordsChanged);
        connect(m_session, &Session::recordsLost, m_trends, &TrendsWindow::recordsChanged);
        connect(m_open, &OpenCommand::selectionChanged, m_trends, &TrendsWindow::setBatchLogs);
        connect(m_live, &LiveCommand::started, m_trends, &TrendsWindow::recordsChanged);
        // While a batch is read it is rebuilt after each log, as before.
        connect(m_session, &Session::recordsAppended, m_trends, [this] {
            if (!m_open->isRunning())
                m_trends->recordsAppended();
        });
        // One selected beacon for both windows.
        connect(m_trends, &TrendsWindow::beaconChosen, m_navigator, &Navigator::moveTo);
        connect(m_navigator, &Navigator::recordShown, m_trends, &TrendsWindow::showSlot);
        m_trends->showSlot(m_navigator->position());
    }
    m_trends->show();
    m_trends->raise();
    m_trends->activateWindow();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    m_canvas->cover(m_client->size());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_trends && m_trends->isVisible())
        m_trends->saveState();
    m_open->requestStop();
    m_live->disconnectFromServer();
    QMainWindow::closeEvent(event);
}

void MainWindow::resetView()
{
    m_batchShown = false;
    m_lists->startOver();
    m_view->resetParameterView();
    m_view->clearValueBoxes();
    m_chart->recordsReplaced();
}

void MainWindow::updateIntakeCommands()
{
    const bool batch = m_open->isRunning();
    const bool live = m_live->isRunning();
    m_menu.open->setEnabled(!batch && !live);
    m_menu.connectServer->setEnabled(!batch && !live);
    m_menu.connectSerial->setEnabled(!batch && !live);
    m_menu.disconnectServer->setEnabled(live);
    m_menu.stopReading->setEnabled(batch);
    // Logs dropped or chosen again wait as the Open command does.
    m_recent->setHeldBack(batch || live);
    m_drop->setHeldBack(batch || live);
}

void MainWindow::setBatchRunning(bool running)
{
    updateIntakeCommands();
    // A dialog open in the middle of a batch would hold the batch until it closes.
    m_menu.goTo->setEnabled(!running);
    m_exports->setHeldBack(running);
    m_menu.screenshot->setEnabled(!running);
}

void MainWindow::recordsAppended()
{
    m_lists->takeNewFrames();
    if (m_open->isRunning()) {
        // A log being read: its first beacon and parameter 3 charted at once, then the counter
        // and the chart grow; the navigator stays where it is (the first record, until the user
        // moves), as it is when the log has been read.
        if (!m_batchShown) {
            m_batchShown = true;
            m_chart->selectDefaultParameter();
        } else {
            m_chart->recordsAppended();
        }
        m_navigator->navigatorChanged();
        return;
    }
    // The chart over every record so far, the navigator following the newest.
    m_chart->recordsAppended();
    m_navigator->followNewRecords();
}

void MainWindow::exitProgram()
{
    m_open->requestStop();
    m_live->disconnectFromServer();
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

void MainWindow::showCodecNotice(const QString &message)
{
    QMessageBox box(QMessageBox::NoIcon, programTitle(), message, QMessageBox::Ok, this);
    box.exec();
}

} // namespace torven::ui
