// SPDX-License-Identifier: GPL-3.0-or-later

#include "RawFrameList.h"

#include "HexText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <new>

#include <QIODevice>

namespace torven {

// Keeps every frame in reading order, either copied into the arena's blocks (append) or left where
// it lies in a mapped log (appendMapped), and finds any frame again by its number. Copied frames
// are located from their end offsets, stored as a low 32-bit part per frame plus a sparse list of
// high parts. Mapped frames are grouped in runs with a checkpoint every kCheckpointEvery frames,
// and range() frames the log again from the nearest checkpoint through the one mutable cursor.
// beginMapped() must come before appendMapped(). After checkLogs() finds a log changed, each of
// its runs knows how many frames are still whole, and the rest read as missing.
RawFrameList::~RawFrameList() = default;

void RawFrameList::prepare(std::size_t n)
{
    // Each container append() may grow gets room here first, so the push_backs that follow cannot
    // throw and a failure leaves the list as it was.
    m_endLow.reserveMore(1);
    if (m_highs.size() == m_highs.capacity())
        m_highs.reserve(m_highs.size() + 4);
    if (m_runs.size() == m_runs.capacity())
        m_runs.reserve(m_runs.size() * 2 + 4);
    m_arena.prepare(n);
}

std::uint64_t RawFrameList::append(std::span<const std::uint8_t> frame)
{
    // Everything that can fail comes first.
    prepare(frame.size());
    // Block frames continue the last run when it is a block run; after a mapped run, or at the
    // very start, a new block run opens.
    const bool newRun = m_runs.empty() || m_runs.back().log >= 0;

    if (newRun) {
        // Bytes kept for a mapped log may lie between the last frame here and this one.
        Run run;
        run.first = m_count;
        // firstEnd is this run's first slot in m_endLow, and begin is the fill point, so the first
        // frame's start is known without a previous end. m_lastEnd is reset to begin, so an empty
        // first frame ends at begin and reads as empty.
        run.firstEnd = m_endLow.size();
        run.begin = m_arena.fillOffset();
        m_lastEnd = run.begin;
        m_runs.push_back(std::move(run));
    }
    const std::uint64_t at = m_arena.commit(frame);
    // An empty frame ends where the one before it did, even when the fill point has moved on
    // to a fresh block: a frame is empty exactly when its end equals the one before.
    const std::uint64_t end = frame.empty() ? m_lastEnd : at + frame.size();
    m_lastEnd = end;
    // When an end crosses into a new 4 GiB span, a High entry records the frame from which the new
    // high part holds. Example: an end of 0x1_0000_0010 after ends below 4 GiB adds {this index,
    // 1} and stores 0x10 as the low part.
    if ((end >> 32) != m_high) {
        m_highs.push_back(High{static_cast<std::uint64_t>(m_endLow.size()), end >> 32});
        m_high = end >> 32;
    }
    m_endLow.push_back(static_cast<std::uint32_t>(end));
    ++m_runs.back().count;
    ++m_count;
    m_totalBytes += frame.size();
    return at;
}

void RawFrameList::beginMapped(std::unique_ptr<MappedLog> log, KissFraming framing)
{
    m_logs.reserve(m_logs.size() + 1);
    // m_logs is reserved before addMapped(), so the push_back after the arena has changed cannot
    // fail.
    const std::uint64_t base = m_arena.addMapped(log->data(), log->size());
    m_logs.push_back(Log{std::move(log), base, framing});
}

std::uint64_t RawFrameList::appendMapped(std::span<const std::uint8_t> frame, bool keep)
{
    // The log begun last by beginMapped() is the one these frames come from; calling this before
    // any beginMapped() has no log to use.
    const Log &log = m_logs.back();
    const int logIndex = static_cast<int>(m_logs.size() - 1);
    const std::uint8_t *begin = log.file->data();
    // In place: the opening FEND before it and the closing one after it lie in the log too.
    const bool inPlace =
        frame.data() > begin && frame.data() < begin + log.file->size() &&
        static_cast<std::uint64_t>(frame.data() - begin) + frame.size() < log.file->size();
    const bool inRun = !m_runs.empty() && m_runs.back().log == logIndex;
    // A mapped run needs its first frame in place, because that frame's position becomes the
    // checkpoint it is framed again from. A copy arriving first goes into a block run instead.
    if (!inRun && !inPlace) // a run starts where a frame can be found again
        return append(frame);

    // All reservations come before the run is pushed or counted, so a failing allocation changes
    // nothing.
    if (!inRun && m_runs.size() == m_runs.capacity())
        m_runs.reserve(m_runs.size() * 2 + 4);
    if (inRun) {
        std::vector<Checkpoint> &points = m_runs.back().checkpoints;
        if (points.size() == points.capacity())
            points.reserve(points.size() * 2);
    }
    if (!inPlace && keep)
        m_arena.prepare(frame.size());
    std::vector<Checkpoint> firstPoints;
    if (!inRun)
        firstPoints.reserve(64);

    if (!inRun) {
        Run run;
        run.first = m_count;
        run.log = logIndex;
        run.checkpoints = std::move(firstPoints);
        m_runs.push_back(std::move(run));
    }
    Run &run = m_runs.back();
    const auto number = static_cast<std::uint64_t>(run.count);
    // The first in-place frame of a run is always checkpointed with number 0, so mappedFrame()
    // always finds a checkpoint at or before any frame. At records the opening FEND: a frame at
    // log offset 1000 gives at = 999.
    if (inPlace &&
        (run.checkpoints.empty() || number - run.checkpoints.back().frame >= kCheckpointEvery))
        run.checkpoints.push_back(
            Checkpoint{number, static_cast<std::uint64_t>(frame.data() - begin) - 1});
    ++run.count;
    ++m_count;
    m_totalBytes += frame.size();
    if (inPlace)
        return log.base + static_cast<std::uint64_t>(frame.data() - begin);
    // A copied frame in a mapped run is still read back by framing the log again; its arena copy,
    // if kept, serves only the returned offset.
    return keep ? m_arena.commit(frame) : kNotKept;
}

std::size_t RawFrameList::runOf(qsizetype index) const
{
    // The last run whose first frame is at or before index; index must lie in [0, count()).
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), index,
                                        [](qsizetype i, const Run &r) { return i < r.first; });
    return static_cast<std::size_t>(std::prev(after) - m_runs.begin());
}

