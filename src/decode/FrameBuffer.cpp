// SPDX-License-Identifier: GPL-3.0-or-later

#include "FrameBuffer.h"

#include <algorithm>
#include <cstring>

namespace torven {

void FrameBuffer::loadAny(const std::uint8_t *frame, std::size_t length)
{
    // Length 10: bytes 1..9 fill slots 1..9 and slot 10 becomes 0. From 513 bytes on, all 512
    // slots fill and nothing is zeroed.
    if (length > 1) {
        const std::size_t count = std::min<std::size_t>(length - 1, kSlots);
        std::memcpy(m_slots.data(), frame + 1, count);
    }
    if (length >= 1 && length <= kSlots)
        m_slots[length - 1] = 0;
}

} // namespace torven
