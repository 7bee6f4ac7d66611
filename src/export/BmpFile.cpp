// SPDX-License-Identifier: GPL-3.0-or-later

#include "BmpFile.h"

#include "AtomicFileWriter.h"

#include <QImage>
#include <QImageWriter>

namespace torven {

// A null image is refused with a reason of its own before any file is touched; otherwise the BMP
// is written whole through AtomicFileWriter or not at all.
QString saveBmp(const QImage &image, const QString &path)
{
    if (image.isNull())
        return QStringLiteral("nothing was captured");
    const WriteOutcome outcome = AtomicFileWriter().write(
        path, [&](QIODevice &out) { return QImageWriter(&out, "bmp").write(image); });
    return outcome.ok ? QString() : outcome.reason;
}

} // namespace torven