std::uint64_t RawFrameList::endOf(std::size_t i) const
{
    std::uint64_t high = 0;
    // Frames before the first High entry have a high part of 0. Example: highs {(5, 1)}, i = 7,
    // low 0x20 gives 0x1_0000_0020.
    if (!m_highs.empty() && i >= m_highs.front().frame) {
        const auto after =
            std::upper_bound(m_highs.begin(), m_highs.end(), static_cast<std::uint64_t>(i),
                             [](std::uint64_t frame, const High &h) { return frame < h.frame; });
        high = std::prev(after)->high;
    }
    return high << 32 | m_endLow[i];
}

RawFrameList::Range RawFrameList::arenaRange(const Run &run, std::size_t i) const
{
    const std::uint64_t end = endOf(i);
    // The first frame of a run has no end before it in this run, so it starts from the fill point
    // saved when the run began.
    const std::uint64_t previous = i == run.firstEnd ? run.begin : endOf(i - 1);
    if (end == previous)
        return {nullptr, 0};
    // A frame starts where the one before it ended, or at the start of its block when it did not
    // fit behind it; the block holding its last byte holds all of it.
    const std::uint64_t begin = std::max(previous, m_arena.blockStart(end - 1));
    return {m_arena.at(begin), end - begin};
}

void RawFrameList::feedCursor(std::uint64_t upTo) const
{
    // Frames up to `upTo` handed over, or the log's end.
    Cursor &c = m_cursor;
    const Run &run = m_runs[c.run];
    const MappedLog &log = *m_logs[static_cast<std::size_t>(run.log)].file;
    auto onFrame = [&c](std::span<const std::uint8_t> frame) {
        // Frames before want are counted but not copied, so catching up from a checkpoint stores
        // only the frames asked for and those after it.
        if (c.next >= c.want) {
            if (c.frames.empty())
                c.firstFrame = c.next;
            c.frames.emplace_back(c.bytes.size(), frame.size());
            c.bytes.insert(c.bytes.end(), frame.begin(), frame.end());
        }
        ++c.next;
    };
    while (!c.ended && c.next <= upTo) {
        const std::uint64_t end = std::min<std::uint64_t>(c.at + kReframeChunk, log.size());
        // The framer may look past the end it is given: the log's last bytes go by a copy.
        const std::uint64_t safe =
            log.size() - std::min<std::uint64_t>(log.size(), KissFramer::kReadPadding);
        const std::uint64_t direct = std::clamp(safe, c.at, end);
        if (direct > c.at)
            c.framer->feed(log.data() + c.at, log.data() + direct, onFrame);
        if (direct < end) {
            c.tail.assign(log.data() + direct, log.data() + end);
            c.tail.resize(c.tail.size() + KissFramer::kReadPadding);
            c.framer->feed(c.tail.data(), c.tail.data() + (end - direct), onFrame);
        }
        c.at = end;
        // At the log's end finish() is called once and the cursor marks itself ended, so later
        // calls feed nothing more.
        if (c.at == log.size()) {
            c.framer->finish(onFrame);
            c.ended = true;
        }
    }
}

