// SPDX-License-Identifier: GPL-3.0-or-later

#include "LiveReception.h"

#include <algorithm>

#include <QDateTime>
#include <QFileInfo>
#include <QSerialPort>
#include <QSignalBlocker>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace torven {

namespace {
// Each read takes at most 64 KiB. m_buffer has LiveFeed::kReadPadding bytes beyond this, which
// feed() requires after `end`.
constexpr qint64 kReadChunk = qint64{64} * 1024;

// A server that vanishes without a word (its machine off, a cable pulled) is noticed within about
// a minute, however long the quiet between passes: the system probes an idle connection.
void keepAlive(QTcpSocket &socket)
{
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0)
        return;
    // The connection is probed after 30 s idle, then every 10 s, and dropped after 3 unanswered
    // probes: 30 + 3 × 10 = 60 s.
    const int idle = 30, interval = 10, probes = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#endif
}
} // namespace

int LiveReception::retryDelaySeconds(int failuresInARow)
{
    // Each failure doubles the delay. 1 failure gives 1 s, 2 give 2 s, 3 give 4 s, and 6 or more
    // give 1 << 5 = 32 s, each capped at kMaxRetrySeconds. Zero or negative counts clamp to 1 s.
    const int doublings = std::clamp(failuresInARow - 1, 0, 5);
    return std::min(1 << doublings, kMaxRetrySeconds);
}

LiveReception::LiveReception(LogSession &session, QObject *parent)
    : LiveReception(LiveFeed::intoSession(session), parent)
{}

LiveReception::LiveReception(LiveFeed::Intake intake, QObject *parent)
    : QObject(parent), m_feed(std::move(intake)),
      m_clock([] { return static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch()); }),
      m_buffer(std::make_unique_for_overwrite<std::uint8_t[]>(kReadChunk + LiveFeed::kReadPadding))
{
    // Every timer is parented to this object. The retry and connect timers fire once. The
    // recording, countdown and serial-check timers repeat until stopped.
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &LiveReception::attempt);
    m_connectTimer = new QTimer(this);
    m_connectTimer->setSingleShot(true);
    m_connectTimer->setInterval(kConnectTimeoutMs);
    connect(m_connectTimer, &QTimer::timeout, this, &LiveReception::onConnectTimeout);
    m_recordingTimer = new QTimer(this);
    m_recordingTimer->setInterval(kRecordingCheckMs);
    connect(m_recordingTimer, &QTimer::timeout, this, &LiveReception::keepRecording);
    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setInterval(1000);
    connect(m_countdownTimer, &QTimer::timeout, this, &LiveReception::countdown);
    m_serialCheck = new QTimer(this);
    m_serialCheck->setInterval(kSerialPollMs);
    connect(m_serialCheck, &QTimer::timeout, this, &LiveReception::checkSerialDevice);
}

int LiveReception::secondsToNextAttempt() const
{
    if (!m_retryTimer->isActive())
        return 0;
    // Rounded to the nearest second: each tick of the countdown shows one second less.
    return std::max(1, (m_retryTimer->remainingTime() + 500) / 1000);
}

LiveReception::~LiveReception()
{
    dropSocket();
}

bool LiveReception::record(const QString &path, QString *reason)
{
    // The feed is detached on failure so that no frames are appended to a recording that did not
    // open.
    if (!m_recording.open(path, reason)) {
        m_feed.setRecording(nullptr);
        return false;
    }
    m_feed.setRecording(&m_recording);
    m_recordingTimer->start();
    return true;
}

void LiveReception::start(const Endpoint &server, bool retry)
{
    // endConnection() first takes in what the previous connection still held. Resetting m_serial
    // then makes attempt() open a TCP socket.
    endConnection();
    m_server = server;
    m_serial.reset();
    m_retry = retry;
    m_failures = 0;
    m_problem = Problem::None;
    m_reason.clear();
    attempt();
}

void LiveReception::startSerial(const SerialDevice &device, bool retry)
{
    endConnection();
    m_serial = device;
    // The serial port starts as not away, so openSerial() reports Connecting.
    m_serialAway = false;
    m_retry = retry;
    m_failures = 0;
    m_problem = Problem::None;
    m_reason.clear();
    attempt();
}

