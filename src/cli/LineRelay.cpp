// SPDX-License-Identifier: GPL-3.0-or-later

#include "LineRelay.h"

#include "LineWriter.h"

#include "decode/BeaconFormat.h"
#include "intake/SmallCopy.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>

#include <pthread.h>

namespace torven::cli {

namespace {

// What a batch holds, each a tag byte and its fields, unaligned.
enum Tag : std::uint8_t
{
    kFrame,    // u64 length, bytes
    // The "At" events keep only a pointer into the chunk the reader is feeding. They stay valid
    // until that chunk's buffer is reused, which chunkFed holds back until the chunk is written.
    kFrameAt,  // pointer, u64 length: the frame where it lies in a chunk
    kPiece,    // u8 first | last << 1, u64 whole length, u64 length, bytes
    kDropped,  // nothing
    kBeacon,   // i64 record, u8 time length, time, 58 payload bytes
    kBeaconAt, // i64 record, u8 time length, time, pointer to the payload in a chunk
    // This ends a chunk. Its count of skipped bytes is what m_skippedAtStop takes when the writer
    // has stopped within that chunk.
    kChunk,    // u64 bytes outside frames so far
};

// The fewest bytes a beacon's event takes: one without a reception time, where it lies.
constexpr std::size_t kShortestBeacon = 1 + 8 + 1 + sizeof(const std::uint8_t *);

// A long frame's piece goes in parts of at most this, so that a batch stays about its size.
constexpr std::size_t kPiecePart = std::size_t{64} * 1024;

template <typename T> std::uint8_t *put(std::uint8_t *p, T value)
{
    // memcpy is used because the fields are unaligned in the batch.
    std::memcpy(p, &value, sizeof value);
    return p + sizeof value;
}

// Reads a value and moves `p` past it, so the calls in sequence walk the event layout.
template <typename T> T get(const std::uint8_t *&p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

} // namespace

LineRelay::Batch LineRelay::makeBatch(std::size_t capacity)
{
    Batch batch;
    // The bytes are left uninitialised; only those below `size` are ever read.
    batch.data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    batch.capacity = capacity;
    return batch;
}

// In line mode there are two formatters: the reading thread uses m_readerLines in helpFormat, and
// the writing thread uses m_writerLines in run. This lets both format batches at the same time
// without sharing one.
LineRelay::LineRelay(LineWriter &writer, bool frames, LogStreamReader &reader)
    : m_writer(writer), m_frames(frames), m_filling(makeBatch(kBatchBytes))
{
    if (!frames) {
        m_readerLines.emplace(writer.beaconLines());
        m_writerLines.emplace(writer.beaconLines());
    }
    reader.setBufferCount(kChunkBuffers);
}

LineRelay::~LineRelay()
{
    finish();
}

namespace {

// Converts a clock reading to seconds; for example, 2 s and 500000000 ns give 2.5.
double secondsOn(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

// Opens a measuring window that worthIt() later closes. The CPU baseline is the reading thread's
// time plus the writer thread's time.
void LineRelay::startWindow(bool direct)
{
    if (!direct && m_direct) { // the chunks written directly count as written
        std::lock_guard lock(m_mutex);
        m_chunksWritten = std::max(m_chunksWritten, m_chunk);
    }
    m_direct = direct;
    m_windowChunks = 0;
    m_windowWall = secondsOn(CLOCK_MONOTONIC);
    m_windowCpu = secondsOn(CLOCK_THREAD_CPUTIME_ID) + secondsOn(m_writerClock);
}

// Relaying is kept when both threads together spent at least m_worthIt times the wall time in CPU,
// meaning the second thread did enough work in parallel to pay off.
bool LineRelay::worthIt()
{
    const double wall = secondsOn(CLOCK_MONOTONIC) - m_windowWall;
    const double cpu = secondsOn(CLOCK_THREAD_CPUTIME_ID) + secondsOn(m_writerClock) - m_windowCpu;
    startWindow(false);
    return cpu >= m_worthIt * wall;
}

// Does nothing when already started. m_filling is the first batch, so only kBatches - 1 more are
// made.
void LineRelay::start()
{
    if (m_thread.joinable())
        return;
    for (std::size_t i = 1; i < kBatches; ++i)
        m_free.push_back(makeBatch(kBatchBytes));
    // The thread takes the signal mask of the thread that makes it.
    sigset_t interrupts;
    sigset_t before;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    // SIGINT and SIGTERM are blocked only while the thread is made, so the writer thread inherits
    // the block. The signals then go to the other threads, and the caller's mask is restored
    // straight after.
    pthread_sigmask(SIG_BLOCK, &interrupts, &before);
    m_thread = std::thread(&LineRelay::run, this);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // When the writer's CPU clock cannot be had, this thread's CPU clock is used in its place.
    if (pthread_getcpuclockid(m_thread.native_handle(), &m_writerClock) != 0)
        m_writerClock = CLOCK_THREAD_CPUTIME_ID;
    startWindow(false);
}

// Reserves n bytes in the filling batch. When they do not fit, the batch is handed over with
// m_chunk - 1 as its chunks done, since the chunk being fed is not finished yet. An event larger
// than a whole batch gets a batch of exactly its size.
std::uint8_t *LineRelay::room(std::size_t n)
{
    if (m_filling.size + n > m_filling.capacity) {
        handOver(m_chunk - 1);
        if (n > m_filling.capacity) // a frame longer than a batch
            m_filling = makeBatch(n);
    }
    std::uint8_t *at = m_filling.data.get() + m_filling.size;
    m_filling.size += n;
    return at;
}

// An empty batch is never handed over. Before start(), the events are simply discarded. After
// handing over, this waits for a free batch, formatting lines meanwhile. A batch enlarged for a
// long frame is replaced by one of the normal size.
void LineRelay::handOver(std::uint64_t chunksDone)
{
    if (m_filling.size == 0)
        return;
    m_filling.chunksDone = chunksDone;
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable()) { // not started: nobody plays it
        m_filling.size = 0;
        m_filling.beacons = 0;
        return;
    }
    m_full.push_back(std::move(m_filling));
    m_changed.notify_all();
    helpFormat(lock, true);
    waitHelping(lock, [this] { return !m_free.empty(); });
    m_filling = std::move(m_free.back());
    m_free.pop_back();
    m_filling.size = 0;
    m_filling.beacons = 0;
    m_filling.lines = Batch::Lines::Waiting;
    if (m_filling.capacity > kBatchBytes) // it held a long frame
        m_filling = makeBatch(kBatchBytes);
}

// Formats a waiting batch on the reading thread, in line mode only. With `behind`, it takes only
// the newest batch, and only when at least three are queued, so the writer, which formats the
// oldest first, cannot reach it. Otherwise it takes the newest batch still waiting.
bool LineRelay::helpFormat(std::unique_lock<std::mutex> &lock, bool behind)
{
    if (m_frames || m_full.empty())
        return false;
    Batch *batch = nullptr;
    if (behind) {
        // The writing thread must not come to it before it is done: it has the oldest batch
        // and at least one more to format first.
        if (m_full.size() >= 3 && m_full.back().lines == Batch::Lines::Waiting)
            batch = &m_full.back();
    } else {
        for (auto it = m_full.rbegin(); it != m_full.rend() && batch == nullptr; ++it) {
            if (it->lines == Batch::Lines::Waiting)
                batch = &*it;
        }
    }
    if (batch == nullptr)
        return false;
    // Batches stay where they are in the deque until written: the reference holds meanwhile.
    batch->lines = Batch::Lines::Making;
    lock.unlock();
    formatLines(*batch, *m_readerLines);
    lock.lock();
    batch->lines = Batch::Lines::Made;
    m_changed.notify_all();
    return true;
}

// Writes the line of each beacon one after another into batch.text, and each line's length into
// batch.lengths. Once the writer has stopped, lengths is left empty and nothing is formatted.
void LineRelay::formatLines(Batch &batch, BeaconLines &lines) const
{
    batch.lengths.clear();
    if (writerStopped()) // nothing more is written
        return;
    // Room for as many beacons as a batch can hold, made once: the pages written stay with the
    // batch rather than being given back and faulted in again. Formatters may store a few
    // bytes past the end of a line.
    const std::size_t needed = batch.beacons * lines.maxLength() + 64;
    if (batch.textCapacity < needed) {
        constexpr std::size_t kMostBeacons = kBatchBytes / kShortestBeacon;
        const std::size_t most = kMostBeacons * lines.maxLength() + 64;
        batch.textCapacity = std::max(needed, most);
        batch.text = std::make_unique_for_overwrite<char[]>(batch.textCapacity);
    }
    batch.lengths.reserve(batch.beacons);
    char *const text = batch.text.get();
    char *to = text;
    const std::uint8_t *p = batch.data.get();
    const std::uint8_t *end = p + batch.size;
    while (p < end) {
        const auto tag = get<std::uint8_t>(p);
        if (tag == kChunk) {
            p += 8;
            continue;
        }
        // Only beacons and chunk ends go into the batches of CSV and JSON.
        StreamBeacon b;
        b.record = get<qint64>(p);
        const auto length = get<std::uint8_t>(p);
        b.rxTime = QByteArrayView(reinterpret_cast<const char *>(p), length);
        p += length;
        if (tag == kBeacon) {
            b.payload = p;
            p += kBeaconPayloadLength;
        } else {
            b.payload = get<const std::uint8_t *>(p);
        }
        char *const lineEnd = lines.write(to, b);
        batch.lengths.push_back(static_cast<std::uint16_t>(lineEnd - to));
        to = lineEnd;
    }
}

// Returns the offset just past the beacon numbered `index`, counting from 0, with chunk marks
// skipped. There is no end check, so `index` must be below the batch's beacon count.
std::size_t LineRelay::afterBeacon(const Batch &batch, std::size_t index)
{
    const std::uint8_t *p = batch.data.get();
    for (;;) {
        const auto tag = get<std::uint8_t>(p);
        if (tag == kChunk) {
            p += 8;
            continue;
        }
        p += 8;
        p += get<std::uint8_t>(p);
        p += tag == kBeacon ? kBeaconPayloadLength : sizeof(const std::uint8_t *);
        if (index-- == 0)
            return static_cast<std::size_t>(p - batch.data.get());
    }
}

// Hands over everything, including the current chunk. It then waits until the queue is empty and
// the writer idle, or until the thread is not running, and returns whether the writer is still
// going.
bool LineRelay::drain()
{
    handOver(m_chunk);
    std::unique_lock lock(m_mutex);
    waitHelping(lock, [this] { return (m_full.empty() && !m_busy) || !m_thread.joinable(); });
    return !writerStopped();
}

// run() leaves only once m_end is set and the queue is empty, so every batch handed over before
// this point is processed before the join.
void LineRelay::finish()
{
    if (!m_thread.joinable())
        return;
    handOver(m_chunk);
    {
        std::lock_guard lock(m_mutex);
        m_end = true;
        m_changed.notify_all();
    }
    m_thread.join();
}

// This is the writer thread. It takes the oldest batch and, in line mode, formats it itself unless
// the reading thread is already making it. After a failure, batches are still taken and given back
// unwritten, so the reading thread never waits for a free batch or for m_chunksWritten.
void LineRelay::run()
{
    bool stopped = false;
    bool counted = false; // the count at the writer's stop was found
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_full.empty() || m_end; });
        if (m_full.empty())
            break;
        if (!m_frames) {
            Batch &oldest = m_full.front();
            if (oldest.lines == Batch::Lines::Waiting) {
                oldest.lines = Batch::Lines::Making;
                lock.unlock();
                formatLines(oldest, *m_writerLines);
                lock.lock();
                oldest.lines = Batch::Lines::Made;
            } else {
                m_changed.wait(lock, [&] { return oldest.lines == Batch::Lines::Made; });
            }
        }
        Batch batch = std::move(m_full.front());
        m_full.pop_front();
        m_busy = true;
        lock.unlock();
        std::size_t at = 0;
        if (!stopped && !(m_frames ? play(batch, at) : writeLines(batch, at))) {
            stopped = true;
            m_stopped.store(true, std::memory_order_release);
        }
        // The stop may fall before the end of a chunk whose kChunk lies in a later batch, so the
        // search goes on batch by batch until one is found.
        if (stopped && !counted) {
            findChunkEnd(batch, at);
            counted = m_skippedAtStop.has_value();
        }
        lock.lock();
        m_busy = false;
        // chunksDone is counted even for batches not written after a stop, so chunkFed's wait for
        // buffer reuse ends.
        m_chunksWritten = std::max(m_chunksWritten, batch.chunksDone);
        m_free.push_back(std::move(batch));
        m_changed.notify_all();
    }
}

