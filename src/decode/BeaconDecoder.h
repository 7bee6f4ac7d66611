// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "FrameBuffer.h"
#include "RecordStore.h"

#include <algorithm>

#include <QByteArrayView>

namespace torven {

// Turns the 59-byte frame held in the FrameBuffer into the next record of the store. It checks
// nothing: every 59-byte frame is a beacon, whatever its command byte, addresses or PID.
class BeaconDecoder
{
public:
    explicit BeaconDecoder(RecordStore &store) : m_store(store) {}

    void decode(const FrameBuffer &frame, QByteArrayView lastTimeStamp)
    {
        // The store keeps frame positions 1..58 and decodes them when read.
        m_store.append(frame.data(), rxTime(lastTimeStamp));
    }

    // The same frame, whose 59 bytes the caller also keeps unchanged for as long as the store
    // lives, at frameOffset of the store's frames (the raw frame list does): the record refers
    // to them instead of copying them, and to its reception time where that lies in the frames
    // too.
    void decodeKept(std::uint64_t frameOffset, const RecordStore::Stamp &stamp)
    {
        m_store.appendKept(frameOffset + 1, stamp);
    }
    // The same with the stamp's time worked out already (RecordStore::rxSecondsCodeOf()).
    void decodeKept(std::uint64_t frameOffset, const RecordStore::Stamp &stamp,
                    std::uint32_t seconds)
    {
        m_store.appendKept(frameOffset + 1, stamp, seconds);
    }
    // The same with a reception time that lives nowhere else.
    void decodeKept(std::uint64_t frameOffset, QByteArrayView lastTimeStamp)
    {
        m_store.appendKept(frameOffset + 1, rxTime(lastTimeStamp));
    }

private:
    static QByteArrayView rxTime(QByteArrayView lastTimeStamp)
    {
        return lastTimeStamp.first(
            std::min<qsizetype>(lastTimeStamp.size(), RecordStore::kRxTimeLength));
    }

    RecordStore &m_store;
};

} // namespace torven
