// SPDX-License-Identifier: GPL-3.0-or-later

#include "Endpoint.h"

#include <algorithm>

namespace torven {

QString Endpoint::text() const
{
    const QString shown =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(port);
}

std::optional<Endpoint> parseEndpoint(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    const QString portText = text.mid(colon + 1);
    // Brackets enclose the whole host or are not there at all: "[::1" is no host "[:" on port 1.
    const bool bracketed = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'));
    if (bracketed)
        host = host.mid(1, host.size() - 2);
    if (host.contains(QLatin1Char('[')) || host.contains(QLatin1Char(']')))
        return std::nullopt;
    // A bare IPv6 address has colons of its own: it needs the brackets to tell its port apart.
    if (host.isEmpty() || host.contains(QLatin1Char(':')) != bracketed)
        return std::nullopt;
    if (portText.isEmpty() || portText.size() > 5 ||
        !std::all_of(portText.begin(), portText.end(),
                     [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return std::nullopt;
    const uint port = portText.toUInt();
    if (port == 0 || port > 65535)
        return std::nullopt;
    return Endpoint{host, static_cast<quint16>(port)};
}

} // namespace torven
