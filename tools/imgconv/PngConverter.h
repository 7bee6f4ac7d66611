// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

#include "ConvertOptions.h"

class QIODevice;
class QImage;

namespace torven::imgconv {

struct ConvertResult
{
    QString outputPath;
    std::optional<ConvertProblem> problem;

    bool ok() const { return !problem.has_value(); }
};

// Reads the input picture, reduces its colours, writes the PNG beside it and, with -D, deletes
// the input; the input is deleted only once the PNG is completely in place, and only when it is
// still the very file that was read (a newer picture saved under its name stays). When the input
// is replaced or removed before the PNG is in place, nothing is written and nothing deleted.
class PngConverter
{
public:
    explicit PngConverter(ConvertOptions options) : m_options(std::move(options)) {}
    virtual ~PngConverter() = default;

    ConvertResult convert();

    // The input's folder and name with the extension replaced: pass1.bmp -> pass1.png,
    // shot -> shot.png.
    static QString outputPathFor(const QString &inputPath, const QString &format);

protected:
    // Writes the encoded picture; tests replace it to fail part-way through.
    virtual bool writeImage(QIODevice &device, const QImage &image, QString *error);
    // The PNG is in place and the input is about to go; tests act here as a newer screenshot
    // would.
    virtual void pngInPlace() {}

private:
    ConvertOptions m_options;
};

} // namespace torven::imgconv
