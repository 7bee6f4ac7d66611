// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordStore.h"

#include "BeaconPayload.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace torven {

RecordStore::RecordStore()
{
    m_slots.reserve(kInitialSlots);
    for (int i = 0; i < kInitialSlots; ++i)
        m_slots.push_back(Slot{});
}

void RecordStore::reserveMore(qsizetype more)
{
    const auto wanted = static_cast<std::size_t>(m_count) + static_cast<std::size_t>(more);
    if (wanted > m_slots.capacity())
        m_slots.reserve(wanted);
}

void RecordStore::append(const std::uint8_t *payload, QByteArrayView rxTime)
{
    const auto index = static_cast<std::size_t>(m_count);
    const std::size_t chunk = index / kOwnChunkSlots;
    if (chunk >= m_ownPayloads.size())
        m_ownPayloads.resize(chunk + 1);
    if (!m_ownPayloads[chunk])
        m_ownPayloads[chunk] = std::make_unique<std::uint8_t[]>(kOwnChunkSlots * kBeaconPayloadLength);
    std::uint8_t *own = m_ownPayloads[chunk].get() + (index % kOwnChunkSlots) * kBeaconPayloadLength;
    std::memcpy(own, payload, kBeaconPayloadLength);
    appendShared(own, rxTime);
}

RecordStore::Slot &RecordStore::newSlot()
{
    if (m_count == std::numeric_limits<int>::max())
        throw std::length_error("record store full");
    return m_slots.grow();
}

BeaconRecord RecordStore::record(int slot) const
{
    const Slot &s = slotRef(slot);
    BeaconRecord r;
    if (s.payload == nullptr)
        return r;
    for (int i = 0; i < kParameterCount; ++i)
        r.values[static_cast<std::size_t>(i)] = payload::value(s.payload, i);
    r.callSigns = payload::callSigns(s.payload);
    r.rxTime = QString::fromLatin1(s.rx, s.rxLength);
    r.beaconText = payload::beaconText(s.payload);
    return r;
}

double RecordStore::value(int slot, int index) const
{
    const Slot &s = slotRef(slot);
    return s.payload != nullptr ? payload::value(s.payload, index) : 0.0;
}

QByteArrayView RecordStore::rxTime(int slot) const
{
    const Slot &s = slotRef(slot);
    return QByteArrayView(s.rx, s.rxLength);
}

} // namespace torven
