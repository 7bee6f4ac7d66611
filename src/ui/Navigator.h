// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

class QLineEdit;
class QScrollBar;
class QWidget;

namespace torven {
class RecordStore;
}

namespace torven::ui {

class RecordView;

// The navigator (HScroll1) and the record counter (Text2). Its position is the store slot the
// record view shows; its maximum follows the record count.
class Navigator : public QObject
{
    Q_OBJECT

public:
    Navigator(QWidget *client, const RecordStore &store, RecordView &view,
              QObject *parent = nullptr);

    QScrollBar *scrollBar() const { return m_bar; }
    QLineEdit *counter() const { return m_counter; }

    int position() const;
    // What the last run of navigatorChanged() set; 0 before the first and with no records.
    int maximum() const { return m_maximum; }

    // ShowRecord: the record at the navigator's position.
    void showRecord();
    // NavigatorChanged: the maximum follows the record count, then the counter and the record
    // view show the position, if it lies from 1 to the record count. With no record both are
    // empty, as at the start.
    void navigatorChanged();
    // Moves the navigator as the user would; navigatorChanged() runs if the position changes.
    void moveTo(int slot);
    // The counter shows the text whole: in the window font where it fits the box, else in the
    // largest narrower or smaller form of it that does; the whole text is its tooltip too.
    void setCounterText(const QString &text);
    // Records were added: the maximum follows the count, and a navigator that stood on the last
    // record (or had none) moves on to the newest. Anywhere else it stays where the user put it.
    void followNewRecords();

signals:
    // The counter and the record view show this slot now.
    void recordShown(int slot);

private:
    // The counter's accessible name and the navigator's description: the beacon shown in words.
    void describe();

    const RecordStore &m_store;
    RecordView &m_view;
    QScrollBar *m_bar = nullptr;
    QLineEdit *m_counter = nullptr;
    int m_maximum = 0;
};

} // namespace torven::ui
