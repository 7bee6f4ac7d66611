// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "LineWriter.h"

#include "intake/FrameStream.h"
#include "intake/LogStreamReader.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <time.h>

namespace torven::cli {

// Puts the second core to work: a FrameStream reads and frames on the calling thread and hands
// what it finds to the relay, which passes it in batches to a thread of its own where a
// LineWriter formats and writes it. The writer gets the same calls in the same order as when the
// stream feeds it directly, so the output is the same byte for byte, and its buffer fills and
// writes out at the same points. Memory stays bounded: a few batches are under way at a time, and
// the reading waits when they are all full.
//
// Frames that lie whole in the chunk read are not copied: the batch says where they are, and the
// reader reads into kChunkBuffers buffers in turn, waiting
// before it reads into one whose frames the writer has not yet written.
//
// CSV and JSON lines take longer to format than the reading and framing: the two threads format
// them both. Each batch's lines are formatted by whichever thread gets to it first - the writing
// thread takes the oldest, the reading thread the newest when the writing thread is behind, or
// any while it would otherwise wait - into the batch's own text, and the writing thread writes
// the batches' lines strictly in order, with the same writes as the writer would make.
//
// The hand-over costs processor time of its own, which pays only while the two threads run at
// once. On a machine whose cores are taken by other work the kernel gives the program's threads
// one share of it together, and one thread doing everything is faster. So the relay looks at
// the processor time both threads took over a few chunks: when it was not well above the time
// on the wall, it waits until everything handed over is written and then hands frames to the
// writer directly, on the reading thread, trying the second thread again every so often. The
// writer gets the same calls in the same order either way.
//
// When the writer stops (a refused write), the relay stops the stream at the next frame it is
// handed; whatever was read meanwhile is dropped. skippedBytes() then tells the bytes outside
// frames as the stream would have counted them had the writer stopped it directly.
class LineRelay : public FrameSink
{
public:
    static constexpr std::size_t kChunkBuffers = 3;

    // `writer` must stay untouched by the calling thread between start() and finish().
    // `frames`: the writer lists frames (and needs no beacons nor reception times). `reader`,
    // which reads the chunks the stream is fed, is set to read into kChunkBuffers buffers.
    LineRelay(LineWriter &writer, bool frames, LogStreamReader &reader);
    ~LineRelay() override;
    LineRelay(const LineRelay &) = delete;
    LineRelay &operator=(const LineRelay &) = delete;

    // Starts the writing thread. Ctrl-C and TERM are never delivered to it, so that they always
    // interrupt the reading thread's waits.
    void start();
    // Waits until everything handed over so far was written; false when the writer stopped.
    // Between logs, so that a log is opened only while the writer still takes lines.
    bool drain();
    // Hands over the rest and waits for the writing thread to end.
    void finish();

    // Chunks fed through the writing thread before judging whether it pays, and directly before
    // trying it again; it pays when both threads took `worthIt` processor time per time on the
    // wall (one thread doing everything saves a tenth to a fifth of the processor time). Before
    // start(); tests switch often, or never.
    void setJudging(std::uint64_t relayChunks, std::uint64_t directChunks, double worthIt)
    {
        m_relayChunks = relayChunks;
        m_directChunks = directChunks;
        m_worthIt = worthIt;
    }

    bool writerStopped() const { return m_stopped.load(std::memory_order_acquire); }
    // The bytes outside frames the stream had counted where the writer stopped it (set after
    // finish() when the writer stopped within a chunk), or `streamCount`.
    std::uint64_t skippedBytes(std::uint64_t streamCount) const
    {
        return m_skippedAtStop.value_or(streamCount);
    }

