// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <memory>

#include <QByteArray>
#include <QList>
#include <QStringList>

class QSettings;

namespace torven::config {

// What the program remembers for the user between runs (recent batches, the last folder), kept
// with QSettings under the application id: $XDG_CONFIG_HOME/torven1/org.torven1.Decoder.conf.
// Never in conf.ini, which the user writes and the program only reads. Every setting of this
// kind is read and written here.
class UserSettings
{
public:
    // The user's own settings; or, for a non-empty `file`, that file (tests, portable use).
    explicit UserSettings(const QString &file = QString());
    ~UserSettings();
    UserSettings(const UserSettings &) = delete;
    UserSettings &operator=(const UserSettings &) = delete;

    // The file the settings live in.
    QString fileName() const;

    // The most recent batches kept; a file that claims more gives its first ones.
    static constexpr int kMaxRecentBatches = 8;

    // Batches of logs read, the latest first, each its logs' full paths in reading order: at most
    // kMaxRecentBatches, whatever size the file claims. Entries that are not lists of paths are
    // left out.
    QList<QStringList> recentBatches() const;
    void setRecentBatches(const QList<QStringList> &batches);

    // The folder of the latest batch: where the Open dialog starts. Empty before the first.
    QString lastFolder() const;
    void setLastFolder(const QString &folder);

    // The KISS TCP server connected to last; 127.0.0.1 and 8001 before the first connection.
    QString liveHost() const;
    quint16 livePort() const;
    void setLiveServer(const QString &host, quint16 port);
    // The serial TNC connected to last; no device and 9600 baud before the first.
    QString serialDevice() const;
    qint32 serialBaud() const;
    void setSerialDevice(const QString &device, qint32 baud);

    // The Trends window: its plots, each the parameter indexes it shows (0..21, repeated or
    // unknown ones left out, empty plots dropped), the time axis (0 reception time, 1 on-board
    // time, 2 beacon number), the gap threshold in seconds (1 s to 30 days; 600 before the first
    // run), the span Follow keeps in view in minutes (1 to 10080; 60 before) and the window's
    // geometry. Before the first run the plots are OBC Mode and the battery voltage.
    struct TrendsState
    {
        QList<QList<int>> plots;
        int axis = 0;
        int gapSeconds = 600;
        int followMinutes = 60;
        QByteArray geometry;

        bool operator==(const TrendsState &) const = default;
    };
    TrendsState trends() const;
    void setTrends(const TrendsState &state);

    // Written to the file now; otherwise Qt writes it soon and at the latest on exit.
    void sync();

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace torven::config
