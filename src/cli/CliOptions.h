#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace torven::cli {

enum class OutputFormat { Csv, Frames, Json };

struct CliOptions
{
    OutputFormat format = OutputFormat::Csv;
    QString outputPath; // empty: standard output
    QStringList logs;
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
