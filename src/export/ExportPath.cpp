// SPDX-License-Identifier: GPL-3.0-or-later

#include "ExportPath.h"

#include <algorithm>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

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

// The file a path leads to, through every symbolic link: device and inode.
std::optional<FileIdentity> identityOf(const QString &path)
{
    return path.isEmpty() ? std::nullopt : fileIdentity(QFile::encodeName(path));
}

} // namespace

QString exportPath(const QString &logPath, const QString &extension)
{
    if (logPath.isEmpty())
        return {};
    // The dots a hidden file's name starts with are part of the name: .pass1.kss gives
    // .pass1.csv, not the shared .csv.
    qsizetype nameStart = fileNameStart(logPath);
    while (nameStart < logPath.size() && logPath.at(nameStart) == QLatin1Char('.'))
        ++nameStart;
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

std::optional<FileIdentity> fileIdentity(const QByteArray &nativePath)
{
    struct stat st;
    if (nativePath.isEmpty() || ::stat(nativePath.constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

std::optional<FileIdentity> fileIdentity(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

bool isInputPath(const QString &target, const QStringList &inputs)
{
    const QString targetAbsolute = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    const std::optional<FileIdentity> targetId = identityOf(target);
    for (const QString &input : inputs) {
        // The same name counts even for a log that is gone by now.
        if (QDir::cleanPath(QFileInfo(input).absoluteFilePath()) == targetAbsolute)
            return true;
        // Any other spelling, symbolic or hard link of the same file.
        if (targetId && identityOf(input) == targetId)
            return true;
    }
    return false;
}

} // namespace torven