// Passes each recorded event of frame mode to the writer in order. On failure, `at` is the offset
// just past the failed event.
bool LineRelay::play(const Batch &batch, std::size_t &at)
{
    const std::uint8_t *p = batch.data.get();
    const std::uint8_t *end = p + batch.size;
    while (p < end) {
        bool ok = true;
        switch (get<std::uint8_t>(p)) {
        case kFrame: {
            const auto n = static_cast<std::size_t>(get<std::uint64_t>(p));
            ok = m_writer.frame(std::span<const std::uint8_t>(p, n));
            p += n;
            break;
        }
        case kFrameAt: {
            const auto *at = get<const std::uint8_t *>(p);
            const auto n = static_cast<std::size_t>(get<std::uint64_t>(p));
            ok = m_writer.frame(std::span<const std::uint8_t>(at, n));
            break;
        }
        case kPiece: {
            const auto flags = get<std::uint8_t>(p);
            const auto whole = get<std::uint64_t>(p);
            const auto n = static_cast<std::size_t>(get<std::uint64_t>(p));
            ok = m_writer.framePiece(FramePiece{std::span<const std::uint8_t>(p, n),
                                                (flags & 1) != 0, (flags & 2) != 0, whole});
            p += n;
            break;
        }
        case kDropped:
            m_writer.framePiecesDropped();
            break;
        case kBeacon: {
            StreamBeacon b;
            b.record = get<qint64>(p);
            const auto length = get<std::uint8_t>(p);
            b.rxTime = QByteArrayView(reinterpret_cast<const char *>(p), length);
            p += length;
            b.payload = p;
            p += kBeaconPayloadLength;
            ok = m_writer.beacon(b);
            break;
        }
        case kBeaconAt: {
            StreamBeacon b;
            b.record = get<qint64>(p);
            const auto length = get<std::uint8_t>(p);
            b.rxTime = QByteArrayView(reinterpret_cast<const char *>(p), length);
            p += length;
            b.payload = get<const std::uint8_t *>(p);
            ok = m_writer.beacon(b);
            break;
        }
        case kChunk:
            get<std::uint64_t>(p);
            break;
        }
        if (!ok) {
            at = static_cast<std::size_t>(p - batch.data.get());
            return false;
        }
    }
    return true;
}

