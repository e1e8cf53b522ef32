#pragma once

#include <QString>
#include <optional>

namespace phcom::publish {

// Where the broker listens: mqtt://host[:port] (plain TCP, 1883 by default) or
// mqtts://host[:port] (TLS, 8883 by default). An IPv6 address is written in brackets.
struct BrokerUrl {
    bool tls = false;
    QString host;
    int port = 0;

    // As the operator reads it: mqtt://host:port.
    QString text() const;
};

// The broker named by `text`; nothing, with the reason in one line in *error, when it is not
// such an address (another scheme, no host, a bad port, a path, user or password in it).
std::optional<BrokerUrl> parseBrokerUrl(const QString& text, QString* error);

} // namespace phcom::publish
