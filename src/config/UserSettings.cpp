// SPDX-License-Identifier: GPL-3.0-or-later

#include "UserSettings.h"

#include "Locations.h"

#include <torven/version.h>

#include <QSettings>

namespace torven::config {

namespace {
const QString kRecentBatches = QStringLiteral("recentBatches");
const QString kLogs = QStringLiteral("logs");
const QString kLastFolder = QStringLiteral("openDialog/lastFolder");
const QString kLiveHost = QStringLiteral("liveServer/host");
const QString kLivePort = QStringLiteral("liveServer/port");
const QString kSerialDevice = QStringLiteral("serialTnc/device");
const QString kSerialBaud = QStringLiteral("serialTnc/baud");
} // namespace

UserSettings::UserSettings(const QString &file)
    : m_settings(file.isEmpty()
                     ? std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                   QString::fromLatin1(kApplicationName),
                                                   QString::fromLatin1(kAppId))
                     : std::make_unique<QSettings>(file, QSettings::IniFormat))
{}

UserSettings::~UserSettings() = default;

QString UserSettings::fileName() const
{
    return m_settings->fileName();
}

QList<QStringList> UserSettings::recentBatches() const
{
    QList<QStringList> batches;
    const int n = m_settings->beginReadArray(kRecentBatches);
    for (int i = 0; i < n; ++i) {
        m_settings->setArrayIndex(i);
        const QStringList logs = m_settings->value(kLogs).toStringList();
        if (!logs.isEmpty())
            batches << logs;
    }
    m_settings->endArray();
    return batches;
}

void UserSettings::setRecentBatches(const QList<QStringList> &batches)
{
    m_settings->remove(kRecentBatches);
    m_settings->beginWriteArray(kRecentBatches, static_cast<int>(batches.size()));
    for (int i = 0; i < batches.size(); ++i) {
        m_settings->setArrayIndex(i);
        m_settings->setValue(kLogs, batches.at(i));
    }
    m_settings->endArray();
}

QString UserSettings::lastFolder() const
{
    return m_settings->value(kLastFolder).toString();
}

void UserSettings::setLastFolder(const QString &folder)
{
    m_settings->setValue(kLastFolder, folder);
}

QString UserSettings::liveHost() const
{
    const QString host = m_settings->value(kLiveHost).toString().trimmed();
    return host.isEmpty() ? QStringLiteral("127.0.0.1") : host;
}

quint16 UserSettings::livePort() const
{
    bool ok = false;
    const uint port = m_settings->value(kLivePort).toUInt(&ok);
    return ok && port >= 1 && port <= 65535 ? static_cast<quint16>(port) : quint16(8001);
}

void UserSettings::setLiveServer(const QString &host, quint16 port)
{
    m_settings->setValue(kLiveHost, host);
    m_settings->setValue(kLivePort, port);
}

QString UserSettings::serialDevice() const
{
    return m_settings->value(kSerialDevice).toString();
}

qint32 UserSettings::serialBaud() const
{
    bool ok = false;
    const int baud = m_settings->value(kSerialBaud).toInt(&ok);
    return ok && baud > 0 ? baud : 9600;
}

void UserSettings::setSerialDevice(const QString &device, qint32 baud)
{
    m_settings->setValue(kSerialDevice, device);
    m_settings->setValue(kSerialBaud, baud);
}

void UserSettings::sync()
{
    m_settings->sync();
}

} // namespace torven::config
