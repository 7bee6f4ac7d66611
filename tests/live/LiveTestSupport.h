// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SampleLogGenerator.h"
#include "export/CsvFormat.h"
#include "intake/KissLogReader.h"
#include "intake/LogSession.h"
#include "intake/TimeStamp.h"

#include <memory>

#include <QBuffer>
#include <QList>
#include <QTcpServer>

namespace torven::testing {

// A sample log and what reading it gives: its frames and its session.
struct SampleLog
{
    explicit SampleLog(qint64 beacons, std::uint64_t seed = 7)
    {
        samplegen::Options options;
        options.beacons = beacons;
        options.seed = seed;
        bytes = samplegen::generate(options);
        session = std::make_unique<LogSession>();
        KissLogReader(*session).readBytes(bytes);
        for (qsizetype i = 0; i < session->rawFrames.count(); ++i)
            frames << session->rawFrames.frameBytes(i);
    }

    QByteArray bytes;
    QList<QByteArray> frames;
    std::unique_ptr<LogSession> session;
};

inline bool isArrivalStamp(const QByteArray &frame)
{
    return frame.size() == qsizetype(timestamp::kMillisecondsFrameLength) &&
           static_cast<std::uint8_t>(frame[0]) == timestamp::kMillisecondsCommand;
}

// The frames of a session, and the same without the arrival stamps live reception puts before
// each beacon.
inline QList<QByteArray> sessionFrames(const LogSession &session, bool withArrivalStamps = true)
{
    QList<QByteArray> frames;
    for (qsizetype i = 0; i < session.rawFrames.count(); ++i) {
        QByteArray frame = session.rawFrames.frameBytes(i);
        if (withArrivalStamps || !isArrivalStamp(frame))
            frames << frame;
    }
    return frames;
}

// A port on 127.0.0.1 where nothing listens; 0 when none could be found.
inline quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

inline QByteArray csvOf(const LogSession &session)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    csv::write(out, session.records, csv::defaultCaptions(), QStringLiteral("."));
    return out.data();
}

} // namespace torven::testing
