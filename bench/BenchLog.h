// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

namespace torven::bench {

// A generated log of at least `bytes` bytes, written once to a temporary file and kept for the
// whole run, so every benchmark reads the same bytes from the page cache.
struct BenchLog
{
    QByteArray bytes;
    QString path;
};

const BenchLog &benchLog(qint64 bytes);

} // namespace torven::bench
