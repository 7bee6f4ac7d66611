// SPDX-License-Identifier: GPL-3.0-or-later

#include "UserSettings.h"

#include "Locations.h"

#include <torven/version.h>

#include <algorithm>

#include <QSettings>

namespace torven::config {

namespace {
const QString kRecentBatches = QStringLiteral("recentBatches");
const QString kLogs = QStringLiteral("logs");
const QString kLastFolder = QStringLiteral("openDialog/lastFolder");
const QString kLiveHost = QStringLiteral("liveServer/host");
const QString kLivePort = QStringLiteral("liveServer/port");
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
    // The file is the user's to edit: a size of two thousand million must not keep the start
    // busy for minutes, so no more entries are looked at than the list keeps.
    const int n = std::min(m_settings->beginReadArray(kRecentBatches), kMaxRecentBatches);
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

void UserSettings::sync()
{
    m_settings->sync();
}

} // namespace torven::config
