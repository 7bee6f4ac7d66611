// SPDX-License-Identifier: GPL-3.0-or-later

#include "SerialConnectDialog.h"

#include "RecordingField.h"

#include "live/SerialDevice.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

namespace torven::ui {

SerialConnectDialog::SerialConnectDialog(const SerialRequest &proposed,
                                         const QList<SerialPortChoice> &ports, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SerialConnectDialog"));
    setWindowTitle(QStringLiteral("Connect to Serial TNC"));

    // Editable: a device the system does not list (a pseudo-terminal) is typed in.
    m_device = new QComboBox(this);
    m_device->setObjectName(QStringLiteral("device"));
    m_device->setEditable(true);
    // Typed text never becomes an item; device() reads it from the edit text instead.
    m_device->setInsertPolicy(QComboBox::NoInsert);
    for (const SerialPortChoice &port : ports) {
        // A port with a description shows as "device — description", while the bare device is kept
        // as item data for findData() and device().
        const QString shown = port.description.isEmpty()
                                  ? port.device
                                  : QStringLiteral("%1 — %2").arg(port.device, port.description);
        m_device->addItem(shown, port.device);
    }
    // The proposed device is matched against the item data; a device that is not listed is put in
    // as typed text.
    const int listed = m_device->findData(proposed.device);
    if (listed >= 0)
        m_device->setCurrentIndex(listed);
    else
        m_device->setEditText(proposed.device);

    m_baud = new QComboBox(this);
    m_baud->setObjectName(QStringLiteral("baud"));
    for (const qint32 baud : SerialDevice::kBauds)
        m_baud->addItem(QString::number(baud), baud);
    const int baudIndex = m_baud->findData(proposed.baud);
    // A proposed speed that is not in kBauds falls back to kDefaultBaud.
    m_baud->setCurrentIndex(baudIndex >= 0 ? baudIndex
                                           : m_baud->findData(SerialDevice::kDefaultBaud));

    m_recording = new RecordingField(proposed.recordingPath, this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Device:"), m_device);
    form->addRow(QStringLiteral("&Speed (baud):"), m_baud);
    auto *recordingLabel = new QLabel(QStringLiteral("&Recording:"), this);
    // The buddy is the line edit, so the R mnemonic focuses the path itself and not the Browse
    // button.
    recordingLabel->setBuddy(m_recording->lineEdit());
    form->addRow(recordingLabel, m_recording);
    form->addRow(QString(), m_recording->makeNote(this));

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Connect"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Choosing a listed port also changes the edit text, so both picking and typing reach
    // updateButtons().
    connect(m_device, &QComboBox::editTextChanged, this, &SerialConnectDialog::updateButtons);
    connect(m_recording, &RecordingField::pathChanged, this, &SerialConnectDialog::updateButtons);
    // Run once here, so Connect starts disabled when the proposed device or path is empty.
    updateButtons();
}

QString SerialConnectDialog::device() const
{
    // A listed port shows its description too; what is typed is a device as it stands.
    const int index = m_device->currentIndex();
    // The edit text equals the current item's text only while that item shows unchanged, so
    // "/dev/ttyUSB0 — USB-Serial Controller" gives "/dev/ttyUSB0". Once anything is typed, the
    // texts differ and the trimmed text is the device.
    if (index >= 0 && m_device->currentText() == m_device->itemText(index))
        return m_device->itemData(index).toString();
    return m_device->currentText().trimmed();
}

SerialRequest SerialConnectDialog::request() const
{
    // The speed is the selected item's data, not its displayed text.
    return {device(), m_baud->currentData().toInt(), m_recording->path()};
}

QList<SerialPortChoice> SerialConnectDialog::availablePorts()
{
    QList<SerialPortChoice> ports;
    // systemLocation() is the port's full device name, the same form that is stored in the item
    // data and matched against the proposed device.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append({info.systemLocation(), info.description()});
    // The ports are sorted by plain string comparison of the device, so "/dev/ttyS10" comes before
    // "/dev/ttyS2".
    std::sort(ports.begin(), ports.end(), [](const SerialPortChoice &a, const SerialPortChoice &b) {
        return a.device < b.device;
    });
    return ports;
}

void SerialConnectDialog::updateButtons()
{
    // Connect is enabled only while both a device and a recording path are given; device text of
    // spaces alone counts as empty because device() trims it.
    m_buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(!device().isEmpty() && !m_recording->path().isEmpty());
}

std::optional<SerialRequest> QtSerialPrompt::ask(QWidget *parent, const SerialRequest &proposed)
{
    // The port list is read from the system each time the dialog opens.
    SerialConnectDialog dialog(proposed, SerialConnectDialog::availablePorts(), parent);
    // Cancel, Escape and closing the window all reject the dialog, which gives no request.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.request();
}

} // namespace torven::ui
