// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ConfIni.h"
#include "Locations.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace torven::config {

// The settings the program starts with. Read once, at start, and only here.
struct Settings
{
    // Prefix of screenshot file names: used as it stands, no separator added or removed.
    QString imageDirectory;
    // The default image folder below the user's Pictures folder: made when the first screenshot
    // is saved, not before.
    bool createImageDirectory = false;
    bool screenshotButtonVisible = true;
};

struct SettingsResult
{
    Settings settings;
    QString confIniRead;         // the conf.ini that was read; empty when none was
    QList<ConfProblem> problems; // nothing shows them; they say why a line had no effect
};

// The image folder: the program's folder when the program runs from a folder of its own that
// can be written; else TORVEN-1/ in the user's Pictures folder (an installed program's folder
// is no place for pictures, even for a user who may write there). The screenshot button shown.
Settings defaultSettings(const Locations &where);

// Where conf.ini is looked for, in order: beside the program (portable use), then in the user's
// configuration folder. The first one that is a regular file is read.
QStringList confIniCandidates(const Locations &where);

// The defaults, then what the first conf.ini found sets. A missing, unreadable, binary or
// oversized file never fails: the defaults stay for whatever it does not set. A conf.ini that is
// not a regular file (a FIFO, a device, a folder) is never opened, so it cannot stall the start.
SettingsResult readSettings(const Locations &where);

} // namespace torven::config