RawFrameList::Range RawFrameList::mappedFrame(std::size_t runIndex, std::uint64_t frame) const
{
    Cursor &c = m_cursor;
    const bool cached = c.run == runIndex && frame >= c.firstFrame &&
                        frame - c.firstFrame < c.frames.size() && !c.frames.empty();
    if (!cached) {
        const Run &run = m_runs[runIndex];
        // Go on from where the cursor is when the frame comes soon after; else from the last
        // frame known to open before it.
        const bool goOn = c.run == runIndex && !c.ended && frame >= c.next &&
                          frame - c.next < 2 * kCheckpointEvery;
        if (!goOn) {
            const auto after =
                std::upper_bound(run.checkpoints.begin(), run.checkpoints.end(), frame,
                                 [](std::uint64_t f, const Checkpoint &p) { return f < p.frame; });
            const Checkpoint &from = *std::prev(after);
            c.run = runIndex;
            c.framer.emplace(m_logs[static_cast<std::size_t>(run.log)].framing);
            c.at = from.at;
            c.next = from.frame;
            c.ended = false;
        }
        // Dropping the held bytes here is what ends the validity of spans handed out by earlier
        // calls.
        c.bytes.clear();
        c.frames.clear();
        c.want = frame;
        c.firstFrame = frame;
        feedCursor(frame);
        // The log ended before the wanted frame appeared (for example its bytes became zeros), so
        // the frame reads as empty.
        if (c.frames.empty() || frame < c.firstFrame || frame - c.firstFrame >= c.frames.size())
            return {nullptr, 0};
    }
    const auto [offset, length] = c.frames[static_cast<std::size_t>(frame - c.firstFrame)];
    return {c.bytes.data() + offset, length};
}

RawFrameList::Range RawFrameList::range(qsizetype index) const
{
    const std::size_t r = runOf(index);
    const Run &run = m_runs[r];
    const auto within = static_cast<std::uint64_t>(index - run.first);
    if (run.log < 0)
        return arenaRange(run, static_cast<std::size_t>(run.firstEnd + within));
    // Frames at or past the run's intact count are missing and read as empty.
    if (run.intactFrames >= 0 && index - run.first >= run.intactFrames)
        return {nullptr, 0};
    return mappedFrame(r, within);
}

bool RawFrameList::isMissing(qsizetype index) const
{
    // Until some log has changed, this skips the run search entirely.
    if (!m_anyLost)
        return false;
    const Run &run = m_runs[runOf(index)];
    return run.log >= 0 && run.intactFrames >= 0 && index - run.first >= run.intactFrames;
}

std::uint64_t RawFrameList::frameLength(qsizetype index) const
{
    return range(index).length;
}

std::span<const std::uint8_t> RawFrameList::frame(qsizetype index) const
{
    const Range r = range(index);
    return {r.data, static_cast<std::size_t>(r.length)};
}

QByteArray RawFrameList::frameBytes(qsizetype index) const
{
    const Range r = range(index);
    return QByteArray(reinterpret_cast<const char *>(r.data), static_cast<qsizetype>(r.length));
}

QByteArray RawFrameList::line(qsizetype index) const
{
    if (isMissing(index))
        return missingLine();
    const Range r = range(index);
    char head[32];
    // The head is the decimal length followed by " | ", and the text is sized exactly for it plus
    // two hex digits per byte. Example: length 3 gives "3 | " and 6 hex characters.
    char *p = std::to_chars(head, head + sizeof head, r.length).ptr;
    std::memcpy(p, " | ", 3);
    p += 3;
    QByteArray text(static_cast<qsizetype>((p - head) + 2 * r.length), Qt::Uninitialized);
    char *out = std::copy(head, p, text.data());
    hex::write(r.data, r.length, out);
    return text;
}

bool RawFrameList::writeLines(QIODevice &out, const char *lineEnd) const
{
    constexpr std::size_t kChunk = 1 << 20;
    const std::size_t endLength = std::strlen(lineEnd);
    std::vector<char> buf(kChunk + 64);
    std::size_t used = 0;
    bool ok = true;
    auto flush = [&] {
        if (ok && used > 0)
            ok = out.write(buf.data(), static_cast<qint64>(used)) == static_cast<qint64>(used);
        used = 0;
    };
    for (qsizetype i = 0; i < m_count && ok; ++i) {
        char head[32];
        char *headEnd = head;
        Range r{nullptr, 0};
        if (isMissing(i)) {
            const QByteArray missing = missingLine();
            headEnd = std::copy(missing.begin(), missing.end(), head);
        } else {
            r = range(i);
            // Three bytes are held back so " | " always fits after the digits.
            headEnd = std::to_chars(head, head + sizeof head - 3, r.length).ptr;
            std::memcpy(headEnd, " | ", 3);
            headEnd += 3;
        }
        const auto headLength = static_cast<std::size_t>(headEnd - head);
        if (used + headLength > kChunk)
            flush();
        std::memcpy(buf.data() + used, head, headLength);
        used += headLength;
        const std::uint8_t *bytes = r.data;
        std::size_t left = r.length;
        while (left > 0) {
            // A flush happens when not even one byte's two hex digits fit, so take is never zero
            // and the loop always advances.
            if (used + 2 > kChunk)
                flush();
            // A frame longer than the buffer is written across several flushes; with used = kChunk
            // - 10, take is 5 bytes, or 10 characters.
            const std::size_t take = std::min(left, (kChunk - used) / 2);
            hex::write(bytes, take, buf.data() + used);
            used += 2 * take;
            bytes += take;
            left -= take;
        }
        if (used + endLength > kChunk)
            flush();
        std::memcpy(buf.data() + used, lineEnd, endLength);
        used += endLength;
    }
    flush();
    return ok;
}