    bool frame(std::span<const std::uint8_t> bytes) override;
    bool framePiece(const FramePiece &piece) override;
    void framePiecesDropped() override;
    bool usesReceptionTimes() const override { return !m_frames; }
    bool beacon(const StreamBeacon &beacon) override;
    void chunkStarting(std::span<const std::uint8_t> chunk) override;
    void chunkFed(std::uint64_t skippedBytes) override;

private:
    // Events back to back (see LineRelay.cpp); a batch grows past its usual size only for a
    // frame longer than that, and shrinks back when reused.
    struct Batch
    {
        std::unique_ptr<std::uint8_t[]> data;
        std::size_t size = 0;
        std::size_t capacity = 0;
        std::uint64_t chunksDone = 0; // once written, the frames of chunks up to this are
        std::size_t beacons = 0;
        // CSV and JSON: the beacons' lines, back to back, and their lengths.
        enum class Lines : std::uint8_t
        {
            Waiting,
            Making,
            Made,
        };
        Lines lines = Lines::Waiting;
        std::unique_ptr<char[]> text;
        std::size_t textCapacity = 0;
        std::vector<std::uint16_t> lengths;
    };
    // Events of a batch (a frame longer than that takes a batch of its own). A batch of beacons'
    // events gives about 2 MB of JSON: fewer hand-overs, and fewer writes that start in one
    // batch's text and end in the next one's, which are copied.
    static constexpr std::size_t kBatchBytes = std::size_t{128} * 1024;
    static constexpr std::size_t kBatches = 4;

    static Batch makeBatch(std::size_t capacity);
    // Starts counting chunks, processor and wall time afresh, handing frames directly or not.
    void startWindow(bool direct);
    // Whether the two threads ran at once enough since the window started; starts a new one.
    bool worthIt();
    bool inChunk(const std::uint8_t *p, std::size_t n) const
    {
        return p >= m_chunkBegin && p + n <= m_chunkEnd;
    }

    // Room for n more bytes in the batch being filled; hands it over when full.
    std::uint8_t *room(std::size_t n);
    void handOver(std::uint64_t chunksDone);
    // Formats the lines of a batch that waits for them, the newest first; with `behind`, only
    // when the writing thread has at least two more batches besides. False when there was none.
    bool helpFormat(std::unique_lock<std::mutex> &lock, bool behind);
    // Until `done`, formatting what waits meanwhile.
    template <typename Done> void waitHelping(std::unique_lock<std::mutex> &lock, Done done)
    {
        while (!done()) {
            if (!helpFormat(lock, false))
                m_changed.wait(lock);
        }
    }
    void formatLines(Batch &batch, BeaconLines &lines) const;
    // Where the event of beacon `index` of the batch ends.
    static std::size_t afterBeacon(const Batch &batch, std::size_t index);
    void run();
    // Plays a batch to the writer; false when the writer stopped, its place then in m_stopAt.
    bool play(const Batch &batch, std::size_t &at);
    // The same for a batch of formatted lines.
    bool writeLines(const Batch &batch, std::size_t &at);
    // After the writer stopped: the first chunk's end from `at` on gives the count.
    void findChunkEnd(const Batch &batch, std::size_t at);

    LineWriter &m_writer;
    bool m_frames;
    Batch m_filling;
    // CSV and JSON: the formatting of the reading thread and of the writing thread.
    std::optional<BeaconLines> m_readerLines;
    std::optional<BeaconLines> m_writerLines;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_full;  // handed over, in order
    std::vector<Batch> m_free; // written, for reuse
    bool m_end = false;
    bool m_busy = false; // the writing thread plays a batch
    std::uint64_t m_chunksWritten = 0;
    // The chunk being fed, counted from 1.
    std::uint64_t m_chunk = 0;
    const std::uint8_t *m_chunkBegin = nullptr;
    const std::uint8_t *m_chunkEnd = nullptr;
    std::atomic<bool> m_stopped{false};
    std::optional<std::uint64_t> m_skippedAtStop;
    std::thread m_thread;

    // On the reading thread: frames go to the writer directly, the writing thread idle.
    bool m_direct = false;
    std::uint64_t m_relayChunks = 8;
    std::uint64_t m_directChunks = 64;
    double m_worthIt = 1.25;
    std::uint64_t m_windowChunks = 0;
    double m_windowWall = 0;
    double m_windowCpu = 0; // of both threads
    clockid_t m_writerClock = CLOCK_THREAD_CPUTIME_ID;
};

} // namespace torven::cli
