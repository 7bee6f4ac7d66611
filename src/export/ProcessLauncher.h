// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

namespace torven {

// Starts an outside program without waiting for it. The window's tests put a fake in its place.
class ProcessLauncher
{
public:
    virtual ~ProcessLauncher() = default;
    // `program` gets `arguments` one by one, never through a shell. False when it could not be
    // started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
};

class DetachedProcessLauncher : public ProcessLauncher
{
public:
    bool startDetached(const QString &program, const QStringList &arguments) override;
};

} // namespace torven
