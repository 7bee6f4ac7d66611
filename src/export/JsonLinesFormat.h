// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QIODevice;

namespace torven {

class RecordStore;

// One JSON object per record and line (LF), for scripts:
// {"record":1,"rxTime":"…","callSigns":"…","beaconText":"…","mode":"NORM",
//  "parameters":{"OBC Mode":{"value":1,"unit":""},…}}
// Texts are the received bytes as Latin-1 characters, written as UTF-8; numbers use ".".
namespace jsonlines {
bool write(QIODevice &out, const RecordStore &records);
}

} // namespace torven
