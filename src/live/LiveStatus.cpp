// SPDX-License-Identifier: GPL-3.0-or-later

#include "LiveStatus.h"

#include "LiveReception.h"

#include "decode/DisplayText.h"

namespace torven {

namespace {

QString counts(const LiveReception &reception)
{
    return QStringLiteral(" — %1 frames, %2 beacons")
        .arg(displaytext::count(reception.feed().framesReceived()),
             displaytext::count(reception.feed().beaconsReceived()));
}

QString stateText(const LiveReception &reception)
{
    using State = LiveReception::State;
    using Problem = LiveReception::Problem;
    const QString server = reception.server().text();
    switch (reception.state()) {
    case State::Connecting:
        return QStringLiteral("connecting to %1").arg(server);
    case State::Connected:
        return QStringLiteral("connected to %1").arg(server) + counts(reception);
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
    if (reception.feed().overlongFrames() > 0)
        text += QStringLiteral(" — %1 (frames over 64 KiB)")
                    .arg(displaytext::bytesOutsideFrames(
                        static_cast<qint64>(reception.feed().skippedBytes())));
    if (reception.feed().framesLeftOut() > 0)
        text += QStringLiteral(" — not enough memory: frames kept in the recording only");
    if (reception.recording().hasFailed())
        text += QStringLiteral(" — recording stopped: %1").arg(reception.recording().failure());
    return text;
}

QString recordingNameChangeText(const QString &path, Recording::NameChange change)
{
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
