// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

namespace torven {

// The outside program that turns the screenshot BMP into a PNG beside it (the colour 240,240,240
// transparent, at most 256 colours) and deletes the BMP.
namespace imageconverter {

inline constexpr const char *kPreferredName = "nconvert";
inline constexpr const char *kBundledName = "torven1-imgconv";
// The message box shown when no converter can be started, and its title.
inline constexpr const char *kNotFoundText = "nconvert.exe not found";
inline constexpr const char *kNotFoundTitle = "Error";

// "-out png -transpcolor 240 240 240 -colors 256 -quiet -D" and the BMP path, each its own
// argument. A relative path that begins with "-" is passed as "./-…".
QStringList arguments(const QString &bmpPath);

// The converter to start: nconvert where it is on the PATH, else torven1-imgconv in
// `applicationDir` (the running program's folder) or in the helper folder of the tree the program
// is installed in (libexec/torven1 beside bin). Empty when none is there.
QString find(const QString &applicationDir);

} // namespace imageconverter
} // namespace torven
