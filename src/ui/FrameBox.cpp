// SPDX-License-Identifier: GPL-3.0-or-later

#include "FrameBox.h"

#include <QPainter>

namespace torven::ui {

namespace {
constexpr QColor kEtchDark{160, 160, 160};
constexpr QColor kEtchLight{255, 255, 255};
constexpr int kCaptionLeft = 8;
constexpr int kCaptionPadding = 2;
} // namespace

FrameBox::FrameBox(QWidget *parent) : QGroupBox(parent) {}

void FrameBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    // Half a line's height puts the border's top edge through the middle of the caption.
    const int mid = fm.height() / 2;
    // Trimming 2 pixels from the right and bottom leaves room for the light copy drawn one pixel
    // lower and to the right.
    const QRect border = rect().adjusted(0, mid, -2, -2);
    p.setPen(kEtchDark);
    p.drawRect(border);
    p.setPen(kEtchLight);
    // The dark line with a light line offset by one pixel gives the etched look.
    p.drawRect(border.translated(1, 1));

    const QString caption = title();
    if (caption.isEmpty())
        return;
    const int width = fm.horizontalAdvance(caption) + 2 * kCaptionPadding;
    const QRect captionRect(kCaptionLeft - kCaptionPadding, 0, width, fm.height());
    // Filling the caption's box with the window brush hides the border behind it. The box starts
    // at x = 6 and is 2 pixels wider than the text on either side.
    p.fillRect(captionRect, palette().brush(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(captionRect, Qt::AlignCenter | Qt::TextSingleLine, caption);
}

} // namespace torven::ui
