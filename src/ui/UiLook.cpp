// SPDX-License-Identifier: GPL-3.0-or-later

#include "UiLook.h"

#include "WindowStyle.h"

#include <optional>

#include <torven/version.h>

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace torven::ui {

QString sansFamily()
{
    // Arial-metric faces first: their widths come closest to the original window font, so every
    // caption fits its box. Then any sans-serif face at all.
    static const QString family = [] {
        // The installed families are read once, on the first call; the static keeps the chosen
        // name for the rest of the process, so faces installed later are not seen.
        const QStringList installed = QFontDatabase::families();
        // The first face in this order that is installed wins, and the match ignores case.
        for (const char *name : {"Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans"}) {
            if (installed.contains(QLatin1String(name), Qt::CaseInsensitive))
                return QString::fromLatin1(name);
        }
        // With none of them installed, this generic name and the SansSerif style hint set in
        // sansFont() leave the choice of face to Qt.
        return QStringLiteral("Sans Serif");
    }();
    return family;
}

namespace {

// Each call builds a fresh QFont, so a caller may change its copy without touching any other.
QFont sansFont(int pixelSize, bool bold)
{
    QFont font(sansFamily());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);
    // Full hinting snaps the small text to the pixel grid, close to the crisp bitmap face the
    // layout was drawn for.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

} // namespace

QFont windowFont()
{
    return sansFont(11, false);
}

QFont windowBoldFont()
{
    return sansFont(11, true);
}

QFont chartCaptionFont()
{
    return sansFont(13, true);
}

QFont titleFont()
{
    return sansFont(18, false);
}

void setBackground(QWidget *widget, const QColor &color)
{
    // Only the Window role is changed on a copy of the widget's own palette, so colours set
    // earlier, for instance by setTextColor(), are kept.
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
    // Without auto-fill the widget paints no Window colour of its own and its parent shows
    // through.
    widget->setAutoFillBackground(true);
}

void setFieldBackground(QWidget *widget, const QColor &color)
{
    QPalette p = widget->palette();
    // The colour is set in all three groups, so the box keeps it when the window is inactive or
    // the box is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, color);
    widget->setPalette(p);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette p = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::WindowText, color);
        p.setColor(group, QPalette::Text, color);
        p.setColor(group, QPalette::ButtonText, color);
    }
    widget->setPalette(p);
}

void drawFocusMark(QPainter *painter, const QRect &rect)
{
    // save() and restore() give the caller back its own pen and brush.
    painter->save();
    painter->setPen(QPen(colors::kBlack, 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    // A one-pixel pen's drawRect covers width plus one pixels, so the rect shrinks by one to stay
    // inside: a 20×10 rect is outlined from (0,0) to (19,9).
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

namespace {
std::optional<QPalette> &savedDesktopPalette()
{
    // The value lives for the whole process and stays empty until applyApplicationLook() first
    // runs.
    static std::optional<QPalette> palette;
    return palette;
}
} // namespace

QPalette desktopPalette()
{
    // Before anything is saved, the application's current palette is returned.
    return savedDesktopPalette().value_or(QApplication::palette());
}

void applyApplicationLook(QApplication &app)
{
    // The palette is saved only on the first call, so a second call does not record the program's
    // own palette as the desktop's.
    if (!savedDesktopPalette())
        savedDesktopPalette() = QApplication::palette();
    // The application takes ownership of the style. It is set before the palette below, which is
    // read from this style.
    QApplication::setStyle(new WindowStyle);
    QApplication::setFont(windowFont());
    // The style's standard palette is used, not the desktop's, so the look does not follow the
    // desktop theme. Only Window and Button are recoloured.
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, colors::kWindow);
    palette.setColor(QPalette::Button, colors::kWindow);
    QApplication::setPalette(palette);
    app.setWindowIcon(QIcon(QStringLiteral(":/torven/icon.png")));
}

QString programTitle()
{
    return QString::fromLatin1(kProductTitle);
}

} // namespace torven::ui
