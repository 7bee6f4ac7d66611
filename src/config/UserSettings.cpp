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

void UserSettings::sync()
{
    m_settings->sync();
}

} // namespace torven::config
