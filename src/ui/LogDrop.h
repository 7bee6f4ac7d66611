// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QStringList>

class QMimeData;
class QWidget;

namespace torven::ui {

class OpenCommand;

// Logs dropped anywhere on the window are read as one batch, in name order, as if chosen in the
// Open dialog. Only local files are taken; folders and remote addresses are passed over. While
// the Open command waits, the window takes no drop.
class LogDrop : public QObject
{
    Q_OBJECT

public:
    LogDrop(QWidget *window, OpenCommand &open, QObject *parent = nullptr);

    // While a batch is read or live reception runs, drops are refused.
    void setHeldBack(bool heldBack) { m_heldBack = heldBack; }

    // The local files a drop of `data` would read; empty when it offers none.
    static QStringList localFiles(const QMimeData *data);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    OpenCommand &m_open;
    bool m_heldBack = false;
};

} // namespace torven::ui
