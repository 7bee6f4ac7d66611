// SPDX-License-Identifier: GPL-3.0-or-later

#include "ExportResult.h"

namespace torven::exportresult {

// The path stays empty, as NoInput requires; the status line shows only the fixed text.
ExportResult noInput()
{
    return {ExportResult::Status::NoInput, {}, QStringLiteral("no input file")};
}

ExportResult noBeacon()
{
    // Shares the NoBeacon status with beaconLost, so callers tell the two apart only by the
    // message.
    return {ExportResult::Status::NoBeacon, {}, QStringLiteral("no beacon to write")};
}

ExportResult targetIsInput(const QString &path)
{
    return {ExportResult::Status::TargetIsInput, path,
            path + QStringLiteral(" not written: it is one of the logs read")};
}

ExportResult written(const QString &path)
{
    return {ExportResult::Status::Written, path, path + QStringLiteral(" has been written")};
}

// The status stays Written, so written() is still true; only the message names the count, e.g.
// leftOut 3 gives "…; 3 beacons could no longer be read…".
ExportResult writtenWithout(const QString &path, int leftOut)
{
    return {ExportResult::Status::Written, path,
            path + QStringLiteral(" has been written; %1 beacons could no longer be read (their "
                                  "log changed on disk) and were left out")
                       .arg(leftOut)};
}

// NoBeacon rather than Failed, with no path, because nothing was touched.
ExportResult beaconLost(int beacon)
{
    return {ExportResult::Status::NoBeacon,
            {},
            QStringLiteral("beacon %1 could no longer be read (its log changed on disk): "
                           "nothing written")
                .arg(beacon)};
}

ExportResult failed(const QString &path, const QString &reason)
{
    return {ExportResult::Status::Failed, path,
            path + QStringLiteral(" could not be written: ") + reason};
}

} // namespace torven::exportresult
