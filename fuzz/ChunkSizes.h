// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <algorithm>
#include <cstdint>

#include <QtGlobal>

namespace torven::fuzzref {

// Chunk sizes: mostly a few bytes, now and then many or all that is left, so frames, escapes and
// FENDs fall on every kind of read boundary. The same seed gives the same sizes.
class ChunkSizes
{
public:
    explicit ChunkSizes(std::uint32_t seed) : m_state(seed * 2654435761u + 1) {}

    qint64 next(qint64 left)
    {
        qint64 n = 0;
        switch (random() % 8) {
        case 0:
            n = left;
            break;
        case 1:
            n = 1 + random() % 4096;
            break;
        default:
            n = 1 + random() % 17;
        }
        return std::min(n, left);
    }

    // True once in about `oneIn` calls.
    bool chance(std::uint32_t oneIn) { return random() % oneIn == 0; }

private:
    std::uint32_t random()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }

    std::uint32_t m_state;
};

} // namespace torven::fuzzref
