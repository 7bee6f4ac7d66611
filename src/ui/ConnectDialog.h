// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <memory>
#include <optional>

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLineEdit;
class QSpinBox;

namespace torven::ui {

class RecordingField;

// What "Connect to KISS Server…" asks for.
struct ConnectRequest
{
    QString host;
    quint16 port = 0;
    QString recordingPath;
};

// Asks for a server and a recording file. The window asks with a real dialog; tests answer from
// a script.
class ConnectPrompt
{
public:
    virtual ~ConnectPrompt() = default;
    // The answer, or nothing when the user cancelled. `proposed` fills the fields.
    virtual std::optional<ConnectRequest> ask(QWidget *parent, const ConnectRequest &proposed) = 0;
};

// Host, port and recording file, with a button that browses for the file.
class ConnectDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConnectDialog(const ConnectRequest &proposed, QWidget *parent = nullptr);

    ConnectRequest request() const;

private:
    void updateButtons();

    QLineEdit *m_host = nullptr;
    QSpinBox *m_port = nullptr;
    RecordingField *m_recording = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

class QtConnectPrompt final : public ConnectPrompt
{
public:
    std::optional<ConnectRequest> ask(QWidget *parent, const ConnectRequest &proposed) override;
};

} // namespace torven::ui
