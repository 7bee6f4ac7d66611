// SPDX-License-Identifier: GPL-3.0-or-later

#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace torven::config {

namespace {

QString withSeparator(const QString &dir)
{
    const QString native = QDir::toNativeSeparators(dir);
    if (native.endsWith(QDir::separator()))
        return native;
    return native + QDir::separator();
}

} // namespace

Settings defaultSettings(const QString &programDir)
{
    Settings s;
    s.imageDirectory = withSeparator(programDir);
    s.screenshotButtonVisible = true;
    return s;
}

QString confIniPath(const QString &programDir)
{
    return withSeparator(programDir) + QStringLiteral("conf.ini");
}

SettingsResult readSettings(const QString &programDir)
{
    SettingsResult result;
    result.settings = defaultSettings(programDir);

    const QString path = confIniPath(programDir);
    if (!QFileInfo::exists(path))
        return result;
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        const QString reason =
            QFileInfo(path).isDir() ? QStringLiteral("it is a folder") : file.errorString();
        result.problems.append({ConfProblem::Kind::CannotRead, 0, reason});
        return result;
    }
    // One byte past the limit tells the parser the file goes on.
    const QByteArray bytes = file.read(kMaxConfBytes + 1);
    if (file.error() != QFileDevice::NoError && bytes.isEmpty()) {
        result.problems.append({ConfProblem::Kind::CannotRead, 0, file.errorString()});
        return result;
    }

    const ConfIni ini = parseConfIni(bytes);
    if (ini.imagePath)
        result.settings.imageDirectory = *ini.imagePath;
    if (ini.screenshotButton)
        result.settings.screenshotButtonVisible = *ini.screenshotButton;
    result.problems += ini.problems;
    return result;
}

} // namespace torven::config