// formattedLines reports in `written` how many lines went out. As in play(), `at` is then placed
// just past the beacon whose line failed.
bool LineRelay::writeLines(const Batch &batch, std::size_t &at)
{
    std::size_t written = 0;
    if (m_writer.formattedLines(batch.text.get(), batch.lengths, written))
        return true;
    at = afterBeacon(batch, written);
    return false;
}

// Scans from `at` to the first chunk mark and keeps its skipped-byte count. If the batch holds
// none, m_skippedAtStop stays unset.
void LineRelay::findChunkEnd(const Batch &batch, std::size_t at)
{
    const std::uint8_t *p = batch.data.get() + at;
    const std::uint8_t *end = batch.data.get() + batch.size;
    while (p < end) {
        switch (get<std::uint8_t>(p)) {
        case kFrame:
            p += get<std::uint64_t>(p);
            break;
        case kFrameAt:
            p += sizeof(const std::uint8_t *) + 8;
            break;
        case kPiece:
            // Skips the flags byte and the whole length, then the part's length and bytes.
            p += 1 + 8;
            p += get<std::uint64_t>(p);
            break;
        case kDropped:
            break;
        case kBeacon:
            p += 8;
            p += get<std::uint8_t>(p);
            p += kBeaconPayloadLength;
            break;
        case kBeaconAt:
            p += 8;
            p += get<std::uint8_t>(p);
            p += sizeof(const std::uint8_t *);
            break;
        case kChunk:
            m_skippedAtStop = get<std::uint64_t>(p);
            return;
        }
    }
}

