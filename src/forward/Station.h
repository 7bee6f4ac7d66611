// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Maidenhead.h"

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace torven::forward {

// A telemetry server frames are submitted to.
struct ServerEntry
{
    QString url;
    bool enabled = false;

    bool operator==(const ServerEntry &) const = default;
};

// The SatNOGS DB telemetry endpoint: offered first, off until the user turns it on.
inline constexpr const char *kSatnogsTelemetryUrl = "https://db.satnogs.org/api/telemetry/";

// Who and where the station is, and whom it tells.
struct Station
{
    QString callsign;
    std::optional<GeoPosition> position;
    QString locator; // as written, when the position came from it
    std::optional<int> noradId;
    QList<ServerEntry> servers;

    QStringList enabledServers() const;
    // Frames are forwarded only when the station says who and where it is, which satellite it
    // hears, and the user turned at least one server on.
    bool forwardingOn() const;
    // Why forwarding is off, for the user; empty when it is on.
    QString whyOff() const;

    bool operator==(const Station &) const = default;
};

// A line of the station file that had no effect.
struct StationProblem
{
    enum class Kind
    {
        NoEquals,     // a line without "="
        UnknownKey,   // detail: the key
        BadNumber,    // latitude, longitude or norad_id not a number in its range; detail: value
        BadLocator,   // detail: the locator
        BadUrl,       // not an http or https URL with a host; detail: the URL
        HalfPosition, // latitude without longitude or the other way round
        TooLarge,     // longer than kMaxStationBytes; the rest was not read
        CannotRead,   // the file exists but could not be read; detail: the reason
    };
    Kind kind = Kind::NoEquals;
    int line = 0; // 1-based; 0 for the file as a whole
    QString detail;

    bool operator==(const StationProblem &) const = default;
    QString text() const;
};

struct StationFile
{
    Station station;
    QList<StationProblem> problems;
};

inline constexpr qsizetype kMaxStationBytes = qsizetype{64} * 1024;

// The station file's lines: "key = value", "#" starts a comment line, keys in any case:
//   callsign, latitude and longitude (decimal degrees, north and east positive) or locator,
//   norad_id, servers (URLs separated by spaces, on), servers_off (listed, but off).
// Latitude and longitude win over a locator.
StationFile parseStation(QByteArrayView bytes);
// The file's text for the station; parseStation() gives the station back.
QByteArray stationText(const Station &station);

// Whether the text is a URL frames can be sent to: http or https with a host.
bool isServerUrl(const QString &text);

// $XDG_CONFIG_HOME/torven1/station.ini
QString defaultStationPath();
// A missing file is an empty station without problems.
StationFile readStationFile(const QString &path);
// Replaces the file only once the whole text is on disk. False, with the reason, when it fails.
bool writeStationFile(const QString &path, const Station &station, QString *reason);

// The station's servers with the SatNOGS endpoint added (off) when it is not among them: what the
// station dialog shows.
QList<ServerEntry> offeredServers(const QList<ServerEntry> &servers);

} // namespace torven::forward
