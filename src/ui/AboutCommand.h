// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace torven::ui {

class InfoWindow;

// The "Info" command: shows the About window without blocking the main window. There is only
// ever one; asked again while it is open, it comes to the front.
class AboutCommand : public QObject
{
    Q_OBJECT

public:
    explicit AboutCommand(QWidget *owner, QObject *parent = nullptr);

    void showInfo();
    InfoWindow *window() const { return m_window; }

private:
    QWidget *m_owner;
    QPointer<InfoWindow> m_window;
};

} // namespace torven::ui
