// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace torven {

// The bytes of the frame read last, in slots 1..512 (the command byte, byte 0, has no slot).
// Loading a frame writes slots 1..min(L-1, 512) and a 0 into slot L just past it; every other
// slot keeps what earlier frames left. Never cleared.
class FrameBuffer
{
public:
    static constexpr int kSlots = 512;

    // Slot k, 1..512, as the whole number 0..255 it holds.
    double slot(int k) const { return m_slots[static_cast<std::size_t>(k - 1)]; }
    std::uint8_t byteAt(int k) const { return m_slots[static_cast<std::size_t>(k - 1)]; }
    static bool hasSlot(int k) { return k >= 1 && k <= kSlots; }

    // Slots 1..512 as contiguous bytes: data()[p - 1] is slot p.
    const std::uint8_t *data() const { return m_slots.data(); }

    void load(const std::uint8_t *frame, std::size_t length)
    {
        if (length == 59) { // a beacon: a fixed-size copy the compiler turns into a few moves
            std::memcpy(m_slots.data(), frame + 1, 58);
            m_slots[58] = 0;
            return;
        }
        loadAny(frame, length);
    }

private:
    void loadAny(const std::uint8_t *frame, std::size_t length);

    std::array<std::uint8_t, kSlots> m_slots{};
};

} // namespace torven
