// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

class QLineEdit;
class QWidget;

namespace torven::ui {

// The status line (Text4): one message at a time, each replacing the last.
class StatusLine : public QObject
{
    Q_OBJECT

public:
    explicit StatusLine(QWidget *client, QObject *parent = nullptr);

    QLineEdit *box() const { return m_box; }
    QString text() const;
    void show(const QString &message);

private:
    QLineEdit *m_box = nullptr;
};

} // namespace torven::ui
