// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace torven::forward {
class Forwarder;
class Outbox;
} // namespace torven::forward

namespace torven::ui {

// File › Forwarding…: each server's state (its last answer, what waits, what it rejected) and
// the rejected frames of the server chosen, with their replies, to try again or to drop.
class ForwardingDialog : public QDialog
{
    Q_OBJECT

public:
    ForwardingDialog(forward::Forwarder &forwarder, forward::Outbox &outbox,
                     QWidget *parent = nullptr);

    void refresh();

private:
    void showRejected();
    QString chosenServer() const;
    QList<qint64> chosenFrames() const;
    void retry();
    void drop();

    forward::Forwarder &m_forwarder;
    forward::Outbox &m_outbox;
    QLabel *m_summary = nullptr;
    QTableWidget *m_servers = nullptr;
    QTableWidget *m_rejected = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_drop = nullptr;
    QTimer *m_refresh = nullptr;
    QString m_rejectedOf; // the server whose rejected frames are listed
};

} // namespace torven::ui
