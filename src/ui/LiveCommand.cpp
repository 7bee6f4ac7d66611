// SPDX-License-Identifier: GPL-3.0-or-later

#include "LiveCommand.h"

#include "OpenCommand.h"
#include "StatusLine.h"

#include "config/UserSettings.h"
#include "intake/LogSession.h"
#include "live/LiveReception.h"
#include "live/LiveStatus.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace torven::ui {

LiveCommand::LiveCommand(QWidget *window, LogSession &session, config::UserSettings &settings,
                         const OpenCommand &open, StatusLine &status, QObject *parent)
    : QObject(parent), m_window(window), m_session(session), m_settings(settings), m_open(open),
      m_status(status), m_prompt(std::make_unique<QtConnectPrompt>()),
      m_serialPrompt(std::make_unique<QtSerialPrompt>()),
      m_reception(std::make_unique<LiveReception>(session))
{
    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(kRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &LiveCommand::refresh);
    connect(m_reception.get(), &LiveReception::framesArrived, this, &LiveCommand::framesArrived);
    connect(m_reception.get(), &LiveReception::stateChanged, this, &LiveCommand::showState);
    connect(m_reception.get(), &LiveReception::recordingFailed, this, &LiveCommand::showState);
    connect(m_reception.get(), &LiveReception::recordingNameChanged, this,
            &LiveCommand::showRecordingNameChange);
    // A flood of bytes outside frames completes no frame, and the line still tells of it.
    connect(m_reception.get(), &LiveReception::bytesSkipped, this, &LiveCommand::framesArrived);
    connect(m_reception.get(), &LiveReception::countdown, this, &LiveCommand::showCounts);
}

LiveCommand::~LiveCommand() = default;

void LiveCommand::setFrameTap(LiveFeed::Tap tap)
{
    m_reception->feed().setTap(std::move(tap));
}

QString LiveCommand::liveText() const
{
    QString text = liveStatusText(*m_reception);
    if (m_addition) {
        if (const QString more = m_addition(); !more.isEmpty())
            text += QStringLiteral(" — ") + more;
    }
    return text;
}

QString LiveCommand::recordingName(const QDateTime &utc)
{
    return utc.toUTC().toString(QStringLiteral("yyyyMMdd-hhmmss")) + QStringLiteral(".kss");
}

QString LiveCommand::proposedRecording(const QDateTime &nowUtc) const
{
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
    if (m_running || m_open.isRunning())
        return;
    const std::optional<ConnectRequest> answer =
        m_prompt->ask(m_window, proposal(QDateTime::currentDateTimeUtc()));
    if (!answer)
        return;
    m_settings.setLiveServer(answer->host, answer->port);
    const Endpoint server{answer->host, answer->port};
    begin(answer->recordingPath, [this, server] { m_reception->start(server, true); });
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
    begin(answer->recordingPath, [this, device] { m_reception->startSerial(device, true); });
}

void LiveCommand::begin(const QString &recordingPath, const std::function<void()> &start)
{
    QString reason;
    if (!m_reception->record(recordingPath, &reason)) {
        const QString path = QDir::toNativeSeparators(recordingPath);
        show(QStringLiteral("%1 could not be opened for recording: %2").arg(path, reason), path);
        return;
    }
    emit resetView();
    m_session.records.reset();
    m_session.currentLogPath = recordingPath;
    m_running = true;
    emit runningChanged(true);
    emit started();
    start();
}

void LiveCommand::disconnectFromServer()
{
    if (!m_running)
        return;
    m_reception->stop();
    m_refresh->stop();
    m_running = false;
    emit recordsArrived(); // the last frames, shown at once
    const QString recording = m_reception->recording().path();
    const QString shown = QDir::toNativeSeparators(recording);
    show(disconnectedText(liveStatusText(*m_reception), shown), shown);
    emit runningChanged(false);
    if (QFileInfo(recording).isFile())
        emit recordingClosed({recording});
}

QString LiveCommand::disconnectedText(const QString &state, const QString &recordingPath)
{
    // The file name last, where the status line always shows the end.
    return state + QStringLiteral(" — recorded in ") + recordingPath;
}

void LiveCommand::framesArrived()
{
    if (!m_refresh->isActive())
        m_refresh->start();
}

void LiveCommand::refresh()
{
    emit recordsArrived();
    showCounts();
}

void LiveCommand::showState()
{
    if (m_running || m_reception->state() == LiveReception::State::Stopped)
        show(liveText());
}

void LiveCommand::showRecordingNameChange(Recording::NameChange change)
{
    // Shown as another command's message, so the counts wait their turn behind it.
    const QString path = QDir::toNativeSeparators(m_reception->recording().path());
    m_status.show(recordingNameChangeText(path, change), path);
}

void LiveCommand::showCounts()
{
    if (m_status.text() != m_shown) {
        // Each message of another command gets its whole time, also one that replaces another.
        if (!m_otherMessage.isValid() || m_status.text() != m_other) {
            m_other = m_status.text();
            m_otherMessage.start();
        }
        if (!m_otherMessage.hasExpired(kOtherMessageMs))
            return;
    }
    show(liveText());
}

void LiveCommand::show(const QString &text, const QString &path)
{
    m_status.show(text, path);
    m_shown = m_status.text();
    m_otherMessage.invalidate();
}

} // namespace torven::ui
