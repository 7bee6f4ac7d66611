// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

#include <QString>
#include <QStringList>

namespace torven {

class ProcessLauncher;

struct ScreenshotOutcome
{
    enum class Status
    {
        NoInput,          // no log read yet: nothing captured
        TargetIsInput,    // the BMP or its PNG would replace a log of the batch: nothing captured
        SaveFailed,       // the BMP could not be saved; no converter started
        ConverterMissing, // BMP saved, but no converter could be started: show the error box
        ConverterStarted, // BMP saved and the converter runs on its own
    };

    Status status = Status::NoInput;
    QString bmpPath;
    QString pngPath;
    QString message; // the status line after the command

    bool showConverterError() const { return status == Status::ConverterMissing; }
};

// The "S" button without its widgets: the window hands in how to capture and save the picture.
class ScreenshotCommand
{
public:
    // Captures the window and saves it as a BMP at the path; an empty text on success, else why it
    // failed.
    using SaveBmp = std::function<QString(const QString &bmpPath)>;

    // `applicationDir` is where the bundled converter lies: the running program's folder.
    ScreenshotCommand(ProcessLauncher &launcher, QString applicationDir);

    // `imageDirectory` is the plain prefix of the image names; `batchLogs` the logs of the batch
    // read last. `saveBmp` runs only when there is something to capture.
    ScreenshotOutcome run(const QString &currentLogPath, const QString &imageDirectory,
                          const QStringList &batchLogs, const SaveBmp &saveBmp) const;

private:
    ProcessLauncher &m_launcher;
    QString m_applicationDir;
};

} // namespace torven
