// SPDX-License-Identifier: GPL-3.0-or-later

#include "Station.h"

#include "config/Locations.h"

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace torven::forward {

namespace {

QString trimSpaces(const QString &text)
{
    // Qt's trimmed() drops all leading and trailing whitespace, tabs and line ends included, not
    // spaces alone.
    return text.trimmed();
}

// Accepts the text only when it parses as a number, is finite and its magnitude is at most limit:
// with limit 90, "90" passes while "90.5", an empty text and "north" give nullopt.
std::optional<double> degrees(const QString &value, double limit)
{
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) > limit)
        return std::nullopt;
    return d;
}

// State carried across the lines of one parse: the station and problems being built, the latest
// latitude and longitude (kept apart until the end decides between them and a locator), the line
// of the latest latitude, and the position the latest locator gave.
struct Reading
{
    StationFile out;
    std::optional<double> latitude, longitude;
    int latitudeLine = 0;
    std::optional<GeoPosition> fromLocator;
};

// Splits on single spaces, skipping empty pieces, and adds each URL with the given state; a URL
// already listed only takes the new state, so the list keeps its first order and no duplicates,
// and a URL that is not http or https with a host is reported and skipped.
void addServers(const QString &value, bool enabled, int number, Reading &r)
{
    for (const QString &url : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!isServerUrl(url)) {
            r.out.problems.append({StationProblem::Kind::BadUrl, number, url});
            continue;
        }
        bool known = false;
        for (ServerEntry &s : r.out.station.servers) {
            if (s.url == url) {
                s.enabled = enabled; // the last line naming it wins
                known = true;
            }
        }
        if (!known)
            r.out.station.servers.append({url, enabled});
    }
}

// Blank and "#" lines are skipped before the split; each later line with a key overwrites what an
// earlier one set, except servers and servers_off, which add to the list.
void applyLine(const QString &line, int number, Reading &r)
{
    const QString trimmed = trimSpaces(line);
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
        return;
    // The split is at the first "=", so a value may hold "=" itself; both sides are trimmed after
    // it, e.g. "  norad_id = 12345 " gives "norad_id" and "12345".
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) {
        r.out.problems.append({StationProblem::Kind::NoEquals, number, line});
        return;
    }
    const QString key = trimSpaces(line.left(eq)).toLower();
    const QString value = trimSpaces(line.sliced(eq + 1));
    Station &s = r.out.station;
    if (key == QLatin1String("callsign")) {
        s.callsign = value;
    } else if (key == QLatin1String("latitude") || key == QLatin1String("longitude")) {
        const bool lat = key == QLatin1String("latitude");
        // A bad value still overwrites the earlier one with nullopt, so a bad latitude line
        // cancels a good one above it.
        const std::optional<double> d = degrees(value, lat ? 90 : 180);
        if (!d)
            r.out.problems.append({StationProblem::Kind::BadNumber, number, value});
        (lat ? r.latitude : r.longitude) = d;
        if (lat)
            r.latitudeLine = number;
    } else if (key == QLatin1String("locator")) {
        // Each locator line replaces the position from an earlier one; when it gives none, a
        // problem is reported unless the value is empty.
        r.fromLocator = maidenhead::toPosition(value);
        if (r.fromLocator)
            s.locator = value;
        else if (!value.isEmpty())
            r.out.problems.append({StationProblem::Kind::BadLocator, number, value});
    } else if (key == QLatin1String("norad_id")) {
        bool ok = false;
        const int id = value.toInt(&ok);
        // Numbers 1 to 999999999 are taken; an empty value keeps the earlier number without a
        // problem, while 0, negatives and other text are reported.
        if (ok && id > 0 && id < 1000000000)
            s.noradId = id;
        else if (!value.isEmpty())
            r.out.problems.append({StationProblem::Kind::BadNumber, number, value});
    } else if (key == QLatin1String("servers")) {
        addServers(value, true, number, r);
    } else if (key == QLatin1String("servers_off")) {
        addServers(value, false, number, r);
    } else {
        // The key is reported lower-cased, so "CallSign2 = x" shows as "callsign2".
        r.out.problems.append({StationProblem::Kind::UnknownKey, number, key});
    }
}

} // namespace

QStringList Station::enabledServers() const
{
    QStringList urls;
    for (const ServerEntry &s : servers) {
        if (s.enabled)
            urls << s.url;
    }
    return urls;
}

bool Station::forwardingOn() const
{
    return whyOff().isEmpty();
}

// The checks run in this order and only the first missing item is named: a station with neither a
// server nor a call sign reports the server.
QString Station::whyOff() const
{
    if (enabledServers().isEmpty())
        return QStringLiteral("no server is turned on");
    if (!noradId)
        return QStringLiteral("no NORAD catalogue number is set");
    if (callsign.isEmpty())
        return QStringLiteral("no call sign is set");
    if (!position)
        return QStringLiteral("no position is set");
    return {};
}

