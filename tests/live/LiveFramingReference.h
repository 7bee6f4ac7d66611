// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <vector>

namespace torven::testing {

using Bytes = std::vector<std::uint8_t>;

// The frames of a live KISS stream, one byte at a time and as plainly as the rules say them: the
// yardstick for the framer's chunked, vectorised scan.
//  - bytes before the first FEND belong to no frame;
//  - every FEND closes the frame before it and opens the next;
//  - an empty frame is no frame; a frame still open at the end is dropped;
//  - FESC TFEND gives C0, FESC TFESC gives DB, any other FESC stays and the byte after it is data.
inline std::vector<Bytes> liveReferenceFrames(const std::uint8_t *data, std::size_t size)
{
    std::vector<Bytes> frames;
    bool opened = false;
    Bytes raw;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        if (b != 0xC0) {
            if (opened)
                raw.push_back(b);
            continue;
        }
        if (opened && !raw.empty()) {
            Bytes frame;
            for (std::size_t j = 0; j < raw.size(); ++j) {
                if (raw[j] == 0xDB && j + 1 < raw.size()) {
                    const std::uint8_t next = raw[j + 1];
                    ++j;
                    if (next == 0xDC) {
                        frame.push_back(0xC0);
                    } else if (next == 0xDD) {
                        frame.push_back(0xDB);
                    } else {
                        frame.push_back(0xDB);
                        frame.push_back(next);
                    }
                } else {
                    frame.push_back(raw[j]);
                }
            }
            frames.push_back(frame);
        }
        opened = true;
        raw.clear();
    }
    return frames;
}

} // namespace torven::testing
