// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SampleLogGenerator.h"
#include "export/CsvFormat.h"
#include "intake/KissLogReader.h"
#include "intake/LogSession.h"
#include "intake/TimeStamp.h"

#include <memory>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTcpServer>

#include <sys/mount.h>
#include <unistd.h>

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

// A small file system mounted on a new folder in `parent` and filled to the last byte, so that
// a file made in it takes no byte more ("No space left on device"). Needs root; unmounted again
// when it goes.
class FullFileSystem
{
public:
    explicit FullFileSystem(const QString &parent) : m_path(parent + QStringLiteral("/full"))
    {
        if (::geteuid() != 0 || !QDir().mkpath(m_path) ||
            ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0, "size=64k") != 0)
            return;
        m_mounted = true;
        QFile filler(m_path + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray page(4096, 'x');
        while (filler.write(page) > 0) {
        }
    }
    ~FullFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    FullFileSystem(const FullFileSystem &) = delete;
    FullFileSystem &operator=(const FullFileSystem &) = delete;

    bool mounted() const { return m_mounted; }
    QString filePath(const QString &name) const { return m_path + QLatin1Char('/') + name; }

private:
    QString m_path;
    bool m_mounted = false;
};

} // namespace torven::testing
