// SPDX-License-Identifier: GPL-3.0-or-later

#include "Controls.h"

#include "UiLook.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

namespace torven::ui {

// Qt reads `name` as Latin-1 here, and the index is written in decimal with no padding or sign
// beyond what `arg` gives.
QString arrayName(const char *name, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

QLabel *addLabel(QWidget *parent, const QString &name, const QRect &geometry, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackground(label, colors::kWindow);
    return label;
}

QLineEdit *addReadOnlyBox(QWidget *parent, const QString &name, const QRect &geometry, bool border)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    box->setReadOnly(true);
    box->setFrame(border);
    // Without a frame the text margins go to zero, so the text starts at the box's left edge as a
    // label's would.
    if (!border)
        box->setTextMargins(0, 0, 0, 0);
    setFieldBackground(box, colors::kWindow);
    return box;
}

void setBoxText(QLineEdit *box, const QString &text)
{
    box->setText(text);
    // `setText` leaves the cursor after the last character, which scrolls a text longer than the
    // box to its end. Putting the cursor at 0 brings the start back into view.
    box->setCursorPosition(0);
}

int textRoom(const QLineEdit *box)
{
    const QMargins margins = box->textMargins();
    const int frame =
        box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) : 0;
    // The two 2s are the pixels the box keeps on either side of its text, and the final 1 is the
    // cursor. For example, a framed box whose contents are 100 pixels wide, with a frame of 2 and
    // no margins, leaves 100 - 4 - 0 - 4 - 1 = 91 pixels.
    return box->contentsRect().width() - 2 * frame - margins.left() - margins.right() - 2 * 2 - 1;
}

QFont fittingFont(const QFont &font, const QString &text, int width)
{
    // When the text already fits, the caller's font comes back as it is, with its stretch and size
    // kept.
    if (QFontMetrics(font).horizontalAdvance(text) <= width)
        return font;
    constexpr int kSmallest = 6;
    QFont fitted = font;
    // Every stretch is tried at each size before the size drops a pixel, so narrower always comes
    // before smaller. A 12-pixel font tries 12 px from Unstretched to UltraCondensed, then 11 px,
    // and so on. A font sized in points has a `pixelSize()` of -1, so the loop never runs and an
    // unchanged copy comes back.
    for (int pixels = font.pixelSize(); pixels >= kSmallest; --pixels) {
        for (int stretch : {QFont::Unstretched, QFont::SemiCondensed, QFont::Condensed,
                            QFont::ExtraCondensed, QFont::UltraCondensed}) {
            fitted.setPixelSize(pixels);
            fitted.setStretch(stretch);
            if (QFontMetrics(fitted).horizontalAdvance(text) <= width)
                return fitted;
        }
    }
    // When nothing fits, the last form tried (6 pixels, UltraCondensed) is returned anyway, and
    // the text may still overflow `width`.
    return fitted;
}

} // namespace torven::ui
