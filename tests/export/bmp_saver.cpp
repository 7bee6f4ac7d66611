// SPDX-License-Identifier: GPL-3.0-or-later

// A program that saves one screenshot-sized picture the way the window does: the tests run it
// under real limits (a file-size limit, a full disk) that cannot be set inside the test itself.
// Usage: bmp_saver FILE. Exit status 0 when saved, 1 with the reason on standard error.
#include "export/AtomicFileWriter.h"
#include "export/BmpFile.h"

#include <cstdio>

#include <QImage>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: bmp_saver FILE\n", stderr);
        return 2;
    }
    torven::reportFileSizeLimitAsWriteError(); // as the window does
    QImage picture(688, 504, QImage::Format_RGB32);
    picture.fill(qRgb(240, 240, 240));
    for (int x = 0; x < picture.width(); ++x)
        picture.setPixel(x, x % picture.height(), qRgb(0, 0, 192));
    const QString reason = torven::saveBmp(picture, QString::fromLocal8Bit(argv[1]));
    if (reason.isEmpty())
        return 0;
    std::fprintf(stderr, "bmp_saver: %s\n", qPrintable(reason));
    return 1;
}
