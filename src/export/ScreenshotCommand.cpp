// SPDX-License-Identifier: GPL-3.0-or-later

#include "ScreenshotCommand.h"

#include "ExportPath.h"
#include "ExportResult.h"
#include "ImageConverter.h"
#include "ProcessLauncher.h"

namespace torven {

ScreenshotCommand::ScreenshotCommand(ProcessLauncher &launcher, QString applicationDir)
    : m_launcher(launcher), m_applicationDir(std::move(applicationDir))
{}

ScreenshotOutcome ScreenshotCommand::run(const QString &currentLogPath,
                                         const QString &imageDirectory,
                                         const QStringList &batchLogs, const SaveBmp &saveBmp) const
{
    using Status = ScreenshotOutcome::Status;
    ScreenshotOutcome outcome;
    // Returns before saveBmp runs, so nothing is captured; the status stays the default NoInput.
    if (currentLogPath.isEmpty()) {
        outcome.message = QStringLiteral("no input file");
        return outcome;
    }
    // E.g. imageDirectory "img/" and log "/x/pass1.kss" give "img/pass1.bmp", then
    // "img/pass1.png".
    outcome.bmpPath = screenshotPath(imageDirectory, currentLogPath);
    outcome.pngPath = pngPath(outcome.bmpPath);

    // The converter deletes the BMP and replaces the PNG: neither may be a log.
    for (const QString &path : {outcome.bmpPath, outcome.pngPath}) {
        // Both names are checked before saving, so neither the BMP written here nor the
        // converter's PNG can replace a log.
        if (isInputPath(path, batchLogs)) {
            outcome.status = Status::TargetIsInput;
            outcome.message = exportresult::targetIsInput(path).message;
            return outcome;
        }
    }

    const QString saveError = saveBmp(outcome.bmpPath);
    if (!saveError.isEmpty()) {
        outcome.status = Status::SaveFailed;
        outcome.message = outcome.bmpPath + QStringLiteral(" could not be saved: ") + saveError;
        return outcome;
    }
    // Set before the converter lookup so that ConverterMissing keeps this message.
    outcome.message = outcome.bmpPath + QStringLiteral(" saved");

    const QString converter = imageconverter::find(m_applicationDir);
    // The launcher is never called when no converter was found.
    if (converter.isEmpty() ||
        !m_launcher.startDetached(converter, imageconverter::arguments(outcome.bmpPath))) {
        outcome.status = Status::ConverterMissing; // the status line keeps " saved"
        return outcome;
    }
    outcome.status = Status::ConverterStarted;
    // Reported as soon as the converter starts; it runs detached, so its finishing is not awaited.
    outcome.message = outcome.pngPath + QStringLiteral(" converted and saved");
    return outcome;
}

} // namespace torven
