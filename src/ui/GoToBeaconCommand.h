// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace torven {
class RecordStore;
}

namespace torven::ui {

class Navigator;
class StatusLine;

// "Go to beacon…": asks for a beacon number or a reception time and moves the navigator there;
// for a time, to the beacon received first at or after it. A time of day alone means that time on
// the day of the beacon on screen.
class GoToBeaconCommand : public QObject
{
    Q_OBJECT

public:
    GoToBeaconCommand(QWidget *window, const RecordStore &records, Navigator &navigator,
                      StatusLine &status, QObject *parent = nullptr);

    // Shows the dialog; with no beacons read, says so in the status line instead.
    void run();

    // What the dialog's OK does with the text: moves the navigator and gives an empty text, or
    // gives why not, for the dialog to show (the navigator stays).
    QString goTo(const QString &text);

    // The dialog's prompt, naming the range of beacon numbers.
    QString prompt() const;

private:
    QWidget *m_window;
    const RecordStore &m_records;
    Navigator &m_navigator;
    StatusLine &m_status;
};

} // namespace torven::ui