void LiveReception::stop()
{
    endConnection();
    m_problem = Problem::None;
    m_reason.clear();
    // The recording closes only after endConnection() has fed the last bytes into it.
    closeRecording();
    setState(State::Stopped);
}

void LiveReception::endConnection()
{
    m_retryTimer->stop();
    m_connectTimer->stop();
    m_countdownTimer->stop();
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->isValid()) {
        // What the system holds for the connection was received as well: it is taken in and
        // recorded before the end. Quiet, so that a close found now ends nothing a second time.
        const QSignalBlocker quiet(m_socket);
        // A zero timeout only pulls data the system already holds into the socket. It does not
        // wait.
        m_socket->waitForReadyRead(0);
    }
    m_serialCheck->stop();
    // This reads nothing when m_device is already null.
    onReadyRead(); // what arrived before the end is kept
    dropSocket();
    // The framer is abandoned only after the final bytes were fed, so a frame they complete still
    // counts.
    m_feed.connectionEnded();
}

void LiveReception::attempt()
{
    if (m_serial) {
        openSerial();
        return;
    }
    dropSocket();
    m_socket = new QTcpSocket(this);
    m_device = m_socket;
    connect(m_socket, &QTcpSocket::connected, this, &LiveReception::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &LiveReception::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &LiveReception::onSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &LiveReception::onDisconnected);
    // A retry delay of zero means no wait is pending while connecting.
    m_retrySeconds = 0;
    setState(State::Connecting);
    // The timeout runs from before connectToHost(), so a lookup that hangs is also cut off.
    m_connectTimer->start();
    m_socket->connectToHost(m_server.host, m_server.port);
}

void LiveReception::onConnected()
{
    m_connectTimer->stop();
    m_failures = 0;
    m_problem = Problem::None;
    m_reason.clear();
    // Keep-alive is set here because the socket has a descriptor once connected.
    keepAlive(*m_socket);
    setState(State::Connected);
    // Bytes that came with the connection may already be waiting.
    onReadyRead();
}

void LiveReception::openSerial()
{
    dropSocket();
    m_port = new QSerialPort(this);
    m_port->setPortName(m_serial->path);
    // Looked for again while away, the port is not told as being opened each second.
    if (!m_serialAway)
        setState(State::Connecting);
    if (!m_port->open(QIODevice::ReadOnly)) {
        failSerial(Problem::ConnectFailed, m_port->errorString());
        return;
    }
    // KISS is 8 data bits, no parity, one stop bit, no flow control.
    if (!m_port->setBaudRate(m_serial->baud) || !m_port->setDataBits(QSerialPort::Data8) ||
        !m_port->setParity(QSerialPort::NoParity) || !m_port->setStopBits(QSerialPort::OneStop) ||
        !m_port->setFlowControl(QSerialPort::NoFlowControl)) {
        failSerial(Problem::ConnectFailed, m_port->errorString());
        return;
    }
    // m_device is set only after every setting succeeded, so onReadyRead() never reads a port left
    // half configured.
    m_device = m_port;
    m_serialAway = false;
    connect(m_port, &QSerialPort::readyRead, this, &LiveReception::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, &LiveReception::onSerialError);
    m_failures = 0;
    m_problem = Problem::None;
    m_reason.clear();
    m_serialCheck->start();
    setState(State::Connected);
    onReadyRead();
}

void LiveReception::onSerialError()
{
    // Errors count only while Connected. Failures during opening return through openSerial()
    // itself, and a timeout is no lost port.
    if (!m_port || m_state != State::Connected)
        return;
    const QSerialPort::SerialPortError error = m_port->error();
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
        return;
    failSerial(Problem::ConnectionLost, m_port->errorString());
}

void LiveReception::checkSerialDevice()
{
    // A link to a pseudo-terminal that was removed leaves the open port quietly readable.
    if (m_port && m_state == State::Connected && !QFileInfo::exists(m_serial->path))
        failSerial(Problem::ConnectionLost, QStringLiteral("No such file or directory"));
}

