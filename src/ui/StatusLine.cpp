// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatusLine.h"

#include "Controls.h"
#include "UiLook.h"

#include <QLineEdit>

namespace torven::ui {

namespace {
constexpr QRect kStatusRect{48, 472, 457, 19};
} // namespace

StatusLine::StatusLine(QWidget *client, QObject *parent) : QObject(parent)
{
    m_box = addReadOnlyBox(client, QStringLiteral("Text4"), kStatusRect, false);
    m_box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextColor(m_box, colors::kCaptionGrey);
}

QString StatusLine::text() const
{
    return m_box->text();
}

void StatusLine::show(const QString &message)
{
    setBoxText(m_box, message);
}

} // namespace torven::ui
