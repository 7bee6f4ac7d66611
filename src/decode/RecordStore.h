// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "BeaconFormat.h"
#include "BeaconRecord.h"
#include "LargeAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>

namespace torven {

// The decoded beacons, slots numbered from 1. Slots 1..1000 exist from the start; the store grows
// past them when a batch brings more, so no beacon is ever dropped. A reset forgets the count but
// keeps every slot's contents, and a slot beyond the count shows what it last held.
//
// A slot keeps where the beacon's 58 frame bytes live and its reception time rather than decoded
// numbers and strings: 32 bytes a beacon. Values and texts are decoded when read. The frame bytes
// are either copied into the store (append) or, when the caller keeps them unchanged for as long
// as the store lives, such as the raw frame list of a log session, used where they are
// (appendShared), so a log's beacons are not held twice.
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

    // Fills the next slot from frame positions 1..58 (copied) and the reception time (cut to 19
    // bytes).
    void append(const std::uint8_t *payload, QByteArrayView rxTime);

    // The same, keeping the pointer: the 58 bytes must stay valid and unchanged while the store
    // lives.
    void appendShared(const std::uint8_t *payload, QByteArrayView rxTime)
    {
        Slot &s = nextSlot();
        s.payload = payload;
        setRxTime(s, rxTime);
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
        const std::uint8_t *payload; // frame positions 1..58; null for a slot never filled
        char rx[kRxTimeLength];
        std::uint8_t rxLength;
    };

public:
    // What one record costs in the store.
    static constexpr std::size_t kSlotBytes = sizeof(Slot);

private:
    static constexpr std::size_t kOwnChunkSlots = 4096;

    const Slot &slotRef(int slot) const { return m_slots[static_cast<std::size_t>(slot - 1)]; }
    // Slots beyond 1000 come into being as beacons fill them; below that they all exist.
    Slot &nextSlot()
    {
        return static_cast<std::size_t>(m_count) == m_slots.size()
                   ? newSlot()
                   : m_slots[static_cast<std::size_t>(m_count)];
    }
    Slot &newSlot();
    static void setRxTime(Slot &s, QByteArrayView rxTime)
    {
        const auto n = static_cast<std::size_t>(std::min<qsizetype>(rxTime.size(), kRxTimeLength));
        if (n > 0)
            std::memcpy(s.rx, rxTime.data(), n);
        s.rxLength = static_cast<std::uint8_t>(n);
    }

    LargeArray<Slot> m_slots;
    // Room for the copied frame bytes, one 58-byte place per slot, in chunks that never move.
    std::vector<std::unique_ptr<std::uint8_t[]>> m_ownPayloads;
    int m_count = 0;
};

} // namespace torven
