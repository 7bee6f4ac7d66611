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
    Tlm
};

struct CliOptions
{
    OutputFormat format = OutputFormat::Csv;
    qint64 tlmBeacon = 0; // --tlm N, 1-based; checked against the beacons once the logs are read
    QString outputPath;   // empty: standard output
    QStringList logs;
    QString connect;    // --connect HOST:PORT: frames from a KISS TCP server instead of logs
    QString serial;     // --serial DEVICE[:BAUD]: frames from a serial TNC instead of logs
    QString recordPath; // --record FILE: every frame received is appended to FILE
    bool retry = false; // --retry: a failed or lost connection is made again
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
