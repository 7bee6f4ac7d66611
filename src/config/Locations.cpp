// SPDX-License-Identifier: GPL-3.0-or-later

#include "Locations.h"

#include <torven/paths.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace torven::config {

void applyApplicationIdentity()
{
    // Qt puts an organisation name between the configuration folder and the program's name;
    // without one the folder is exactly torven1.
    QCoreApplication::setOrganizationName(QString());
    // The same name makes the last part of the user's configuration folder.
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
}

QString userConfigDir()
{
    // The folder comes from Qt and depends on the identity set by applyApplicationIdentity(), so
    // that call comes first.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString installedHelperDir(const QString &programDir)
{
    // cleanPath folds the relative helper path into programDir, removing any "." and ".." parts.
    return QDir::cleanPath(programDir + QLatin1Char('/') +
                           QString::fromLatin1(kHelperDirFromProgramDir));
}

bool isInstalledTree(const QString &programDir)
{
    // Only the helper folder's existence as a directory decides it; a file of that name does not
    // count.
    return QFileInfo(installedHelperDir(programDir)).isDir();
}

Locations Locations::forProgram(const QString &programDir)
{
    Locations where;
    where.programDir = programDir;
    where.userConfigDir = config::userConfigDir();
    where.picturesDir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // When Qt gives no pictures folder, Pictures under the home folder is used.
    if (where.picturesDir.isEmpty())
        where.picturesDir = QDir::homePath() + QStringLiteral("/Pictures");
    where.installed = isInstalledTree(programDir);
    return where;
}

// userConfigDir stays empty, so confIniCandidates() looks for conf.ini only beside the program.
Locations Locations::selfContained(const QString &dir)
{
    Locations where;
    where.programDir = dir;
    where.picturesDir = dir + QStringLiteral("/Pictures");
    where.userSettingsFile = dir + QStringLiteral("/settings.conf");
    where.stationFile = dir + QStringLiteral("/station.ini");
    where.outboxFile = dir + QStringLiteral("/outbox.sqlite");
    return where;
}

} // namespace torven::config
