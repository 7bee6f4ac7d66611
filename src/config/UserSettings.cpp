// SPDX-License-Identifier: GPL-3.0-or-later

#include "UserSettings.h"

#include "Locations.h"

#include <torven/version.h>

#include <algorithm>

#include <QSettings>

namespace torven::config {

namespace {
// Keys with a slash keep their value in a QSettings group of that name. kLogs and
// kTrendsParameters are keys inside the entries of the arrays they are read in, so they carry no
// group.
const QString kRecentBatches = QStringLiteral("recentBatches");
const QString kLogs = QStringLiteral("logs");
const QString kLastFolder = QStringLiteral("openDialog/lastFolder");
const QString kLiveHost = QStringLiteral("liveServer/host");
const QString kLivePort = QStringLiteral("liveServer/port");
const QString kTrendsPlots = QStringLiteral("trends/plots");
const QString kTrendsParameters = QStringLiteral("parameters");
const QString kTrendsAxis = QStringLiteral("trends/axis");
const QString kTrendsGap = QStringLiteral("trends/gapSeconds");
const QString kTrendsFollow = QStringLiteral("trends/followMinutes");
const QString kTrendsGeometry = QStringLiteral("trends/geometry");
constexpr int kParameterCount = 22;
constexpr int kModeParameterIndex = 0;
constexpr int kBatteryVoltageIndex = 18; // EPS Battery Volt

// Gives `fallback` when the value is not an integer or lies outside [low, high]. For example, a
// stored gap of "0" or "abc" gives back the default 600.
int boundedInt(const QVariant &value, int low, int high, int fallback)
{
    bool ok = false;
    const int v = value.toInt(&ok);
    return ok && v >= low && v <= high ? v : fallback;
}
const QString kSerialDevice = QStringLiteral("serialTnc/device");
const QString kSerialBaud = QStringLiteral("serialTnc/baud");
} // namespace

// An empty `file` selects the native store in user scope, with kApplicationName as organisation
// and kAppId as application. Any other path is opened as an INI file.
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
    // Fewer than n batches can come back, because entries without logs are skipped.
    QList<QStringList> batches;
    // The file is the user's to edit: a size of two thousand million must not keep the start
    // busy for minutes, so no more entries are looked at than the list keeps.
    const int n = std::min(m_settings->beginReadArray(kRecentBatches), kMaxRecentBatches);
    for (int i = 0; i < n; ++i) {
        m_settings->setArrayIndex(i);
        const QStringList logs = m_settings->value(kLogs).toStringList();
        // A missing `logs` key reads as an empty list, so such an entry is left out.
        if (!logs.isEmpty())
            batches << logs;
    }
    // Every beginReadArray needs its endArray. Without it, later value() calls would resolve
    // inside the array's prefix.
    m_settings->endArray();
    return batches;
}

void UserSettings::setRecentBatches(const QList<QStringList> &batches)
{
    // Removing first stops entries of a longer earlier list from lingering. For example, after
    // writing 3 batches over 8, entries 4..8 would otherwise stay in the file.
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
    // Surrounding spaces are cut. A blank or whitespace-only host gives 127.0.0.1.
    const QString host = m_settings->value(kLiveHost).toString().trimmed();
    return host.isEmpty() ? QStringLiteral("127.0.0.1") : host;
}

quint16 UserSettings::livePort() const
{
    bool ok = false;
    // A non-number, 0 or anything above 65535 (say 70000) gives 8001.
    const uint port = m_settings->value(kLivePort).toUInt(&ok);
    return ok && port >= 1 && port <= 65535 ? static_cast<quint16>(port) : quint16(8001);
}

void UserSettings::setLiveServer(const QString &host, quint16 port)
{
    m_settings->setValue(kLiveHost, host);
    m_settings->setValue(kLivePort, port);
}

UserSettings::TrendsState UserSettings::trends() const
{
    TrendsState state;
    // setTrends always writes the axis key, so its absence means no Trends state was saved. In
    // that case the stored plots are not looked at.
    if (!m_settings->contains(kTrendsAxis)) {
        // Before the first run: what the window is for, at a glance.
        state.plots = {{kModeParameterIndex}, {kBatteryVoltageIndex}};
        return state;
    }
    // `seen` spans all plots, so each index is kept only at its first place. For example, plots
    // {0,18} and {18,3} read back as {0,18} and {3}; a plot of only repeats vanishes.
    QList<int> seen;
    const int n = m_settings->beginReadArray(kTrendsPlots);
    for (int i = 0; i < n; ++i) {
        m_settings->setArrayIndex(i);
        QList<int> plot;
        // A parameter appears once in the whole window.
        for (const QString &text : m_settings->value(kTrendsParameters).toStringList()) {
            bool ok = false;
            const int index = text.toInt(&ok);
            if (ok && index >= 0 && index < kParameterCount && !seen.contains(index)) {
                plot << index;
                seen << index;
            }
        }
        if (!plot.isEmpty())
            state.plots << plot;
    }
    m_settings->endArray();
    // Each bound falls back to the TrendsState default. For example, axis 5 gives 0 and
    // followMinutes 20000 gives 60.
    state.axis = boundedInt(m_settings->value(kTrendsAxis), 0, 2, state.axis);
    state.gapSeconds = boundedInt(m_settings->value(kTrendsGap), 1, 30 * 86400, state.gapSeconds);
    state.followMinutes =
        boundedInt(m_settings->value(kTrendsFollow), 1, 7 * 1440, state.followMinutes);
    // A missing geometry reads as an empty byte array.
    state.geometry = m_settings->value(kTrendsGeometry).toByteArray();
    return state;
}

void UserSettings::setTrends(const TrendsState &state)
{
    // The old array is removed so that plots beyond the new count do not survive.
    m_settings->remove(kTrendsPlots);
    m_settings->beginWriteArray(kTrendsPlots, static_cast<int>(state.plots.size()));
    for (int i = 0; i < state.plots.size(); ++i) {
        m_settings->setArrayIndex(i);
        QStringList texts;
        for (int index : state.plots.at(i))
            texts << QString::number(index);
        m_settings->setValue(kTrendsParameters, texts);
    }
    m_settings->endArray();
    // The axis is always written, which is what trends() takes as the mark of a saved state.
    m_settings->setValue(kTrendsAxis, state.axis);
    m_settings->setValue(kTrendsGap, state.gapSeconds);
    m_settings->setValue(kTrendsFollow, state.followMinutes);
    m_settings->setValue(kTrendsGeometry, state.geometry);
}

QString UserSettings::serialDevice() const
{
    return m_settings->value(kSerialDevice).toString();
}

qint32 UserSettings::serialBaud() const
{
    bool ok = false;
    const int baud = m_settings->value(kSerialBaud).toInt(&ok);
    // Only the speeds a TNC is offered at; anything else read back is ignored.
    static const QList<int> kSpeeds{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    // A stored speed outside the list, such as 300, or a non-number gives 9600.
    return ok && kSpeeds.contains(baud) ? baud : 9600;
}

void UserSettings::setSerialDevice(const QString &device, qint32 baud)
{
    m_settings->setValue(kSerialDevice, device);
    m_settings->setValue(kSerialBaud, baud);
}

void UserSettings::sync()
{
    // This writes pending changes now and rereads values changed by others.
    m_settings->sync();
}

} // namespace torven::config
