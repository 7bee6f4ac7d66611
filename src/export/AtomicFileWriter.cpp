// SPDX-License-Identifier: GPL-3.0-or-later

#include "AtomicFileWriter.h"

#include <QSaveFile>

namespace torven {

WriteOutcome AtomicFileWriter::write(const QString &path, const Content &content) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, file.errorString()};

    std::unique_ptr<QIODevice> filter = m_filter ? m_filter(file) : nullptr;
    QIODevice &out = filter ? *filter : static_cast<QIODevice &>(file);
    if (!content(out)) {
        // The device that refused knows why; the file's own error is the fallback.
        QString reason = out.errorString();
        if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
            reason = file.errorString();
        file.cancelWriting();
        return {false, reason};
    }
    filter.reset();
    if (!file.commit())
        return {false, file.errorString()};
    return {true, {}};
}

} // namespace torven
