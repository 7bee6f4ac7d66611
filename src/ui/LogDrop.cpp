// SPDX-License-Identifier: GPL-3.0-or-later

#include "LogDrop.h"

#include "OpenCommand.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace torven::ui {

LogDrop::LogDrop(QWidget *window, OpenCommand &open, QObject *parent)
    : QObject(parent), m_window(window), m_open(open)
{
    // A drag over a control that takes no drop (every one here) goes on to the window.
    m_window->setAcceptDrops(true);
    m_window->installEventFilter(this);
}

QStringList LogDrop::localFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // A folder is no log; anything else is read as the Open command would read it, which
        // reports what cannot be read.
        if (!QFileInfo(path).isDir())
            paths << path;
    }
    return paths;
}

bool LogDrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        if (!m_heldBack && !localFiles(drag->mimeData()).isEmpty())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = localFiles(drop->mimeData());
        if (m_heldBack || paths.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // Read once the drop is over: the program the files came from waits for its end.
        QMetaObject::invokeMethod(
            &m_open, [open = &m_open, paths] { open->readPaths(paths); }, Qt::QueuedConnection);
        return true;
    }
    default:
        return false;
    }
}

} // namespace torven::ui
