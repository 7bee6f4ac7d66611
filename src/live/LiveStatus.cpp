// SPDX-License-Identifier: GPL-3.0-or-later

#include "LiveStatus.h"

#include "LiveReception.h"

#include "base/DisplayText.h"

namespace torven {

namespace {

// Builds the tail appended to the states where the feed's counts matter, such as " — 1,204 frames,
// 87 beacons"; displaytext::count formats each number.
QString counts(const LiveReception &reception)
{
    return QStringLiteral(" — %1 frames, %2 beacons")
        .arg(displaytext::count(reception.feed().framesReceived()),
             displaytext::count(reception.feed().beaconsReceived()));
}

QString serialStateText(const LiveReception &reception, const SerialDevice &device)
{
    using State = LiveReception::State;
    using Problem = LiveReception::Problem;
    const QString port = device.text();
    switch (reception.state()) {
    // A serial TNC that is away is looked for each second rather than on a backoff, so the Waiting
    // texts below show no countdown, unlike the server's.
    case State::Connecting:
        return QStringLiteral("opening %1").arg(port);
    case State::Connected:
        return QStringLiteral("receiving from %1 at %2 baud").arg(port).arg(device.baud) +
               counts(reception);
    case State::Waiting:
        if (reception.problem() == Problem::ConnectionLost)
            return QStringLiteral("%1 lost, waiting for it").arg(port) + counts(reception);
        return QStringLiteral("could not open %1: %2; waiting for it")
            .arg(port, reception.reason());
    case State::Stopped:
        break;
    }
    // Stopped: ConnectFailed means the port could not be opened and retry was off; any other
    // problem, None after stop() among them, reads as a disconnection with the counts so far.
    if (reception.problem() == Problem::ConnectFailed)
        return QStringLiteral("could not open %1: %2").arg(port, reception.reason());
    return QStringLiteral("disconnected from %1").arg(port) + counts(reception);
}

QString stateText(const LiveReception &reception)
{
    // A serial device is set only when receiving from a serial TNC, so its presence alone picks
    // the serial wording; otherwise the server's text is used.
    if (const std::optional<SerialDevice> &device = reception.serialDevice())
        return serialStateText(reception, *device);
    using State = LiveReception::State;
    using Problem = LiveReception::Problem;
    const QString server = reception.server().text();
    switch (reception.state()) {
    case State::Connecting:
        return QStringLiteral("connecting to %1").arg(server);
    case State::Connected:
        return QStringLiteral("connected to %1").arg(server) + counts(reception);
    // secondsToNextAttempt() counts down and is at least 1, so the text has to be built again each
    // time the time left changes to stay right.
    case State::Waiting:
        if (reception.problem() == Problem::ConnectionLost)
            return QStringLiteral("connection lost, retrying in %1 s")
                .arg(reception.secondsToNextAttempt());
        return QStringLiteral("could not connect: %1 — retrying in %2 s")
            .arg(reception.reason())
            .arg(reception.secondsToNextAttempt());
    case State::Stopped:
        break;
    }
    // Stopped: the last problem picks the wording. ConnectionLost without retry tells of the
    // server closing; None is a stop() or a reception never started.
    switch (reception.problem()) {
    case Problem::ConnectFailed:
        return QStringLiteral("could not connect: %1").arg(reception.reason());
    case Problem::ConnectionLost:
        return QStringLiteral("connection to %1 closed").arg(server) + counts(reception);
    case Problem::None:
        break;
    }
    return QStringLiteral("disconnected from %1").arg(server) + counts(reception);
}

} // namespace

QString liveStatusText(const LiveReception &reception)
{
    QString text = stateText(reception);
    // Skipped bytes are told only once some frame was over 64 KiB; smaller skips alone add nothing
    // here, though the figure shown is the feed's whole skipped count.
    if (reception.feed().overlongFrames() > 0)
        text += QStringLiteral(" — %1 (frames over 64 KiB)")
                    .arg(displaytext::bytesOutsideFrames(
                        static_cast<qint64>(reception.feed().skippedBytes())));
    if (reception.feed().framesLeftOut() > 0)
        text += QStringLiteral(" — not enough memory: frames kept in the recording only");
    // A failed recording does not stop reception, so its reason is appended to whatever state is
    // shown.
    if (reception.recording().hasFailed())
        text += QStringLiteral(" — recording stopped: %1").arg(reception.recording().failure());
    return text;
}

QString recordingNameChangeText(const QString &path, Recording::NameChange change)
{
    // None yields an empty string, so a caller can test isEmpty() before telling anything.
    switch (change) {
    case Recording::NameChange::Removed:
        return QStringLiteral(
                   "%1 was removed or moved away: recording into a new file of that name")
            .arg(path);
    case Recording::NameChange::Replaced:
        return QStringLiteral("%1 was replaced by another file: recording into that file")
            .arg(path);
    case Recording::NameChange::None:
        break;
    }
    return {};
}

} // namespace torven
