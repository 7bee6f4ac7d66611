// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecordingField.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace torven::ui {

RecordingField::RecordingField(const QString &path, QWidget *parent) : QWidget(parent)
{
    m_path = new QLineEdit(path, this);
    m_path->setObjectName(QStringLiteral("recording"));
    // The line edit is never narrower than 48 widths of the letter x in its own font, so a long
    // path has room.
    m_path->setMinimumWidth(m_path->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
    auto *browse = new QPushButton(QStringLiteral("Browse…"), this);
    browse->setObjectName(QStringLiteral("browse"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_path, 1);
    row->addWidget(browse);
    // Focus given to the field, as by a label's buddy or the tab order, goes on to the line edit.
    setFocusProxy(m_path);
    connect(browse, &QPushButton::clicked, this, &RecordingField::browse);
    // pathChanged follows every text change, whether typed or set by browse(), so an owner can
    // recheck its buttons on each one.
    connect(m_path, &QLineEdit::textChanged, this, &RecordingField::pathChanged);
}

QString RecordingField::path() const
{
    return m_path->text();
}

QLabel *RecordingField::makeNote(QWidget *parent) const
{
    auto *note = new QLabel(QStringLiteral("Every frame received is appended to this file; an "
                                           "existing log is continued, never replaced."),
                            parent);
    note->setWordWrap(true);
    return note;
}

void RecordingField::browse()
{
    // An existing file is continued, so choosing one needs no warning about replacing it.
    const QString chosen =
        QFileDialog::getSaveFileName(this, QStringLiteral("Recording"), m_path->text(),
                                     QStringLiteral("Log Files (*.kss);;All Files (*)"), nullptr,
                                     QFileDialog::DontConfirmOverwrite);
    // A cancelled dialog returns an empty name, and then the path stays as it was.
    if (!chosen.isEmpty())
        m_path->setText(chosen);
}

} // namespace torven::ui
