// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "KissFramer.h"
#include "TimeStamp.h"

#include <algorithm>
#include <cstdint>
#include <functional>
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
    enum class Kind
    {
        CannotOpen, // nothing was read
        ReadFailed, // the frames before the failing read (or the memory running out) stay read
        Stopped,    // whoever asked stopped it; the frames read whole before stay read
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
//
// A log is read in chunks. After each chunk an optional hook hears how far the reading got and
// may stop it there: the frames read whole so far stay, as after a read error. Running out of
// memory ends the log the same way, as a read failure ("not enough memory").
class KissLogReader
{
public:
    static constexpr qint64 kDefaultChunk = 1 << 20;

    // bytesRead: of the log being read, so far. False stops the reading after this chunk.
    using ChunkHook = std::function<bool(qint64 bytesRead)>;

    // `framing`: the log rules, or a live connection's for logs that put bytes between frames.
    explicit KissLogReader(LogSession &session, KissFraming framing = KissFraming::Log)
        : m_session(session), m_framer(framing)
    {}

    void setChunkHook(ChunkHook hook) { m_hook = std::move(hook); }
    // Bytes asked of the device at a time.
    void setChunkSize(qint64 bytes) { m_chunk = std::max<qint64>(1, bytes); }

    static QString outOfMemoryReason();

    // Reads a regular file; anything else (a folder, a device, a FIFO, a socket) is refused
    // without a byte read, and without waiting for a FIFO's writer.
    ReadResult readFile(const QString &path);
    // Reads an open device to its end. `path` only names it in a problem.
    ReadResult readDevice(QIODevice &device, const QString &path = {});
    // A whole log held in memory.
    ReadResult readBytes(QByteArrayView bytes);

private:
    void processFrame(std::span<const std::uint8_t> frame, bool mapped = false,
                      bool loadBuffer = true, const timestamp::Applied *stampKind = nullptr,
                      std::uint32_t stampSeconds = 0);
    // Reads the log the raw frame list mapped last, framed on a second thread (FramingThread).
    ReadResult readMapped(const QString &path);

    LogSession &m_session;
    LogFramer m_framer;
    ReadResult m_result;
    ChunkHook m_hook;
    qint64 m_chunk = kDefaultChunk;
};

} // namespace torven
