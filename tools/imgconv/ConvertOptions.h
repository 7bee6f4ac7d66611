// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include "ConvertProblem.h"

namespace torven::imgconv {

struct ConvertOptions
{
    QString outputFormat;                 // "png"
    std::optional<QRgb> transparentColor; // opaque RGB that becomes fully transparent
    int maxColors = 0;                    // 0: keep every colour
    bool quiet = false;
    bool deleteInput = false;
    QString inputPath;
    bool help = false;    // --help: nothing else is done
    bool version = false; // --version: nothing else is done
};

struct ParsedOptions
{
    ConvertOptions
        options; // filled as far as the arguments allowed, so -quiet holds even on errors
    QList<ConvertProblem> problems;

    bool ok() const { return problems.isEmpty(); }
};

// Reads "-out png -transpcolor R G B -colors N -quiet -D FILE" in any order of the options.
// `arguments` excludes the program name.
ParsedOptions parseOptions(const QStringList &arguments);

QString usageText();

} // namespace torven::imgconv