// The "line N: " prefix appears only for a positive line; TooLarge and CannotRead carry their
// whole message in detail.
QString StationProblem::text() const
{
    const QString where = line > 0 ? QStringLiteral("line %1: ").arg(line) : QString();
    switch (kind) {
    case Kind::NoEquals:
        return where + QStringLiteral("no \"=\" in \"%1\"").arg(detail);
    case Kind::UnknownKey:
        return where + QStringLiteral("unknown key \"%1\"").arg(detail);
    case Kind::BadNumber:
        return where + QStringLiteral("\"%1\" is not a number in its range").arg(detail);
    case Kind::BadLocator:
        return where + QStringLiteral("\"%1\" is not a Maidenhead locator").arg(detail);
    case Kind::BadUrl:
        return where + QStringLiteral("\"%1\" is not an http or https URL").arg(detail);
    case Kind::HalfPosition:
        return where + QStringLiteral("latitude and longitude go together");
    case Kind::TooLarge:
    case Kind::CannotRead:
        return detail;
    }
    return detail;
}

// Lines end at CR, LF or CRLF; once all are applied, a full latitude and longitude pair wins over
// any locator, and a TooLarge problem is added last when the input was cut.
StationFile parseStation(QByteArrayView bytes)
{
    Reading r;
    bool cut = false;
    if (bytes.size() > kMaxStationBytes) {
        bytes = bytes.first(kMaxStationBytes);
        cut = true;
    }
    // The three bytes are the UTF-8 byte order mark, dropped so the first key is read without it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    int number = 0;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    while (start < n) {
        qsizetype end = start;
        // CRLF counts as one break below, so "a\r\nb" is two lines while "a\r\rb" is three, the
        // middle one empty and skipped; line numbers count blank and comment lines too.
        while (end < n && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        if (end == n && cut)
            break; // the line the size limit cut in two is not trusted
        ++number;
        applyLine(QString::fromUtf8(bytes.sliced(start, end - start)), number, r);
        if (end < n && bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    // The locator text is cleared so stationText writes the coordinates rather than a locator the
    // position did not come from.
    if (r.latitude && r.longitude) {
        r.out.station.position = GeoPosition{*r.latitude, *r.longitude};
        r.out.station.locator.clear();
    } else {
        if (r.latitude.has_value() != r.longitude.has_value())
            r.out.problems.append({StationProblem::Kind::HalfPosition, r.latitudeLine, {}});
        // Without a full pair, the locator's position, or none, is taken and a lone latitude or
        // longitude is dropped.
        r.out.station.position = r.fromLocator;
    }
    if (cut)
        r.out.problems.append(
            {StationProblem::Kind::TooLarge, 0,
             QStringLiteral("only the first %1 bytes were read").arg(kMaxStationBytes)});
    return r.out;
}

// Keys come in one fixed order; both server lines are written even when empty, which parseStation
// reads as no URLs and no problem.
QByteArray stationText(const Station &station)
{
    QByteArray text = "# TORVEN-1 ground station: who and where it is, and where its frames go\n";
    auto line = [&text](const char *key, const QString &value) {
        text += key;
        text += " = ";
        text += value.toUtf8();
        text += '\n';
    };
    // A call sign is one line: a line break would start a key of its own.
    QString callsign = station.callsign;
    callsign.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    line("callsign", callsign);
    // A locator is written only with a position; otherwise the coordinates go out with six
    // decimals, e.g. 48.153 as "48.153000".
    if (station.position && !station.locator.isEmpty()) {
        line("locator", station.locator);
    } else if (station.position) {
        line("latitude", QString::number(station.position->latitude, 'f', 6));
        line("longitude", QString::number(station.position->longitude, 'f', 6));
    }
    if (station.noradId)
        line("norad_id", QString::number(*station.noradId));
    // Splitting by state keeps each group's order, but reading back lists all enabled URLs before
    // the disabled ones.
    QStringList on, off;
    for (const ServerEntry &s : station.servers)
        (s.enabled ? on : off) << s.url;
    line("servers", on.join(QLatin1Char(' ')));
    line("servers_off", off.join(QLatin1Char(' ')));
    return text;
}

bool isServerUrl(const QString &text)
{
    if (text.contains(QLatin1Char(' ')))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QString defaultStationPath()
{
    // Every program of the station reads the same file, whatever its own name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + QLatin1String(config::kApplicationName) +
           QStringLiteral("/station.ini");
}

// One byte beyond the limit is read so parseStation sees the file was longer and reports TooLarge;
// an open or read failure gives an empty station with one CannotRead problem.
StationFile readStationFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {{},
                {{StationProblem::Kind::CannotRead, 0,
                  QStringLiteral("%1 could not be read: %2").arg(path, file.errorString())}}};
    const QByteArray bytes = file.read(kMaxStationBytes + 1);
    if (file.error() != QFile::NoError)
        return {{},
                {{StationProblem::Kind::CannotRead, 0,
                  QStringLiteral("%1 could not be read: %2").arg(path, file.errorString())}}};
    return parseStation(bytes);
}

// QSaveFile writes to a temporary file that only commit() puts in place, so a failed or short
// write leaves any old file as it was.
bool writeStationFile(const QString &path, const Station &station, QString *reason)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const QByteArray text = stationText(station);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    return true;
}

// A list already holding the SatNOGS URL, on or off, comes back unchanged; otherwise that URL goes
// first, off. The comparison is exact text, so another spelling of the same URL is a separate
// entry.
QList<ServerEntry> offeredServers(const QList<ServerEntry> &servers)
{
    const QString satnogs = QString::fromLatin1(kSatnogsTelemetryUrl);
    for (const ServerEntry &s : servers) {
        if (s.url == satnogs)
            return servers;
    }
    QList<ServerEntry> out{{satnogs, false}};
    out += servers;
    return out;
}

} // namespace torven::forward
