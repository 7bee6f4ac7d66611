// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/BeaconRecord.h"

#include <QByteArrayView>

namespace torven {
class FrameBuffer;
}

namespace torven::testing {

// The record as the field readers (ByteFieldCodec) build it from the FrameBuffer, without
// touching a store: the reference the store's own decoding of its compact slots must agree with.
BeaconRecord decodeWithReaders(const FrameBuffer &frame, QByteArrayView lastTimeStamp);

} // namespace torven::testing
