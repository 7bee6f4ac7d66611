// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConnectDialog.h"

#include "RecordingField.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace torven::ui {

// The fields start from `proposed`. The Connect button's state is set at the end and kept in step
// with edits to the host and the path.
ConnectDialog::ConnectDialog(const ConnectRequest &proposed, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConnectDialog"));
    setWindowTitle(QStringLiteral("Connect to KISS Server"));

    m_host = new QLineEdit(proposed.host, this);
    m_host->setObjectName(QStringLiteral("host"));
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("port"));
    // The spin box clamps a proposed port outside 1..65535 into that range.
    m_port->setRange(1, 65535);
    m_port->setValue(proposed.port);
    m_recording = new RecordingField(proposed.recordingPath, this);
    // The field makes its note, which is placed in its own row with an empty label.
    QLabel *note = m_recording->makeNote(this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Host:"), m_host);
    form->addRow(QStringLiteral("&Port:"), m_port);
    // A row of two widgets has no buddy of its own: the label's mnemonic goes to the file name.
    auto *recordingLabel = new QLabel(QStringLiteral("&Recording:"), this);
    recordingLabel->setBuddy(m_recording->lineEdit());
    form->addRow(recordingLabel, m_recording);
    form->addRow(QString(), note);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only the text changes; the button keeps its accept role, so `accepted` still fires.
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Connect"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_host, &QLineEdit::textChanged, this, &ConnectDialog::updateButtons);
    connect(m_recording, &RecordingField::pathChanged, this, &ConnectDialog::updateButtons);
    updateButtons();
}

ConnectRequest ConnectDialog::request() const
{
    // The host is trimmed, as in the check of updateButtons. The spin box range keeps the port
    // within quint16.
    return {m_host->text().trimmed(), static_cast<quint16>(m_port->value()), m_recording->path()};
}

void ConnectDialog::updateButtons()
{
    // Connect needs a non-blank host and a recording path. The port needs no check, since the spin
    // box allows only valid values.
    m_buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(!m_host->text().trimmed().isEmpty() && !m_recording->path().isEmpty());
}

std::optional<ConnectRequest> QtConnectPrompt::ask(QWidget *parent, const ConnectRequest &proposed)
{
    ConnectDialog dialog(proposed, parent);
    // Any result other than Accepted, such as Cancel or closing the window, counts as cancelled.
    // The request is read before the dialog on the stack goes away.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.request();
}

} // namespace torven::ui
