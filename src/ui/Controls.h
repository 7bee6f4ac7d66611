// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

namespace torven::ui {

// "Text1(5)": the name of element 5 of the control array Text1.
QString arrayName(const char *name, int index);

// A plain-text label (never rich text: beacon texts come from the air) with the window's
// background, at a fixed place.
QLabel *addLabel(QWidget *parent, const QString &name, const QRect &geometry,
                 const QString &text = {});

// A read-only single-line text box at a fixed place; without a border it reads like a label.
QLineEdit *addReadOnlyBox(QWidget *parent, const QString &name, const QRect &geometry, bool border);

// Sets a text box's text and shows it from its first character, as a fixed-width box should.
void setBoxText(QLineEdit *box, const QString &text);

// Pixels a line edit has for its text: its width less the margins it keeps either side of the
// text and a pixel for the cursor.
int textRoom(const QLineEdit *box);

// The font, or where the text does not fit `width` pixels in it, the largest narrower and then
// smaller form of it in which it does (down to 6 pixels high).
QFont fittingFont(const QFont &font, const QString &text, int width);

} // namespace torven::ui
