// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

#include <QString>

namespace torven {

// A KISS TCP server: a host name or address, and a port.
struct Endpoint
{
    QString host;
    quint16 port = 0;

    // "127.0.0.1:8001"; an IPv6 address in brackets, "[::1]:8001".
    QString text() const;
    friend bool operator==(const Endpoint &, const Endpoint &) = default;
};

// "HOST:PORT" or "[IPV6]:PORT", the port 1 to 65535; nothing when the text is not one.
std::optional<Endpoint> parseEndpoint(const QString &text);

} // namespace torven
