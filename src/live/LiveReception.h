// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Endpoint.h"
#include "LiveFeed.h"
#include "Recording.h"
#include "SerialDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

class QIODevice;
class QSerialPort;
class QTcpSocket;
class QTimer;

namespace torven {

struct LogSession;

// Receives frames from a KISS TCP server or a serial TNC into a session, recording each to a file
// as it arrives.
//
// A serial TNC, once opened, is never given up: when it goes away (unplugged, its pseudo-terminal
// closed, its name gone) it is looked for each second and taken up again when it is back. With
// retry on, one that cannot be opened at the start is looked for each second, too.
//
// With retry on, a failed attempt or a lost connection is followed by another attempt after 1, 2,
// 4, 8, 16, then 30 seconds, and again every 30 seconds, until stop(); a connection that was made
// starts the count again at 1. Without retry a failure or the server closing the connection stops
// the reception.
class LiveReception : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Stopped,    // not started, stopped, or ended without retry
        Connecting, // an attempt under way
        Connected,
        Waiting, // for the next attempt
    };
    // What ended the last attempt or connection.
    enum class Problem
    {
        None,
        ConnectFailed,  // reason() says why
        ConnectionLost, // the server closed the connection or it broke; the serial TNC went away
    };

    static constexpr int kMaxRetrySeconds = 30;
    static constexpr int kConnectTimeoutMs = 15000;
    // How often the recording is synced and its name looked at: a power cut costs at most this.
    static constexpr int kRecordingCheckMs = 1000;
    // How often a serial TNC that is away is looked for, and one in use checked for its name.
    static constexpr int kSerialPollMs = 1000;
    // The wait before the next attempt after this many failures in a row (1 or more).
    static int retryDelaySeconds(int failuresInARow);

    // Frames go into the session, as a log's do.
    explicit LiveReception(LogSession &session, QObject *parent = nullptr);
    // Frames go to the intake.
    explicit LiveReception(LiveFeed::Intake intake, QObject *parent = nullptr);
    ~LiveReception() override;

    // Before start(): every frame goes to this file from now on. False, with the reason, when it
    // cannot be opened; nothing is recorded then.
    bool record(const QString &path, QString *reason);
    // Milliseconds since 1970 UTC; the system clock unless a test sets another.
    void setClock(std::function<std::uint64_t()> clock) { m_clock = std::move(clock); }

    void start(const Endpoint &server, bool retry);
    void startSerial(const SerialDevice &device, bool retry);
    // Ends the connection (a frame it cut short is dropped) and closes the recording.
    void stop();

    State state() const { return m_state; }
    Problem problem() const { return m_problem; }
    QString reason() const { return m_reason; }
    const Endpoint &server() const { return m_server; }
    // The serial TNC received from; nothing when it is a server.
    const std::optional<SerialDevice> &serialDevice() const { return m_serial; }
    // While waiting: the seconds between the failure and the next attempt.
    int retryInSeconds() const { return m_retrySeconds; }
    // While waiting: the seconds left until the next attempt (at least 1), counting down.
    int secondsToNextAttempt() const;
    const LiveFeed &feed() const { return m_feed; }
    LiveFeed &feed() { return m_feed; }
    const Recording &recording() const { return m_recording; }

signals:
    void stateChanged(torven::LiveReception::State state);
    // Received bytes completed one or more frames; the session holds them.
    void framesArrived();
    // Received bytes were skipped as outside frames (a frame over 64 KiB among them, say).
    void bytesSkipped();
    // Every second while waiting for the next attempt: the time left changed.
    void countdown();
    // The recording stopped: the file keeps what came before, reception goes on in memory.
    void recordingFailed(const QString &reason);
    // The recording's name led to another file or none; the name records from now on.
    void recordingNameChanged(torven::Recording::NameChange change);

private:
    void attempt();
    void openSerial();
    void onSerialError();
    // The serial TNC in use: its name must still lead to a device.
    void checkSerialDevice();
    void failSerial(Problem problem, const QString &reason);
    void onConnected();
    void onReadyRead();
    void onSocketError();
    void onDisconnected();
    void onConnectTimeout();
    void fail(Problem problem, const QString &reason);
    // Takes in what the connection still holds, then drops it and any frame it cut short.
    void endConnection();
    void dropSocket();
    void setState(State state);
    // Syncs the recording and follows its name to a new file when it was removed or replaced.
    void keepRecording();
    void closeRecording();

    LiveFeed m_feed;
    Recording m_recording;
    std::function<std::uint64_t()> m_clock;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    QTcpSocket *m_socket = nullptr;
    QSerialPort *m_port = nullptr;
    QIODevice *m_device = nullptr; // the socket or the port, whichever is in use
    QTimer *m_retryTimer = nullptr;
    QTimer *m_connectTimer = nullptr;
    QTimer *m_recordingTimer = nullptr;
    QTimer *m_countdownTimer = nullptr;
    QTimer *m_serialCheck = nullptr;
    Endpoint m_server;
    std::optional<SerialDevice> m_serial;
    bool m_serialAway = false; // looked for each second; told once
    bool m_retry = false;
    State m_state = State::Stopped;
    Problem m_problem = Problem::None;
    QString m_reason;
    int m_failures = 0;
    int m_retrySeconds = 0;
};

} // namespace torven
