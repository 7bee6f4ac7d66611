#pragma once

#include "BeaconFormat.h"
#include "BeaconRecord.h"
#include "LargeAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <QByteArray>
#include <QByteArrayView>

namespace torven {

// The decoded beacons, slots numbered from 1. Slots 1..1000 exist from the start; the store grows
// past them when a batch brings more, so no beacon is ever dropped. A reset forgets the count but
// keeps every slot's contents, and a slot beyond the count shows what it last held.
//
// A slot keeps the beacon's 58 frame bytes and its reception time rather than decoded numbers and
// strings: about 80 bytes a beacon. Values and texts are decoded when read.
class RecordStore
{
public:
    static constexpr int kInitialSlots = 1000;
    static constexpr int kRxTimeLength = 19;

    RecordStore();

    int recordCount() const { return m_count; }
    // Slots that exist, filled or not: at least 1000.
    int slotCount() const { return static_cast<int>(m_slots.size()); }
    bool hasSlot(int slot) const { return slot >= 1 && slot <= slotCount(); }

    void reset() { m_count = 0; }

    // Fills the next slot from frame positions 1..58 and the reception time (cut to 19 bytes).
    void append(const std::uint8_t *payload, QByteArrayView rxTime)
    {
        // Slots beyond 1000 come into being as beacons fill them; below that they all exist.
        Slot &s = static_cast<std::size_t>(m_count) == m_slots.size() ? newSlot()
                                                                      : m_slots[static_cast<std::size_t>(m_count)];
        std::memcpy(s.payload, payload, kBeaconPayloadLength);
        const auto n = static_cast<std::size_t>(std::min<qsizetype>(rxTime.size(), kRxTimeLength));
        if (n > 0)
            std::memcpy(s.rx, rxTime.data(), n);
        s.rxLength = static_cast<std::uint8_t>(n);
        s.filled = true;
        ++m_count;
    }
    // Room for `more` records beyond the count without reallocating.
    void reserveMore(qsizetype more);

    // Whole record of an existing slot; a slot never filled gives zeros and empty texts.
    BeaconRecord record(int slot) const;
    double value(int slot, int index) const;
    QByteArrayView rxTime(int slot) const;

private:
    struct Slot
    {
        std::uint8_t payload[kBeaconPayloadLength];
        std::uint8_t rxLength;
        char rx[kRxTimeLength];
        bool filled;
    };
    static_assert(sizeof(Slot) == kBeaconPayloadLength + kRxTimeLength + 2);

public:
    // What one record costs in the store.
    static constexpr std::size_t kSlotBytes = sizeof(Slot);

private:

    const Slot &slotRef(int slot) const { return m_slots[static_cast<std::size_t>(slot - 1)]; }
    Slot &newSlot();

    LargeArray<Slot> m_slots;
    int m_count = 0;
};

} // namespace torven
