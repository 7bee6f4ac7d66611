// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "KissFramer.h"
#include "TimeStamp.h"

#include "decode/TimeText.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace torven {

// Frames a log held in memory (a mapping) on a thread of its own, one chunk at a time, while the
// thread that made it takes the frames in: the second core does the framing (and tells the time
// stamps), the first the decoding and storing, and the frames come out in the order one framer
// gives them, so what is read is the same as framing and taking in each chunk in turn on one
// thread.
//
// The framer is the caller's and belongs to the thread until the object is gone; it then stands
// where the framing got to (after the last chunk when every chunk was taken). A few chunks are
// framed ahead, no more. Where no thread can be started, each chunk is framed when asked for.
class FramingThread
{
public:
    // The frames one chunk of the log completed, or those finish() gave at its end.
    struct Chunk
    {
        // A frame that lies in the log itself, or (data null) at `copyAt` of `copies`: one the
        // framer handed over from a buffer of its own.
        struct Frame
        {
            const std::uint8_t *data;
            std::size_t copyAt;
            std::size_t length;
            timestamp::Applied stamp; // timestamp::classify() of it
            std::uint32_t seconds;    // timestamp::secondsCode() of it, for a time stamp
        };
        std::vector<Frame> frames;
        std::vector<std::uint8_t> copies;
        // What loading every frame of the chunk into a FrameBuffer in turn leaves there: these
        // frames loaded in this order (a frame of L bytes sets slots 1..min(L, 512), so only
        // those no later frame reaches as far count). Worked out here, where the frames are.
        std::vector<std::size_t> bufferFrames;
        std::uint64_t end = 0;     // bytes of the log framed with this chunk
        std::uint64_t skipped = 0; // the framer's skippedBytes() after it
        bool last = false;         // the frames finish() gave; no bytes of the log
        bool outOfMemory = false;  // the framing ran out of memory after `frames`

        std::span<const std::uint8_t> frame(std::size_t i) const
        {
            const Frame &f = frames[i];
            return {f.data ? f.data : copies.data() + f.copyAt, f.length};
        }
    };

    // Frames `size` bytes at `log` from `from` on, `chunk` bytes at a time, then finishes.
    FramingThread(const std::uint8_t *log, std::uint64_t size, std::uint64_t from,
                  std::uint64_t chunk, LogFramer &framer);
    // Stops the framing where it is and waits for the thread.
    ~FramingThread();
    FramingThread(const FramingThread &) = delete;
    FramingThread &operator=(const FramingThread &) = delete;

    // The next chunk's frames, waiting for them; false after the last one, or after one that ran
    // out of memory.
    bool next(Chunk &chunk);

private:
    static constexpr std::size_t kAhead = 3;

    void run();
    // False when the taker has gone.
    bool hand(Chunk &&chunk);
    // Frames the next chunk, or finishes; false when the log was finished, or the memory ran
    // out, before.
    bool frameNext(Chunk &chunk);

    const std::uint8_t *m_log;
    std::uint64_t m_size;
    std::uint64_t m_at; // the next byte to frame
    std::uint64_t m_chunk;
    LogFramer &m_framer;
    bool m_ended = false;
    std::vector<std::uint8_t> m_tail; // the log's last bytes, with padding
    timetext::Reader m_timeReader;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Chunks framed and not yet taken: m_count of them from m_first on, round the ring.
    std::array<Chunk, kAhead> m_ready;
    std::size_t m_first = 0;
    std::size_t m_count = 0;
    bool m_done = false;    // the framing thread handed its last chunk
    bool m_stopped = false; // the taker wants no more
    std::thread m_thread;
};

} // namespace torven
