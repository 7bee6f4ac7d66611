// SPDX-License-Identifier: GPL-3.0-or-later

#include "Settings.h"

#include "base/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace torven::config {

namespace {

QString withSeparator(const QString &dir)
{
    QString native = QDir::toNativeSeparators(dir);
    if (native.endsWith(QDir::separator()))
        return native;
    return native + QDir::separator();
}

bool isWritableFolder(const QString &dir)
{
    const QFileInfo info(dir);
    return info.isDir() && info.isWritable();
}

} // namespace

Settings defaultSettings(const Locations &where)
{
    Settings s;
    if (!where.installed && isWritableFolder(where.programDir)) {
        s.imageDirectory = withSeparator(where.programDir);
    } else {
        s.imageDirectory =
            withSeparator(where.picturesDir) + QStringLiteral("TORVEN-1") + QDir::separator();
        s.createImageDirectory = true;
    }
    s.screenshotButtonVisible = true;
    return s;
}

QStringList confIniCandidates(const Locations &where)
{
    QStringList paths{withSeparator(where.programDir) + QStringLiteral("conf.ini")};
    if (!where.userConfigDir.isEmpty())
        paths << withSeparator(where.userConfigDir) + QStringLiteral("conf.ini");
    return paths;
}

SettingsResult readSettings(const Locations &where)
{
    SettingsResult result;
    result.settings = defaultSettings(where);

    QByteArray bytes;
    for (const QString &path : confIniCandidates(where)) {
        // A dangling link counts as missing; anything else that is there is looked at.
        if (!QFileInfo::exists(path))
            continue;
        // Never opened unless regular: a FIFO without a writer would stall the start for good.
        QFile file;
        const QString problem = openRegularFile(path, file);
        if (!problem.isEmpty()) {
            // Skipped: the next place may hold a usable file.
            result.problems.append({ConfProblem::Kind::CannotRead, 0, path + ": " + problem});
            continue;
        }
        // One byte past the limit tells the parser the file goes on.
        bytes = file.read(kMaxConfBytes + 1);
        if (file.error() != QFileDevice::NoError && bytes.isEmpty()) {
            result.problems.append(
                {ConfProblem::Kind::CannotRead, 0, path + ": " + file.errorString()});
            return result;
        }
        result.confIniRead = path;
        break;
    }
    if (result.confIniRead.isEmpty())
        return result;

    const ConfIni ini = parseConfIni(bytes);
    if (ini.imagePath) {
        result.settings.imageDirectory = *ini.imagePath;
        result.settings.createImageDirectory = false;
    }
    if (ini.screenshotButton)
        result.settings.screenshotButtonVisible = *ini.screenshotButton;
    result.problems += ini.problems;
    return result;
}

} // namespace torven::config
