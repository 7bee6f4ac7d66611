// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ConnectDialog.h"
#include "SerialConnectDialog.h"

#include "live/LiveFeed.h"
#include "live/Recording.h"

#include <functional>
#include <memory>

#include <QDateTime>
#include <QObject>

class QWidget;

namespace torven {
class LiveReception;
class Session;
namespace config {
class UserSettings;
}
} // namespace torven

namespace torven::ui {

class OpenCommand;
class StatusLine;

// "Connect to KISS Server…", "Connect to Serial TNC…" and "Disconnect": live reception into the
// window's session.
//
// Connecting empties the view and the record count as opening logs does, and makes the recording
// the log the exports are named after. Frames are taken in as they arrive; the window follows
// them at most ten times a second. The connection is made again after each failure, with a
// growing pause, and a serial TNC that went away is looked for each second, until Disconnect.
// Opening logs waits until then.
class LiveCommand : public QObject
{
    Q_OBJECT

public:
    LiveCommand(QWidget *window, Session &session, config::UserSettings &settings,
                const OpenCommand &open, StatusLine &status, QObject *parent = nullptr);
    ~LiveCommand() override;

    void setPrompt(std::unique_ptr<ConnectPrompt> prompt) { m_prompt = std::move(prompt); }
    // Every frame received goes here too, with its arrival (for forwarding).
    void setFrameTap(LiveFeed::Tap tap);
    // Text added to the status line's live text when not empty ("forwarded 1,204, waiting 3").
    void setStatusAddition(std::function<QString()> addition) { m_addition = std::move(addition); }
    void setSerialPrompt(std::unique_ptr<SerialPrompt> prompt)
    {
        m_serialPrompt = std::move(prompt);
    }

    bool isRunning() const { return m_running; }
    const LiveReception &reception() const;

    void connectToServer();
    void connectToSerial();
    void disconnectFromServer();

    // What the dialog proposes: the server connected to last, and a new recording named after
    // the time (UTC) in the folder of the last batch.
    ConnectRequest proposal(const QDateTime &nowUtc) const;
    SerialRequest serialProposal(const QDateTime &nowUtc) const;
    static QString recordingName(const QDateTime &utc);
    // The status line after Disconnect: how reception ended, then where the frames are.
    static QString disconnectedText(const QString &state, const QString &recordingPath);

signals:
    void started();
    void runningChanged(bool running);
    // Disconnected: the recording is a log that can be read again, as a batch of its own.
    void recordingClosed(const QStringList &batch);

private:
    QString proposedRecording(const QDateTime &nowUtc) const;
    // Opens the recording, has the session start over and starts the reception.
    void begin(const QString &recordingPath, const std::function<void()> &start);
    // A change of state is shown at once; new counts wait while another command's message has
    // its time.
    void showState();
    void showRecordingNameChange(Recording::NameChange change);
    void showCounts();
    QString liveText() const;

    QWidget *m_window;
    Session &m_session;
    LiveReception &m_reception;
    config::UserSettings &m_settings;
    const OpenCommand &m_open;
    StatusLine &m_status;
    std::unique_ptr<ConnectPrompt> m_prompt;
    std::unique_ptr<SerialPrompt> m_serialPrompt;
    std::function<QString()> m_addition;
    bool m_running = false;
};

} // namespace torven::ui
