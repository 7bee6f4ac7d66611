// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "KissFramer.h"
#include "MappedLog.h"

#include "base/ByteArena.h"
#include "base/ChunkedArray.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <QByteArray>
#include <QString>

class QIODevice;

namespace torven {

// Every frame of the batch or connection read last, in reading order, found by its number
// whichever way it came in:
//  - frames received live, or read from a log that cannot be mapped (a pipe, a device), are
//    copied into large blocks, with the low 32 bits of each frame's end offset (4 bytes a frame);
//  - frames of a mapped log stay where they lie in the log. The list keeps where every 128th
//    frame opens and frames the log again from there when a frame is asked for; a frame that
//    is a beacon or may be a time stamp and is not found whole in the log (it holds escapes) has
//    its bytes copied, since the records refer to them.
// The "L | HEX" text of a frame is made when asked for.
//
// Stored bytes never move, so the offset append() or appendMapped() returns finds the same bytes
// in bytes(), unchanged, until the list is cleared: the record store refers to a beacon's bytes
// there rather than keeping a second copy of them.
//
// A mapped log may change on disk (checkLogs()); its frames past what still holds are then
// missing: an empty frame whose line says so.
//
// Reading a mapped log's frames goes through one cursor, so the list is for one thread at a time.
class RawFrameList
{
public:
    // appendMapped(): the frame's bytes are not kept.
    static constexpr std::uint64_t kNotKept = ~std::uint64_t{0};

    RawFrameList() = default;
    ~RawFrameList();
    RawFrameList(const RawFrameList &) = delete;
    RawFrameList &operator=(const RawFrameList &) = delete;

    qsizetype count() const { return m_count; }
    std::uint64_t frameLength(qsizetype index) const;
    // Bytes of all frames together.
    std::uint64_t totalBytes() const { return m_totalBytes; }

    // Forgets every frame and gives their memory back. Offsets that append() returned before are
    // no longer valid: whoever kept one (the record store) must forget it first.
    void clear();

    // Room for one more frame of n bytes: after it, append() of such a frame cannot fail. The
    // only step that can (std::bad_alloc); nothing changes when it does.
    void prepare(std::size_t n);
    // Stores the frame and returns the offset of its first byte in bytes(). Can fail only for want
    // of memory, and then stores nothing.
    std::uint64_t append(std::span<const std::uint8_t> frame);

    // The frames appended with appendMapped() from now on are frames of this log, framed by these
    // rules from its first byte. Can fail only for want of memory (or of offsets), and then
    // changes nothing.
    void beginMapped(std::unique_ptr<MappedLog> log, KissFraming framing);
    // The log begun last.
    const MappedLog &mappedLog() const { return *m_logs.back().file; }
    // The next frame of the log begun last, as its framer handed it over: in place in the
    // mapping, or a copy. The offset of its bytes in bytes(), or kNotKept when the frame was not
    // found in place and `keep` is false. Can fail only for want of memory, and then stores
    // nothing.
    std::uint64_t appendMapped(std::span<const std::uint8_t> frame, bool keep);

    // Where the frames' bytes live: bytes().at(offset) for an offset append() returned.
    const ByteArena &bytes() const { return m_arena; }

    QByteArray frameBytes(qsizetype index) const;
    // The same bytes, valid until the next call of a const function of the list.
    std::span<const std::uint8_t> frame(qsizetype index) const;
    // "L | HEX", no line end.
    QByteArray line(qsizetype index) const;
    // Whether the frame can no longer be read because its log changed on disk.
    bool isMissing(qsizetype index) const;
    static QByteArray missingLine() { return QByteArrayLiteral("missing"); }

    // Writes every line, each followed by lineEnd, in large writes. False when a write failed.
    bool writeLines(QIODevice &out, const char *lineEnd) const;

    // A mapped log that changed on disk so that some of its frames can no longer be shown.
    struct LostFrames
    {
        QString path;
        qint64 frames = 0; // of this log, all told
    };
    // Looks at every mapped log's file again; the logs that lost frames since the last look.
    std::vector<LostFrames> checkLogs();
    // Whether the `length` bytes at `offset` of bytes() still hold what was read.
    bool isIntact(std::uint64_t offset, std::uint64_t length) const;

    // Bytes the frames and their index take in memory of the program's own, for memory figures.
    std::uint64_t memoryUsed() const;

private:
    struct Range
    {
        const std::uint8_t *data;
        std::uint64_t length;
    };
    // Frames from `frame` on end at offsets whose high 32 bits are `high`.
    struct High
    {
        std::uint64_t frame;
        std::uint64_t high;
    };
    // A frame of a mapped run opens with the FEND at `at` of the log.
    struct Checkpoint
    {
        std::uint64_t frame; // within the run
        std::uint64_t at;
    };
    struct Log
    {
        std::unique_ptr<MappedLog> file;
        std::uint64_t base; // offset of its first byte in bytes()
        KissFraming framing;
    };
    // Frames that came in one after another the same way.
    struct Run
    {
        qsizetype first = 0; // number of the run's first frame in the list
        qsizetype count = 0;
        int log = -1; // mapped: index in m_logs; else the frames are in the blocks
        // Blocks: the index of the first frame's end in m_endLow, and where the blocks' fill
        // point was when the run began.
        std::uint64_t firstEnd = 0;
        std::uint64_t begin = 0;
        // Mapped.
        std::vector<Checkpoint> checkpoints;
        qsizetype intactFrames = -1; // frames still readable; -1: all
    };
    // Reads a mapped log's frames again, one chunk at a time.
    struct Cursor
    {
        std::size_t run = SIZE_MAX;
        std::optional<LogFramer> framer;
        std::uint64_t at = 0;   // next byte of the log to feed
        std::uint64_t next = 0; // number within the run of the next frame handed over
        bool ended = false;
        std::uint64_t want = 0; // frames before this one are not kept
        std::vector<std::uint8_t> bytes;
        std::vector<std::pair<std::size_t, std::size_t>> frames; // offset in bytes, length
        std::uint64_t firstFrame = 0;                            // number of frames[0] in the run
        std::vector<std::uint8_t> tail;                          // the log's end, with padding
    };

    static constexpr std::uint64_t kCheckpointEvery = 128;
    static constexpr std::size_t kReframeChunk = std::size_t{16} * 1024;

    std::size_t runOf(qsizetype index) const;
    std::uint64_t endOf(std::size_t index) const;
    Range arenaRange(const Run &run, std::size_t index) const;
    Range range(qsizetype index) const;
    Range mappedFrame(std::size_t run, std::uint64_t frame) const;
    void feedCursor(std::uint64_t upTo) const;
    qsizetype intactFramesOf(const Run &run, std::uint64_t intactBytes) const;

    ByteArena m_arena;
    ChunkedArray<std::uint32_t> m_endLow;
    std::vector<High> m_highs; // one entry per 4 GiB of offsets
    std::uint64_t m_high = 0;
    std::uint64_t m_lastEnd = 0;
    std::vector<Log> m_logs;
    std::vector<Run> m_runs;
    qsizetype m_count = 0;
    std::uint64_t m_totalBytes = 0;
    bool m_anyLost = false;
    mutable Cursor m_cursor;
};

} // namespace torven
