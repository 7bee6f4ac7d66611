// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

class QIODevice;

namespace torven {

class RecordStore;
struct BeaconRecord;

// One JSON object per record and line (LF), for scripts:
// {"record":1,"rxTime":"…","callSigns":"…","beaconText":"…","mode":"NORM",
//  "parameters":{"OBC Mode":{"value":1,"unit":""},…}}
// Texts are the received bytes as Latin-1 characters, written as UTF-8; numbers use ".".
namespace jsonlines {
// Appends the line of record number `record`, LF included.
void appendLine(QByteArray &out, qint64 record, const BeaconRecord &beacon);
bool write(QIODevice &out, const RecordStore &records);
} // namespace jsonlines

} // namespace torven
