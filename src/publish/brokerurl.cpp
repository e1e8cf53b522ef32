/*
 * Parses the broker address an operator types into a scheme flag, host and port, and writes such
 * an address back as text. Parsing is a chain of checks on one QUrl, and the first that fails ends
 * it with a one-line reason; a result is built only after the form of the address has passed, and
 * its port is checked last. Neither direction keeps any state or touches the network.
 */
#include "publish/brokerurl.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

namespace phcom::publish {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("phcom-cli", text);
}

} // namespace

QString BrokerUrl::text() const {
    const QString h =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("%1://%2:%3").arg(tls ? "mqtts" : "mqtt", h).arg(port);
}

std::optional<BrokerUrl> parseBrokerUrl(const QString& text, QString* error) {
    const auto refuse = [&](const QString& why) -> std::optional<BrokerUrl> {
        // Said without any user or password typed into the address (QUrl's reason may
        // quote it too).
        static const QRegularExpression userInfo(QStringLiteral("//[^/\\s\"]*@"));
        if (error)
            *error = tr("'%1' is not a broker address (mqtt://host:port or mqtts://host:port): %2")
                         .arg(text, why)
                         .replace(userInfo, QStringLiteral("//"));
        return std::nullopt;
    };
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        // In our words: QUrl's quote the text back and name its own parts.
        static const QRegularExpression port(QStringLiteral(":(\\d+)/?$"));
        // QUrl itself rejects a port such as 70000, so the range check at the end never sees it;
        // the digits are taken from the raw text to give the precise reason.
        if (const auto m = port.match(text); m.hasMatch() && m.captured(1).toLongLong() > 65535)
            return refuse(tr("the port must lie from 1 to 65535"));
        return refuse(tr("it cannot be read as one (a character that no address takes, or a "
                         "port that is no number)"));
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts"))
        return refuse(tr("the scheme must be mqtt or mqtts"));
    if (url.host().isEmpty())
        return refuse(tr("no host"));
    if (!url.userInfo().isEmpty())
        return refuse(tr("give the user with --mqtt-user and the password with "
                         "--mqtt-password or PHCOM_MQTT_PASSWORD"));
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return refuse(tr("a broker address has no path"));
    if (url.hasQuery() || url.hasFragment())
        return refuse(tr("a broker address has no query"));
    BrokerUrl b;
    b.tls = scheme == QLatin1String("mqtts");
    b.host = url.host();
    b.port = url.port(b.tls ? 8883 : 1883);
    // Still needed for port 0, which QUrl accepts.
    if (b.port < 1 || b.port > 65535)
        return refuse(tr("the port must lie from 1 to 65535"));
    return b;
}

} // namespace phcom::publish