qsizetype RawFrameList::intactFramesOf(const Run &run, std::uint64_t intactBytes) const
{
    // The frames that end before the first byte lost: those before the last frame known to open
    // before it, and those the bytes from there to it give whole.
    const auto after =
        std::upper_bound(run.checkpoints.begin(), run.checkpoints.end(), intactBytes,
                         [](std::uint64_t at, const Checkpoint &p) { return at <= p.at; });
    if (after == run.checkpoints.begin())
        return 0;
    const Checkpoint &from = *std::prev(after);
    const MappedLog &log = *m_logs[static_cast<std::size_t>(run.log)].file;
    LogFramer framer(m_logs[static_cast<std::size_t>(run.log)].framing);
    // The bytes are copied and padded because the framer may read past the end it is given.
    // finish() is not called on the bytes up to intactBytes.
    std::vector<std::uint8_t> copy(log.data() + from.at, log.data() + intactBytes);
    copy.resize(copy.size() + KissFramer::kReadPadding);
    std::uint64_t whole = 0;
    framer.feed(copy.data(), copy.data() + (intactBytes - from.at),
                [&whole](std::span<const std::uint8_t>) { ++whole; });
    // Example: checkpoint frame 256, and 10 frames framed whole before intactBytes, gives 266,
    // never more than the run holds.
    return std::min<qsizetype>(run.count, static_cast<qsizetype>(from.frame + whole));
}

std::vector<RawFrameList::LostFrames> RawFrameList::checkLogs()
{
    std::vector<LostFrames> lost;
    for (std::size_t l = 0; l < m_logs.size(); ++l) {
        MappedLog &log = *m_logs[l].file;
        if (!log.check())
            continue;
        m_anyLost = true;
        qint64 frames = 0;
        for (Run &run : m_runs) {
            if (run.log != static_cast<int>(l))
                continue;
            // Every run of the changed log is recounted from the current intactBytes, and frames
            // adds up what the log has lost in total, not just since the last look.
            run.intactFrames = intactFramesOf(run, log.intactBytes());
            frames += run.count - run.intactFrames;
        }
        // The cursor may hold a framer state or frame bytes read before the change, so it starts
        // over.
        m_cursor = Cursor{};
        lost.push_back(LostFrames{log.path(), frames});
    }
    return lost;
}

bool RawFrameList::isIntact(std::uint64_t offset, std::uint64_t length) const
{
    if (!m_anyLost)
        return true;
    for (const Log &log : m_logs) {
        // An offset inside a log's window is intact only when its whole length ends within the
        // still-intact bytes; offsets of copied frames lie in no log and always hold.
        if (offset >= log.base && offset - log.base < log.file->size())
            return offset - log.base + length <= log.file->intactBytes();
    }
    return true;
}

void RawFrameList::clear()
{
    // The arena goes first because it holds windows into the mappings; only then are the logs, and
    // with them the mappings, freed. Swapping with empty vectors also gives their capacity back.
    m_arena.clear();
    m_endLow.release();
    std::vector<High>().swap(m_highs);
    m_high = 0;
    m_lastEnd = 0;
    // The arena's windows into the mappings went with it; now the mappings themselves.
    std::vector<Run>().swap(m_runs);
    std::vector<Log>().swap(m_logs);
    m_count = 0;
    m_totalBytes = 0;
    m_anyLost = false;
    m_cursor = Cursor{};
}

std::uint64_t RawFrameList::memoryUsed() const
{
    std::uint64_t checkpoints = 0;
    for (const Run &run : m_runs)
        checkpoints += run.checkpoints.capacity() * sizeof(Checkpoint);
    // Mapped bytes are not counted here; only the arena's stored bytes, the low end parts and the
    // checkpoints' capacity are.
    return m_arena.storedBytes() + m_endLow.size() * sizeof(std::uint32_t) + checkpoints;
}

} // namespace torven
