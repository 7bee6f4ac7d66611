// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace torven {

// What an export command did, and the one message it puts into the status line.
struct ExportResult
{
    enum class Status
    {
        NoInput,       // no log read yet: nothing touched
        NoBeacon,      // the logs read hold no beacon to report: nothing touched
        TargetIsInput, // the output would replace a log of the batch: nothing touched
        Written,
        Failed, // the old file, if any, is left as it was
    };

    Status status = Status::NoInput;
    QString path;    // the output path; empty for NoInput
    QString message; // for the status line

    bool written() const { return status == Status::Written; }
};

namespace exportresult {

ExportResult noInput();
ExportResult noBeacon();
ExportResult targetIsInput(const QString &path);
ExportResult written(const QString &path);
// Written, with `leftOut` beacons left out because their log changed on disk.
ExportResult writtenWithout(const QString &path, int leftOut);
// The beacon to report can no longer be read: nothing touched.
ExportResult beaconLost(int beacon);
ExportResult failed(const QString &path, const QString &reason);

} // namespace exportresult
} // namespace torven