void LiveReception::failSerial(Problem problem, const QString &reason)
{
    // While away, the port is polled again without changing the problem, reason or state. A lost
    // port is always waited for, whatever m_retry says. Only a failed first open without retry
    // stops.
    endConnection();
    if (m_serialAway) {
        // Still away: what was told stays told.
        m_retryTimer->start(kSerialPollMs);
        return;
    }
    m_problem = problem;
    m_reason = reason;
    if (problem == Problem::ConnectFailed && !m_retry) {
        closeRecording();
        setState(State::Stopped);
        return;
    }
    m_serialAway = true;
    // A serial wait has no countdown. It shows the poll interval in seconds.
    m_retrySeconds = kSerialPollMs / 1000;
    m_retryTimer->start(kSerialPollMs);
    setState(State::Waiting);
}

void LiveReception::onReadyRead()
{
    if (!m_device)
        return;
    const qint64 framesBefore = m_feed.framesReceived();
    const std::uint64_t skippedBefore = m_feed.skippedBytes();
    const bool recordingBefore = m_recording.isOpen();
    // Every frame completed by this delivery arrived now.
    const std::uint64_t arrival = m_clock();
    while (m_device->bytesAvailable() > 0) {
        const qint64 n = m_device->read(reinterpret_cast<char *>(m_buffer.get()), kReadChunk);
        if (n <= 0)
            break;
        m_feed.feed(m_buffer.get(), m_buffer.get() + n, arrival);
    }
    // Failure is reported only when a recording was open as the delivery began.
    if (recordingBefore && m_recording.hasFailed())
        emit recordingFailed(m_recording.failure());
    if (m_feed.framesReceived() != framesBefore)
        emit framesArrived();
    if (m_feed.skippedBytes() != skippedBefore)
        emit bytesSkipped();
}

void LiveReception::onSocketError()
{
    if (!m_socket)
        return;
    // The state decides the kind: a socket that was Connected has lost its connection, while any
    // other socket failed to make one.
    if (m_state == State::Connected)
        fail(Problem::ConnectionLost, m_socket->errorString());
    else
        fail(Problem::ConnectFailed, m_socket->errorString());
}

void LiveReception::onDisconnected()
{
    // A disconnect counts only while Connected. Errors before that come through onSocketError().
    if (m_socket && m_state == State::Connected)
        fail(Problem::ConnectionLost, m_socket->errorString());
}

void LiveReception::onConnectTimeout()
{
    // A timer firing after the connection was made, or after the socket was dropped, does nothing.
    if (m_socket && m_state == State::Connecting)
        fail(Problem::ConnectFailed, QStringLiteral("Connection timed out"));
}

void LiveReception::fail(Problem problem, const QString &reason)
{
    endConnection();
    m_problem = problem;
    m_reason = reason;
    if (!m_retry) {
        closeRecording();
        setState(State::Stopped);
        return;
    }
    // Counted from the last connection made, so a lost connection is retried after 1 s.
    m_retrySeconds = retryDelaySeconds(++m_failures);
    m_retryTimer->start(m_retrySeconds * 1000);
    // The countdown ticks each second so that secondsToNextAttempt() can be shown going down.
    m_countdownTimer->start();
    setState(State::Waiting);
}

void LiveReception::dropSocket()
{
    // m_device is cleared first so that a later onReadyRead() reads nothing. Signals are
    // disconnected before deleteLater(), because this can run inside a handler of the object's own
    // signal.
    m_device = nullptr;
    if (m_port) {
        m_port->disconnect(this);
        m_port->close();
        m_port->deleteLater();
        m_port = nullptr;
    }
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void LiveReception::keepRecording()
{
    if (!m_recording.isOpen()) {
        m_recordingTimer->stop();
        return;
    }
    // Each check follows the file's name and then syncs it. After a failure the timer stops, so
    // the failure is reported once.
    if (const Recording::NameChange change = m_recording.follow();
        change != Recording::NameChange::None)
        emit recordingNameChanged(change);
    m_recording.sync();
    if (m_recording.hasFailed()) {
        m_recordingTimer->stop();
        emit recordingFailed(m_recording.failure());
    }
}

void LiveReception::closeRecording()
{
    m_recordingTimer->stop();
    m_recording.close();
}

void LiveReception::setState(State state)
{
    // A state that is set again emits nothing, so listeners see only changes.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

} // namespace torven
