// SPDX-License-Identifier: GPL-3.0-or-later

// What the program reads back from its own settings file, on any bytes in that file: it must
// neither crash nor take long, and every value is one it can use. At most eight recent batches,
// none of them empty; a port from 1 to 65535; a host that is not blank.
//
// Input: the settings file's bytes.

#include "FuzzCheck.h"

#include "config/UserSettings.h"

#include <cstdint>

#include <QFile>
#include <QTemporaryDir>

using namespace torven;

#if defined(__clang__)
// A stored "@Variant(…)" list claims its length, and Qt's decoder asks for room for all of it at
// once (a claim of 2^32 strings asks for 96 GiB); it copes with the refusal and reads nothing. A
// refused allocation is the program's case too, not a finding here.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QTemporaryDir dir;
    static int run = 0;
    // A new name each run: QSettings keeps a file it has read in a cache of its own.
    const QString path = dir.filePath(QStringLiteral("settings-%1.conf").arg(run++));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) ==
                   static_cast<qint64>(size));
    }
    {
        const config::UserSettings settings(path);
        const QList<QStringList> batches = settings.recentBatches();
        FUZZ_CHECK(batches.size() <= config::UserSettings::kMaxRecentBatches);
        for (const QStringList &batch : batches)
            FUZZ_CHECK(!batch.isEmpty());
        FUZZ_CHECK(settings.livePort() >= 1);
        FUZZ_CHECK(!settings.liveHost().trimmed().isEmpty());
        (void)settings.lastFolder();
    }
    QFile::remove(path);
    return 0;
}
