// SPDX-License-Identifier: GPL-3.0-or-later

#include "LiveCommand.h"

#include "OpenCommand.h"
#include "StatusLine.h"

#include "config/UserSettings.h"
#include "live/LiveReception.h"
#include "live/LiveStatus.h"
#include "session/Session.h"

#include <QDir>
#include <QFileInfo>

namespace torven::ui {

// Both prompts start as the Qt dialogs; setPrompt and setSerialPrompt can swap them out later. The
// reception is a reference taken from the session, so it must live as long as the session does.
LiveCommand::LiveCommand(QWidget *window, Session &session, config::UserSettings &settings,
                         const OpenCommand &open, StatusLine &status, QObject *parent)
    : QObject(parent), m_window(window), m_session(session), m_reception(session.reception()),
      m_settings(settings), m_open(open), m_status(status),
      m_prompt(std::make_unique<QtConnectPrompt>()),
      m_serialPrompt(std::make_unique<QtSerialPrompt>())
{
    // A change of state and a failed recording both redraw the live text at once, through
    // showState.
    connect(&m_reception, &LiveReception::stateChanged, this, &LiveCommand::showState);
    connect(&m_reception, &LiveReception::recordingFailed, this, &LiveCommand::showState);
    connect(&m_reception, &LiveReception::recordingNameChanged, this,
            &LiveCommand::showRecordingNameChange);
    // Countdown ticks only refresh the counts, which wait behind any message another command is
    // showing.
    connect(&m_reception, &LiveReception::countdown, this, &LiveCommand::showCounts);
    // New frames, or bytes skipped outside frames (which complete none): the counts change.
    connect(&session, &Session::recordsAppended, this, &LiveCommand::showCounts);
}

LiveCommand::~LiveCommand() = default;

const LiveReception &LiveCommand::reception() const
{
    return m_reception;
}

void LiveCommand::setFrameTap(LiveFeed::Tap tap)
{
    m_reception.feed().setTap(std::move(tap));
}

QString LiveCommand::liveText() const
{
    QString text = liveStatusText(m_reception);
    // The addition is optional and may return empty text; then nothing is appended. Otherwise a
    // state text gets " — forwarded 1,204, waiting 3" after it.
    if (m_addition) {
        if (const QString more = m_addition(); !more.isEmpty())
            text += QStringLiteral(" — ") + more;
    }
    return text;
}

QString LiveCommand::recordingName(const QDateTime &utc)
{
    // The time is converted to UTC first, so a local QDateTime gives the same name. The
    // yyyyMMdd-hhmmss form sorts by time, and ".kss" is appended.
    return utc.toUTC().toString(QStringLiteral("yyyyMMdd-hhmmss")) + QStringLiteral(".kss");
}

QString LiveCommand::proposedRecording(const QDateTime &nowUtc) const
{
    // The folder comes from the last path of the current batch, else the remembered folder, else
    // the home folder.
    QString folder;
    if (!m_open.selection().isEmpty())
        folder = QFileInfo(m_open.selection().paths().last()).absolutePath();
    else if (!m_settings.lastFolder().isEmpty())
        folder = m_settings.lastFolder();
    else
        folder = QDir::homePath();
    return QDir(folder).filePath(recordingName(nowUtc));
}

ConnectRequest LiveCommand::proposal(const QDateTime &nowUtc) const
{
    return {m_settings.liveHost(), m_settings.livePort(), proposedRecording(nowUtc)};
}

SerialRequest LiveCommand::serialProposal(const QDateTime &nowUtc) const
{
    return {m_settings.serialDevice(), m_settings.serialBaud(), proposedRecording(nowUtc)};
}

void LiveCommand::connectToServer()
{
    // No second connection while one runs, and none while a batch of logs is being read.
    if (m_running || m_open.isRunning())
        return;
    const std::optional<ConnectRequest> answer =
        m_prompt->ask(m_window, proposal(QDateTime::currentDateTimeUtc()));
    // When the prompt is cancelled, nothing is stored or started.
    if (!answer)
        return;
    // The server is remembered before the recording is tried, so it is kept even if the recording
    // then fails to open.
    m_settings.setLiveServer(answer->host, answer->port);
    const Endpoint server{answer->host, answer->port};
    // The endpoint is captured by value. The reception starts only if begin gets the recording
    // open.
    begin(answer->recordingPath, [this, server] { m_reception.start(server, true); });
}

void LiveCommand::connectToSerial()
{
    if (m_running || m_open.isRunning())
        return;
    const std::optional<SerialRequest> answer =
        m_serialPrompt->ask(m_window, serialProposal(QDateTime::currentDateTimeUtc()));
    if (!answer)
        return;
    m_settings.setSerialDevice(answer->device, answer->baud);
    const SerialDevice device{answer->device, answer->baud};
    begin(answer->recordingPath, [this, device] { m_reception.startSerial(device, true); });
}

void LiveCommand::begin(const QString &recordingPath, const std::function<void()> &start)
{
    QString reason;
    // If the recording cannot be opened, the reason goes to the status line and nothing else
    // changes: the session, the running flag and the reception stay as they were.
    if (!m_reception.record(recordingPath, &reason)) {
        const QString path = QDir::toNativeSeparators(recordingPath);
        m_status.show(QStringLiteral("%1 could not be opened for recording: %2").arg(path, reason),
                      path);
        return;
    }
    // The reception is started last, after the session has begun live and the listeners have heard
    // runningChanged and started.
    m_session.beginLive(recordingPath);
    m_running = true;
    emit runningChanged(true);
    emit started();
    start();
}

void LiveCommand::disconnectFromServer()
{
    // Calling this again is harmless; closeEvent and exitProgram call it whether or not reception
    // runs.
    if (!m_running)
        return;
    // The flag is cleared before endLive, so any counts signalled while the last frames are shown
    // do nothing in showCounts.
    m_running = false;
    m_session.endLive(); // the last frames, shown at once
    const QString recording = m_reception.recording().path();
    const QString shown = QDir::toNativeSeparators(recording);
    // The last word, which stays: nothing stands behind it any more.
    m_status.clearStandingText();
    m_status.show(disconnectedText(liveStatusText(m_reception), shown), shown);
    emit runningChanged(false);
    // recordingClosed is emitted only when the recording exists as a file; the batch holds just
    // that one path.
    if (QFileInfo(recording).isFile())
        emit recordingClosed({recording});
}

QString LiveCommand::disconnectedText(const QString &state, const QString &recordingPath)
{
    // The file name last, where the status line always shows the end.
    return state + QStringLiteral(" — recorded in ") + recordingPath;
}

void LiveCommand::showState()
{
    // While running, every state is shown. After Disconnect, only the Stopped state still reaches
    // the status line.
    if (m_running || m_reception.state() == LiveReception::State::Stopped)
        m_status.showStandingText(liveText());
}

void LiveCommand::showRecordingNameChange(Recording::NameChange change)
{
    // Shown as another command's message, so the counts wait their turn behind it.
    const QString path = QDir::toNativeSeparators(m_reception.recording().path());
    m_status.show(recordingNameChangeText(path, change), path);
}

void LiveCommand::showCounts()
{
    // Counts after Disconnect are ignored, so the disconnected message stays.
    if (m_running)
        m_status.setStandingText(liveText());
}

} // namespace torven::ui