// A false return tells the stream the writer has stopped. Frames are dropped in line mode. A frame
// inside the current chunk is recorded as a pointer and a length, without copying its bytes.
bool LineRelay::frame(std::span<const std::uint8_t> bytes)
{
    if (m_direct)
        return m_writer.frame(bytes);
    if (writerStopped())
        return false;
    if (!m_frames)
        return true;
    if (inChunk(bytes.data(), bytes.size())) {
        std::uint8_t *p = room(1 + sizeof(const std::uint8_t *) + 8);
        p = put<std::uint8_t>(p, kFrameAt);
        p = put<const std::uint8_t *>(p, bytes.data());
        put<std::uint64_t>(p, bytes.size());
        return true;
    }
    std::uint8_t *p = room(1 + 8 + bytes.size());
    p = put<std::uint8_t>(p, kFrame);
    p = put<std::uint64_t>(p, bytes.size());
    if (!bytes.empty())
        std::memcpy(p, bytes.data(), bytes.size());
    return true;
}

// Splits a long piece into parts of at most kPiecePart bytes. Only the first part keeps `first`,
// and only the final part keeps `last` and the whole length; the others carry 0. For example, a
// 150 KiB first-and-last piece goes as parts of 64, 64 and 22 KiB with flags 1, 0 and 2. An empty
// piece still goes as one part.
bool LineRelay::framePiece(const FramePiece &piece)
{
    if (m_direct)
        return m_writer.framePiece(piece);
    if (writerStopped())
        return false;
    if (!m_frames)
        return true;
    std::span<const std::uint8_t> rest = piece.bytes;
    bool first = piece.first;
    do {
        const std::size_t n = std::min(rest.size(), kPiecePart);
        const bool last = piece.last && n == rest.size();
        std::uint8_t *p = room(1 + 1 + 8 + 8 + n);
        p = put<std::uint8_t>(p, kPiece);
        p = put<std::uint8_t>(p, static_cast<std::uint8_t>((first ? 1 : 0) | (last ? 2 : 0)));
        p = put<std::uint64_t>(p, last ? piece.length : 0);
        p = put<std::uint64_t>(p, n);
        if (n > 0)
            std::memcpy(p, rest.data(), n);
        rest = rest.subspan(n);
        first = false;
    } while (!rest.empty());
    return true;
}

