// SPDX-License-Identifier: GPL-3.0-or-later

#include "ProcessLauncher.h"

#include <QProcess>

namespace torven {

bool DetachedProcessLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    // Each list entry reaches the program as its own argument; false when starting failed.
    return QProcess::startDetached(program, arguments);
}

} // namespace torven
