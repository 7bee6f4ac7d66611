// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace torven::cli {

enum class OutputFormat
{
    Csv,
    Frames,
    Json,
    Tlm,
    Violations,
    Passes
};

struct CliOptions
{
    OutputFormat format = OutputFormat::Csv;
    qint64 tlmBeacon = 0;    // --tlm N, 1-based; checked against the beacons once the logs are read
    QString outputPath;      // empty: standard output
    QString limitsPath;      // --limits FILE for --violations; empty: the user's limits file
    double gapSeconds = 600; // --gap SECONDS for --passes
    QStringList logs;
    QString connect;    // --connect HOST:PORT: frames from a KISS TCP server instead of logs
    QString serial;     // --serial DEVICE[:BAUD]: frames from a serial TNC instead of logs
    QString recordPath; // --record FILE: every frame received is appended to FILE
    bool retry = false; // --retry: a failed or lost connection is made again
    // --standard-framing: a FEND closes a frame and opens the next, as on a live connection
    bool standardFraming = false;
    bool forward = false; // --forward: the logs' beacons to the telemetry servers
    QString stationPath;  // --station FILE: another station file
    QStringList servers;  // --server URL...: instead of the station file's servers
    int waitSeconds = 60; // --wait SECONDS: how long --forward delivers at most
    bool dryRun = false;  // --dry-run: print the requests instead of sending them
    bool help = false;
    bool version = false;
};

struct ParseOutcome
{
    std::optional<CliOptions> options;
    QString error; // set when options is empty
};

ParseOutcome parseArguments(const QStringList &arguments);
QString usageText(const QString &program);

} // namespace torven::cli
