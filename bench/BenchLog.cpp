// SPDX-License-Identifier: GPL-3.0-or-later

#include "BenchLog.h"

#include "SampleLogGenerator.h"

#include <map>
#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace torven::bench {

const BenchLog &benchLog(qint64 bytes)
{
    static QTemporaryDir dir;
    static std::map<qint64, std::unique_ptr<BenchLog>> logs;
    auto &slot = logs[bytes];
    if (!slot) {
        slot = std::make_unique<BenchLog>();
        samplegen::Options options;
        options.targetBytes = bytes;
        options.seed = 64;
        slot->bytes = samplegen::generate(options);
        slot->path = dir.filePath(QStringLiteral("bench-%1.kss").arg(bytes));
        QFile file(slot->path);
        if (!file.open(QIODevice::WriteOnly) || file.write(slot->bytes) != slot->bytes.size())
            qFatal("cannot write the benchmark log %s", qPrintable(slot->path));
    }
    return *slot;
}

} // namespace torven::bench
