// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace torven::config {

// The program's name on the system: it names the user's configuration folder
// ($XDG_CONFIG_HOME/torven1) and the settings file in it.
inline constexpr const char *kApplicationName = "torven1";

// Gives the running program its name, so that the user's configuration folder is
// $XDG_CONFIG_HOME/torven1 (no organisation folder above it).
void applyApplicationIdentity();

// Where the program finds and keeps its files.
struct Locations
{
    QString programDir;       // holds the program; a conf.ini here wins (portable use)
    QString userConfigDir;    // conf.ini when none lies beside the program
    QString picturesDir;      // screenshots go below it when the program's folder is not for them
    QString userSettingsFile; // empty: the user's own settings under the application id
    QString stationFile;      // empty: $XDG_CONFIG_HOME/torven1/station.ini
    QString outboxFile;       // empty: $XDG_DATA_HOME/torven1/outbox.sqlite
    bool installed = false;   // the program runs from an installed tree, not a portable folder

    // The running program's places: its folder, and the user's folders from the environment.
    static Locations forProgram(const QString &programDir);
    // Everything in one folder, nothing from the user's own folders: for benchmarks and tools
    // that must neither read nor change what the user keeps.
    static Locations selfContained(const QString &dir);
};

// $XDG_CONFIG_HOME/torven1 (Qt's application configuration folder under the program's name).
QString userConfigDir();

// True when programDir/<relative helper folder> exists: the layout `cmake --install` makes.
bool isInstalledTree(const QString &programDir);

// The folder of the program's internal helpers in an installed tree beside programDir.
QString installedHelperDir(const QString &programDir);

} // namespace torven::config
