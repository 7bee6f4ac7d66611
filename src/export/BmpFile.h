// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QImage;

namespace torven {

// Saves the picture as a BMP file, replacing a file of that name only once it was written
// completely. An empty text on success, else why it failed. Needs Qt Gui: it lives in its own small
// library so the other exports stay Qt Core only.
QString saveBmp(const QImage &image, const QString &path);

} // namespace torven
