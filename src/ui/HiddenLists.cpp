// SPDX-License-Identifier: GPL-3.0-or-later

#include "HiddenLists.h"

#include "RawFrameListModel.h"

#include <QListView>
#include <QStringListModel>

namespace torven::ui {

namespace {
// Fixed places in the client area for the two lists; they stay hidden, so these only fix where a
// shown list would sit.
constexpr QRect kLogListRect{784, 24, 177, 134};
constexpr QRect kFrameListRect{0, 536, 689, 121};

// Makes each list read-only and unfocusable, so keys never land in it. Uniform item sizes spare
// the view from measuring each row of a long frame list. The list is hidden from the start.
QListView *hiddenList(QWidget *client, const QString &name, const QRect &geometry)
{
    auto *view = new QListView(client);
    view->setObjectName(name);
    view->setGeometry(geometry);
    view->setUniformItemSizes(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->hide();
    return view;
}
} // namespace

HiddenLists::HiddenLists(QWidget *client, const RawFrameList &frames, QObject *parent)
    : QObject(parent)
{
    m_logModel = new QStringListModel(this);
    m_logList = hiddenList(client, QStringLiteral("List3"), kLogListRect);
    m_logList->setModel(m_logModel);

    // The frame model reads the raw frame list it is given; that list must outlive this object.
    m_frameModel = new RawFrameListModel(frames, this);
    m_frameList = hiddenList(client, QStringLiteral("List4"), kFrameListRect);
    m_frameList->setModel(m_frameModel);
}

void HiddenLists::showLogs(const QStringList &sortedPaths)
{
    m_logModel->setStringList(sortedPaths);
}

void HiddenLists::takeNewFrames()
{
    // Called after a log was read, so the list takes the frames that log added.
    m_frameModel->sync();
}

void HiddenLists::startOver()
{
    m_frameModel->restart();
}

} // namespace torven::ui
