// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "KissFramer.h"

#include <cstdint>
#include <optional>
#include <span>

#include <QByteArrayView>
#include <QString>

class QIODevice;

namespace torven {

struct LogSession;

// Why a log did not read to its end.
struct ReadProblem
{
    enum class Kind {
        CannotOpen, // nothing was read
        ReadFailed, // the frames before the failing read stay read
    };
    Kind kind = Kind::CannotOpen;
    QString path;
    QString reason;
    qint64 offset = 0; // bytes of the file read before the failure
};

struct ReadResult
{
    qint64 bytes = 0;
    qint64 frames = 0;
    qint64 beacons = 0;
    qint64 skippedBytes = 0; // bytes outside frames, discarded by the framing rules
    std::optional<ReadProblem> problem;

    bool ok() const { return !problem.has_value(); }
};

// Reads KISS logs into a session: every frame goes to the raw frame list and the FrameBuffer, a
// time-stamp frame sets the reception time, and every 59-byte frame becomes the next record.
class KissLogReader
{
public:
    explicit KissLogReader(LogSession &session) : m_session(session) {}

    // Reads a regular file; anything else (a folder, a device, a FIFO, a socket) is refused
    // without a byte read, and without waiting for a FIFO's writer.
    ReadResult readFile(const QString &path);
    // Reads an open device to its end. `path` only names it in a problem.
    ReadResult readDevice(QIODevice &device, const QString &path = {});
    // A whole log held in memory.
    ReadResult readBytes(QByteArrayView bytes);

private:
    void processFrame(std::span<const std::uint8_t> frame);

    LogSession &m_session;
    KissFramer m_framer;
    ReadResult m_result;
};

} // namespace torven
