// SPDX-License-Identifier: GPL-3.0-or-later

#include "ImageConverter.h"

#include "config/Locations.h"

#include <QStandardPaths>

namespace torven::imageconverter {

QStringList arguments(const QString &bmpPath)
{
    // A relative name that begins with "-" would read as an option.
    const QString path =
        bmpPath.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + bmpPath : bmpPath;
    return {QStringLiteral("-out"),
            QStringLiteral("png"),
            QStringLiteral("-transpcolor"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("-colors"),
            QStringLiteral("256"),
            QStringLiteral("-quiet"),
            QStringLiteral("-D"),
            path};
}

QString find(const QString &applicationDir)
{
    QString preferred = QStandardPaths::findExecutable(QString::fromLatin1(kPreferredName));
    if (!preferred.isEmpty())
        return preferred;
    // Beside the program in a build or portable folder; in the helper folder once installed.
    return QStandardPaths::findExecutable(
        QString::fromLatin1(kBundledName),
        {applicationDir, config::installedHelperDir(applicationDir)});
}

} // namespace torven::imageconverter
