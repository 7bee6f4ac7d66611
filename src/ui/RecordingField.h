// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace torven::ui {

// The recording file of a live reception: its name and a button that browses for it, with the
// note that says what happens to it. The same in every dialog that starts a reception.
class RecordingField : public QWidget
{
    Q_OBJECT

public:
    explicit RecordingField(const QString &path, QWidget *parent = nullptr);

    QString path() const;
    QLineEdit *lineEdit() const { return m_path; }
    // "Every frame received is appended …", for a row of its own below the field.
    QLabel *makeNote(QWidget *parent) const;

signals:
    void pathChanged();

private:
    void browse();

    QLineEdit *m_path = nullptr;
};

} // namespace torven::ui
