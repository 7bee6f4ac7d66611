// SPDX-License-Identifier: GPL-3.0-or-later

#include "ForwardCommand.h"

#include "ForwardingDialog.h"
#include "StationDialog.h"
#include "StatusLine.h"

#include <QDir>

namespace torven::ui {

// `m_outbox` is declared before `m_forwarder`, so it exists when the forwarder is built with it
// and is destroyed after the forwarder.
ForwardCommand::ForwardCommand(QWidget *window, StatusLine &status, QObject *parent)
    : QObject(parent), m_window(window), m_status(status),
      m_forwarder(std::make_unique<forward::Forwarder>(m_outbox))
{
    connect(m_forwarder.get(), &forward::Forwarder::changed, this, &ForwardCommand::changed);
    connect(m_forwarder.get(), &forward::Forwarder::outboxFailed, this,
            [this](const QString &reason) {
                // The reason is kept as well as shown in the status line.
                m_outboxProblem = reason;
                m_status.show(QStringLiteral("the outbox %1 could not store frames: %2")
                                  .arg(QDir::toNativeSeparators(m_outbox.path()), reason));
            });
}

ForwardCommand::~ForwardCommand()
{
    // Frames of the last moments go to disk before the window closes, and the answers due for
    // the requests in flight are waited for a moment, so they are not sent again next time.
    m_forwarder->finish();
}

void ForwardCommand::start(const QString &stationPath, const QString &outboxPath)
{
    // An empty path falls back to the default. The path is stored, so `restart`, `applyStation`
    // and `editStation` all use the same file.
    m_stationPath = stationPath.isEmpty() ? forward::defaultStationPath() : stationPath;
    m_outboxPath = outboxPath.isEmpty() ? forward::Outbox::defaultPath() : outboxPath;
    restart();
}

void ForwardCommand::restart()
{
    const forward::StationFile file = forward::readStationFile(m_stationPath);
    // Only the first problem is shown, and reading goes on: whatever station the file still yields
    // is followed.
    if (!file.problems.isEmpty())
        m_status.show(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_stationPath),
                                                   file.problems.first().text()),
                      m_stationPath);
    // A station that does not forward is still handed to the forwarder, but `start` is not called
    // and the outbox stays closed.
    if (!file.station.forwardingOn()) {
        m_forwarder->setStation(file.station);
        return;
    }
    // The outbox is opened only for a station that forwards: nothing is made on disk before.
    if (!m_outbox.isOpen()) {
        QString reason;
        // When the outbox cannot be opened, this returns before `setStation`, so the forwarder
        // keeps the station it had.
        if (!m_outbox.open(m_outboxPath, &reason)) {
            m_status.show(QStringLiteral("Forwarding is off: %1").arg(reason));
            return;
        }
    }
    m_forwarder->setStation(file.station);
    m_forwarder->start();
}

void ForwardCommand::takeFrame(std::span<const std::uint8_t> frame, std::uint64_t arrivalMs)
{
    // Frames arriving while the outbox is closed are dropped, not queued for later.
    if (m_outbox.isOpen())
        m_forwarder->submit(frame, qint64(arrivalMs));
}

bool ForwardCommand::applyStation(const forward::Station &station)
{
    QString reason;
    // On a failed write there is no `restart` and no `changed` signal; the caller learns of it
    // only through the `false` result.
    if (!forward::writeStationFile(m_stationPath, station, &reason)) {
        m_status.show(QStringLiteral("%1 could not be written: %2")
                          .arg(QDir::toNativeSeparators(m_stationPath), reason),
                      m_stationPath);
        return false;
    }
    // The file just written is read back, so forwarding follows what is now on disk, and listeners
    // hear of the change after that.
    restart();
    emit changed();
    return true;
}

void ForwardCommand::editStation()
{
    // The dialog starts from the file as it now stands on disk, not from the station the forwarder
    // holds.
    StationDialog dialog(forward::readStationFile(m_stationPath).station, m_window);
    if (dialog.exec() == QDialog::Accepted)
        applyStation(dialog.station());
}

void ForwardCommand::showForwarding()
{
    // The outbox is opened here even while forwarding is off, because the dialog lists the frames
    // stored in it.
    if (!m_outbox.isOpen()) {
        QString reason;
        if (!m_outbox.open(m_outboxPath, &reason)) {
            m_status.show(QStringLiteral("Forwarding is off: %1").arg(reason));
            return;
        }
    }
    ForwardingDialog dialog(*m_forwarder, m_outbox, m_window);
    dialog.exec();
}

QString ForwardCommand::statusText() const
{
    // This stays empty while the outbox is closed or the forwarder lists no servers.
    if (!m_outbox.isOpen() || m_forwarder->servers().isEmpty())
        return {};
    return m_forwarder->statusText();
}

} // namespace torven::ui
