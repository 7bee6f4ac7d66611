// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFile>
#include <QString>

namespace torven {

// Opens `path` for reading into `file` only when it is a regular file: a device (/dev/zero)
// never ends and a FIFO without a writer blocks in open. The name is looked at before the open,
// and what was opened is looked at again, since the name may change hands in between; the open
// itself cannot block. An empty text on success; else why not: "it is a folder", "not a regular
// file" or the system's reason.
QString openRegularFile(const QString &path, QFile &file,
                        QIODevice::OpenMode extraMode = QIODevice::NotOpen);

} // namespace torven
