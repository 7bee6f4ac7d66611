// SPDX-License-Identifier: GPL-3.0-or-later

#include "ScreenshotCanvas.h"

#include "UiLook.h"

#include <QPainter>

namespace torven::ui {

namespace {
constexpr QRect kFirstRect{784, 168, 73, 41};
} // namespace

ScreenshotCanvas::ScreenshotCanvas(QWidget *client) : QWidget(client)
{
    setObjectName(QStringLiteral("Picture2"));
    // The canvas sits at this rectangle until cover() stretches it over the client area.
    setGeometry(kFirstRect);
}

void ScreenshotCanvas::prepare()
{
    hide();
    // The image is still null here, so fitImage() gives it the widget's current size, filled with
    // the window colour.
    fitImage();
}

void ScreenshotCanvas::cover(const QSize &clientSize)
{
    setGeometry(QRect(QPoint(0, 0), clientSize));
    // Before prepare() there is no image, and none is made here.
    if (!m_image.isNull())
        fitImage();
}

void ScreenshotCanvas::fitImage()
{
    if (m_image.size() == size())
        return;
    QImage grown(size(), QImage::Format_RGB32);
    grown.fill(colors::kWindow);
    // The old pixels go to the top-left of the new image: growing keeps them all, and shrinking
    // crops the right and bottom.
    if (!m_image.isNull()) {
        QPainter p(&grown);
        p.drawImage(0, 0, m_image);
    }
    m_image = grown;
}

void ScreenshotCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, m_image);
}

} // namespace torven::ui
