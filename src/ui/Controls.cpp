// SPDX-License-Identifier: GPL-3.0-or-later

#include "Controls.h"

#include "UiLook.h"

#include <QLabel>
#include <QLineEdit>

namespace torven::ui {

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
    if (!border)
        box->setTextMargins(0, 0, 0, 0);
    setFieldBackground(box, colors::kWindow);
    return box;
}

void setBoxText(QLineEdit *box, const QString &text)
{
    box->setText(text);
    box->setCursorPosition(0);
}

QString windowText(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

} // namespace torven::ui
