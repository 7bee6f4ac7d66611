// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

#include <QDialog>
#include <QList>
#include <QString>

class QComboBox;
class QDialogButtonBox;

namespace torven::ui {

class RecordingField;

// What "Connect to Serial TNC…" asks for.
struct SerialRequest
{
    QString device;
    qint32 baud = 9600;
    QString recordingPath;
};

// A serial port the system offers: its device and what it says it is ("USB-Serial Controller").
struct SerialPortChoice
{
    QString device;
    QString description;
};

// Asks for a serial TNC and a recording file. The window asks with a real dialog; tests answer
// from a script.
class SerialPrompt
{
public:
    virtual ~SerialPrompt() = default;
    // The answer, or nothing when the user cancelled. `proposed` fills the fields.
    virtual std::optional<SerialRequest> ask(QWidget *parent, const SerialRequest &proposed) = 0;
};

// The ports offered, with a field for any other device (a pseudo-terminal, a link under
// /dev/serial/by-id/), the speed and the recording file.
class SerialConnectDialog : public QDialog
{
    Q_OBJECT

public:
    SerialConnectDialog(const SerialRequest &proposed, const QList<SerialPortChoice> &ports,
                        QWidget *parent = nullptr);

    SerialRequest request() const;
    // The serial ports of the system, by device name.
    static QList<SerialPortChoice> availablePorts();

private:
    QString device() const;
    void updateButtons();

    QComboBox *m_device = nullptr;
    QComboBox *m_baud = nullptr;
    RecordingField *m_recording = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

class QtSerialPrompt final : public SerialPrompt
{
public:
    std::optional<SerialRequest> ask(QWidget *parent, const SerialRequest &proposed) override;
};

} // namespace torven::ui
