// SPDX-License-Identifier: GPL-3.0-or-later

#include "SidsRequest.h"

#include "intake/TimeStamp.h"

#include <torven/version.h>

#include <cmath>

#include <QDateTime>
#include <QUrlQuery>

namespace torven::forward::sids {

namespace {

QString hemisphere(double degrees, char positive, char negative)
{
    // Rounded first, so a value that shows as 0.0000 never carries a sign or a southern letter.
    double rounded = std::round(std::fabs(degrees) * 10000.0) / 10000.0;
    const char side = degrees < 0 && rounded != 0 ? negative : positive;
    return QString::number(rounded, 'f', 4) + QLatin1Char(side);
}

QByteArray formValue(const QString &value)
{
    // Everything but unreserved characters is percent-encoded, spaces included.
    return value.toUtf8().toPercentEncoding();
}

} // namespace

// The time is rendered in UTC with milliseconds and a trailing Z.
QString timestamp(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString latitude(double degrees)
{
    return hemisphere(degrees, 'N', 'S');
}

QString longitude(double degrees)
{
    return hemisphere(degrees, 'E', 'W');
}

// The fields always come out in the same order. Without a position the station reports 0,0
// ("0.0000E", "0.0000N"), and without a NORAD id it reports 0. The radio bytes become uppercase
// hex, two characters per byte. Coordinates and hex are not percent-encoded because they hold only
// digits, a dot and letters.
QByteArray body(const Station &station, std::span<const std::uint8_t> radioBytes, qint64 ms)
{
    const GeoPosition at = station.position.value_or(GeoPosition{});
    const QByteArray hex =
        QByteArray(reinterpret_cast<const char *>(radioBytes.data()), qsizetype(radioBytes.size()))
            .toHex()
            .toUpper();
    QByteArray out;
    out.reserve(256 + hex.size());
    auto field = [&out](const char *name, const QByteArray &value) {
        if (!out.isEmpty())
            out += '&';
        out += name;
        out += '=';
        out += value;
    };
    field("noradID", QByteArray::number(station.noradId.value_or(0)));
    field("source", formValue(station.callsign));
    field("timestamp", formValue(timestamp(ms)));
    field("frame", hex);
    field("locator", "longLat");
    field("longitude", longitude(at.longitude).toLatin1());
    field("latitude", latitude(at.latitude).toLatin1());
    field("version", formValue(QString::fromLatin1(kVersion)));
    return out;
}

// The KISS command byte must have a low nibble of 0 (a data frame, on any port), and at least one
// byte must follow it. A frame that also passes both text-timestamp checks is not treated as radio
// data.
bool isRadioFrame(std::span<const std::uint8_t> kissFrame)
{
    if (kissFrame.size() < 2 || (kissFrame[0] & 0x0F) != 0)
        return false;
    return !(timestamp::mayBeTimeStamp(kissFrame) && timestamp::isTextTimeStamp(kissFrame));
}

} // namespace torven::forward::sids
