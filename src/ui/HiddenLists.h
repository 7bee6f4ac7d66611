// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QStringList>

class QListView;
class QStringListModel;
class QWidget;

namespace torven {
class RawFrameList;
}

namespace torven::ui {

class RawFrameListModel;

// The two lists the window keeps but never shows: the chosen logs (List3, right of the client
// area) and every frame read (List4, below it). Both stay hidden, so a long frame list costs no
// layout work.
class HiddenLists : public QObject
{
    Q_OBJECT

public:
    HiddenLists(QWidget *client, const RawFrameList &frames, QObject *parent = nullptr);

    QListView *logList() const { return m_logList; }     // List3
    QListView *frameList() const { return m_frameList; } // List4
    RawFrameListModel *frameModel() const { return m_frameModel; }

    void showLogs(const QStringList &sortedPaths);
    // After a log was read: the frames it added.
    void takeNewFrames();
    // The frames were forgotten, before a batch or a connection.
    void startOver();

private:
    QListView *m_logList = nullptr;
    QStringListModel *m_logModel = nullptr;
    QListView *m_frameList = nullptr;
    RawFrameListModel *m_frameModel = nullptr;
};

} // namespace torven::ui
