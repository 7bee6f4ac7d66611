// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPalette>

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QPainter;
class QRect;
class QWidget;

namespace torven::ui {

// The window's colours.
namespace colors {
inline constexpr QColor kWindow{240, 240, 240};
inline constexpr QColor kCaptionGrey{128, 128, 128};
inline constexpr QColor kCallSigns{0, 0, 192};
inline constexpr QColor kSelectedValue{255, 255, 192};
inline constexpr QColor kOtherValue{255, 255, 255};
inline constexpr QColor kBlack{0, 0, 0};
inline constexpr QColor kLink{0, 0, 255};
inline constexpr QColor kWhite{255, 255, 255};
} // namespace colors

// Fonts by pixel size: the layout is in pixels, so the text must be too. 8.25 pt at 96 dpi is
// 11 px. The window's face is a bitmap sans-serif that Linux does not have; the closest one
// installed takes its place.
QString sansFamily();
QFont windowFont();       // 11 px
QFont windowBoldFont();   // 11 px bold
QFont chartCaptionFont(); // 9.75 pt bold: 13 px
QFont titleFont();        // 13.5 pt: 18 px

// The colour behind a control (Window role), and the colour inside a text box (Base role).
void setBackground(QWidget *widget, const QColor &color);
void setFieldBackground(QWidget *widget, const QColor &color);
void setTextColor(QWidget *widget, const QColor &color);

// The dotted line around a control with the keyboard focus that has no other mark of it.
void drawFocusMark(QPainter *painter, const QRect &rect);

// The style, font and window colour of every window of the program: the pixel layout is drawn
// for this style, whatever the desktop's own is.
void applyApplicationLook(QApplication &app);
// The desktop's own palette, as it was before applyApplicationLook() put the main window's in
// its place: what windows of their own (Trends) are drawn in. The application's palette until
// then.
QPalette desktopPalette();

// The program's title, under which message boxes without one of their own appear.
QString programTitle();

} // namespace torven::ui
