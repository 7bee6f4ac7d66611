// SPDX-License-Identifier: GPL-3.0-or-later

#include "AboutCommand.h"

#include "InfoWindow.h"

namespace torven::ui {

AboutCommand::AboutCommand(QWidget *owner, QObject *parent) : QObject(parent), m_owner(owner) {}

void AboutCommand::showInfo()
{
    if (!m_window) {
        // Closing destroys it, so the next command loads it anew.
        m_window = new InfoWindow(m_owner);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        const QRect owner = m_owner->frameGeometry();
        m_window->move(owner.center() - m_window->rect().center());
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace torven::ui
