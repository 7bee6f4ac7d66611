// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ConfIni.h"

#include <QList>
#include <QString>

namespace torven::config {

// The settings the program starts with. Read once, at start, and only here.
struct Settings
{
    // Prefix of screenshot file names: used as it stands, no separator added or removed.
    QString imageDirectory;
    bool screenshotButtonVisible = true;
};

struct SettingsResult
{
    Settings settings;
    QList<ConfProblem> problems; // nothing shows them; they say why a line had no effect
};

// The program's folder followed by "/", and the screenshot button shown.
Settings defaultSettings(const QString &programDir);

QString confIniPath(const QString &programDir);

// The defaults, then what conf.ini in programDir sets. A missing, unreadable, binary or
// oversized file never fails: the defaults stay for whatever it does not set.
SettingsResult readSettings(const QString &programDir);

} // namespace torven::config
