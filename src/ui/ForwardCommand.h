// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "forward/Forwarder.h"
#include "forward/Outbox.h"

#include <cstdint>
#include <memory>
#include <span>

#include <QObject>
#include <QString>

class QWidget;

namespace torven::ui {

class StatusLine;

// File › Station… and File › Forwarding…, and the forwarding of every frame received live.
//
// The station file is read at start and written by the Station dialog; forwarding follows it at
// once. Frames go into the outbox as they arrive and are delivered in the background; what is not
// delivered when the window closes waits there for the next start (or torven1-decode --forward).
class ForwardCommand : public QObject
{
    Q_OBJECT

public:
    ForwardCommand(QWidget *window, StatusLine &status, QObject *parent = nullptr);
    ~ForwardCommand() override;

    // Reads the station file, opens the outbox and starts delivering what waits. Empty paths:
    // the user's station file and outbox.
    void start(const QString &stationPath, const QString &outboxPath);
    // Reads the station file again and follows it.
    void restart();
    // A KISS frame received live (command byte first), at its arrival.
    void takeFrame(std::span<const std::uint8_t> frame, std::uint64_t arrivalMs);

    void editStation();
    void showForwarding();

    // What the live status line adds ("forwarded 1,204, waiting 3"); empty while forwarding is off.
    QString statusText() const;
    QString stationPath() const { return m_stationPath; }
    forward::Forwarder &forwarder() { return *m_forwarder; }
    forward::Outbox &outbox() { return m_outbox; }
    // Changes the station as the dialog does: written to the file, followed at once.
    bool applyStation(const forward::Station &station);

signals:
    void changed();

private:
    QWidget *m_window;
    StatusLine &m_status;
    QString m_stationPath;
    QString m_outboxPath;
    forward::Outbox m_outbox;
    std::unique_ptr<forward::Forwarder> m_forwarder;
    QString m_outboxProblem;
};

} // namespace torven::ui