void LineRelay::framePiecesDropped()
{
    if (m_direct)
        m_writer.framePiecesDropped();
    else if (m_frames)
        *room(1) = kDropped;
}

// Beacons are dropped in frame mode. The time length is capped at 32 so it fits its u8 field.
bool LineRelay::beacon(const StreamBeacon &beacon)
{
    if (m_direct)
        return m_writer.beacon(beacon);
    if (writerStopped())
        return false;
    if (m_frames)
        return true;
    // A reception time holds at most 19 bytes (LastTimeStamp).
    const auto length = static_cast<std::uint8_t>(std::min<qsizetype>(beacon.rxTime.size(), 32));
    if (inChunk(beacon.payload, kBeaconPayloadLength)) {
        std::uint8_t *p = room(1 + 8 + 1 + length + sizeof(const std::uint8_t *));
        // The count is raised after room(), because room() may hand the previous batch over and
        // start a new one.
        ++m_filling.beacons; // room() may have started another batch
        p = put<std::uint8_t>(p, kBeaconAt);
        p = put<qint64>(p, beacon.record);
        p = put<std::uint8_t>(p, length);
        copySmall(p, beacon.rxTime.data(), length);
        put<const std::uint8_t *>(p + length, beacon.payload);
        return true;
    }
    std::uint8_t *p = room(1 + 8 + 1 + length + kBeaconPayloadLength);
    ++m_filling.beacons;
    p = put<std::uint8_t>(p, kBeacon);
    p = put<qint64>(p, beacon.record);
    p = put<std::uint8_t>(p, length);
    copySmall(p, beacon.rxTime.data(), length);
    std::memcpy(p + length, beacon.payload, kBeaconPayloadLength);
    return true;
}

// These bounds let inChunk decide whether an event can point into the chunk instead of being
// copied.
void LineRelay::chunkStarting(std::span<const std::uint8_t> chunk)
{
    ++m_chunk;
    m_chunkBegin = chunk.data();
    m_chunkEnd = chunk.data() + chunk.size();
}

// Clearing the bounds makes any event outside a chunk be copied. In direct mode, relaying resumes
// after m_directChunks chunks to measure again. When relaying, after m_relayChunks chunks a window
// not worth it switches to direct once drain() confirms all is written.
void LineRelay::chunkFed(std::uint64_t skippedBytes)
{
    m_chunkBegin = m_chunkEnd = nullptr;
    ++m_windowChunks;
    if (m_direct) {
        if (m_windowChunks >= m_directChunks)
            startWindow(false);
        return;
    }
    std::uint8_t *p = room(1 + 8);
    p = put<std::uint8_t>(p, kChunk);
    put<std::uint64_t>(p, skippedBytes);
    if (m_thread.joinable() && m_windowChunks >= m_relayChunks && !worthIt() && drain()) {
        startWindow(true); // everything handed over is written: no buffer waits for it
        return;
    }
    // The next chunk goes into the buffer of chunk m_chunk + 1 - kChunkBuffers: its frames must
    // have been written.
    if (m_chunk + 1 < kChunkBuffers || !m_thread.joinable())
        return;
    // For example, if kChunkBuffers were 4, then after chunk 7 the next chunk reuses chunk 4's
    // buffer (7 + 1 - 4), so chunk 4 must be written first.
    const std::uint64_t reused = m_chunk + 1 - kChunkBuffers;
    {
        std::lock_guard lock(m_mutex);
        if (m_chunksWritten >= reused)
            return;
    }
    // The pending events are handed over first; otherwise the writer could never reach the chunk
    // being waited for.
    handOver(m_chunk);
    std::unique_lock lock(m_mutex);
    waitHelping(lock, [&] { return m_chunksWritten >= reused; });
}

} // namespace torven::cli
