// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

namespace torven::app {

// What `torven1 [options] [LOG...]` asks for.
struct CommandLine
{
    enum class Action
    {
        Run,        // open the window, then read `logs` as one batch (none: just the window)
        Help,       // print `text` on standard output, exit 0, no window
        Version,    // the same
        UsageError, // print `text` (one line and where to get help) on standard error, exit 2
    };

    Action action = Action::Run;
    QStringList logs; // full paths, in the order given
    QString text;
};

inline constexpr int kExitUsage = 2;

// Reads the arguments (the program's name first) before any window exists, so that --help,
// --version and a wrong option work without a display. The window system's own options
// (-platform, -display, -style, ...) are known and left to it. Relative log names are taken from
// `workingDir`. The arguments are those of programargs::fromArgv(), bytes that are not UTF-8
// kept, so that an error shows them as every other program of the project does.
CommandLine parseCommandLine(const QStringList &arguments, const QString &workingDir);

} // namespace torven::app
