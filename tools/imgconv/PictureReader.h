// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>

namespace torven::imgconv {

struct ReadPicture
{
    QImage image; // null when the picture could not be read whole
    QString error;
};

// Reads the picture a file holds. A BMP must hold every byte its header promises: one cut short
// is refused rather than taken with its missing rows in some colour. Run-length BMPs are decoded
// here: their runs may skip pixels (end of line, end of picture, delta), and the image readers
// leave such pixels as whatever the memory held. Here every pixel the runs leave out is
// `background`, or, without one, the BMP's first palette colour. Other pictures go to Qt's
// readers.
ReadPicture readPicture(const QByteArray &content, std::optional<QRgb> background);

} // namespace torven::imgconv
