// SPDX-License-Identifier: GPL-3.0-or-later

#include "ExportPath.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

namespace torven {

namespace {

// Index where the file name starts: just past the last separator.
qsizetype fileNameStart(const QString &path)
{
    qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    cut = std::max(cut, path.lastIndexOf(QLatin1Char('\\')));
#endif
    return cut + 1;
}

} // namespace

QString exportPath(const QString &logPath, const QString &extension)
{
    if (logPath.isEmpty())
        return {};
    const qsizetype nameStart = fileNameStart(logPath);
    const qsizetype dot = logPath.indexOf(QLatin1Char('.'), nameStart);
    return (dot < 0 ? logPath : logPath.left(dot)) + extension;
}

QString screenshotPath(const QString &imageDirectory, const QString &logPath)
{
    QString name = logPath.mid(fileNameStart(logPath));
    name.replace(QLatin1String("kss"), QLatin1String("bmp"));
    if (!name.endsWith(QLatin1String(".bmp")))
        name += QLatin1String(".bmp");
    return imageDirectory + name;
}

QString pngPath(const QString &bmpPath)
{
    const QString base = bmpPath.endsWith(QLatin1String(".bmp")) ? bmpPath.chopped(4) : bmpPath;
    return base + QLatin1String(".png");
}

bool isInputPath(const QString &target, const QStringList &inputs)
{
    const QFileInfo targetInfo(target);
    const QString targetAbsolute = QDir::cleanPath(targetInfo.absoluteFilePath());
    const QString targetCanonical = targetInfo.canonicalFilePath(); // empty when it does not exist
    for (const QString &input : inputs) {
        const QFileInfo inputInfo(input);
        if (QDir::cleanPath(inputInfo.absoluteFilePath()) == targetAbsolute)
            return true;
        if (!targetCanonical.isEmpty() && inputInfo.canonicalFilePath() == targetCanonical)
            return true;
    }
    return false;
}

} // namespace torven
