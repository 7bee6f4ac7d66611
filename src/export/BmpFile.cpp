// SPDX-License-Identifier: GPL-3.0-or-later

#include "BmpFile.h"

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

namespace torven {

QString saveBmp(const QImage &image, const QString &path)
{
    if (image.isNull())
        return QStringLiteral("nothing was captured");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    QImageWriter writer(&file, "bmp");
    if (!writer.write(image)) {
        QString reason =
            file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace torven
