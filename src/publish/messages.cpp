/*
 * Builds the topics and JSON payloads that report a sensor's readings and status over MQTT, and
 * the messages by which Home Assistant discovers it. The topics hang from one base made of the tag
 * or port and the device address. Discovery configs name the reading and status topics and pick
 * values out of the reading payload by key, so these must change together. Nothing is sent or
 * remembered here.
 */
#include "publish/messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace phcom::publish {

namespace {

// A missing value becomes an explicit null, so the payload has the same keys for every row.
QJsonValue orNull(const std::optional<double>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
QJsonValue orNull(const std::optional<bool>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

} // namespace

// Only silence and a failed port change the status: a row with another verdict, even a faulty
// reply, counts as online.
QString statusAfter(const recording::RecordRow& row) {
    if (row.verdict == QLatin1String("no-reply"))
        return QString::fromLatin1(status::kNotAnswering);
    if (row.verdict == QLatin1String("port-error"))
        return QString::fromLatin1(status::kLineLost);
    return QString::fromLatin1(status::kOnline);
}

// Slashes, plus signs and hashes have a meaning in MQTT topics, so each run of characters outside
// the set becomes one underscore: "/dev/ttyUSB0" gives "_dev_ttyUSB0". An empty name gives "_",
// which keeps the level from being empty.
QString topicLevel(const QString& name) {
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9._-]+"));
    QString level = name;
    level.replace(other, QStringLiteral("_"));
    return level.isEmpty() ? QStringLiteral("_") : level;
}

QString topicBase(const QString& tagOrPort, int address) {
    return QStringLiteral("phcom/%1/%2").arg(topicLevel(tagOrPort)).arg(address);
}

QString readingTopic(const QString& base) {
    return base + QStringLiteral("/reading");
}
QString statusTopic(const QString& base) {
    return base + QStringLiteral("/status");
}
QString summaryTopic(const QString& base) {
    return base + QStringLiteral("/summary");
}

// QJsonObject sorts its keys, so the order written here is not the order sent; readers must go by
// key.
QByteArray readingPayload(const recording::RecordRow& row, qint64 seq) {
    const QJsonObject o{
        {"seq", seq},
        {"time", row.time.toUTC().toString(Qt::ISODateWithMs)},
        {"port", row.port},
        {"address", row.address},
        {"ph", orNull(row.ph)},
        {"mv", orNull(row.mv)},
        {"ad", orNull(row.ad)},
        {"verdict", row.verdict},
        {"response_ms", row.responseMs ? QJsonValue(*row.responseMs) : QJsonValue()},
        {"ph_settled", orNull(row.phSettled)},
        {"mv_settled", orNull(row.mvSettled)},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Both entities carry the same device identifier, which groups them under one device. For
// "/dev/ttyUSB0" and address 1 it is phcom__dev_ttyUSB0_1, and pH is announced at
// homeassistant/sensor/phcom__dev_ttyUSB0_1/ph/config. The base must be the one the readings are
// published under.
QList<Message> discoveryMessages(const QString& base, const QString& tagOrPort, int address) {
    const QString id = QStringLiteral("phcom_%1_%2").arg(topicLevel(tagOrPort)).arg(address);
    const QJsonObject device{
        {"identifiers", QJsonArray{id}},
        {"name", QStringLiteral("pH sensor %1 address %2").arg(tagOrPort).arg(address)},
        {"manufacturer", "phcom"},
        {"model", "pH sensor, Modbus RTU"},
    };
    // The entities are available while the sensor answers; any other status word is not.
    const QJsonArray availability{QJsonObject{
        {"topic", statusTopic(base)},
        {"value_template", "{{ 'online' if value == 'online' else 'offline' }}"},
    }};
    struct Entity {
        const char* key;
        const char* name;
        const char* unit;
        const char* deviceClass;
    };
    QList<Message> out;
    // Each key here must also be a key of readingPayload, as the value template looks it up there.
    for (const Entity& e :
         {Entity{"ph", "pH", "pH", nullptr}, Entity{"mv", "Electrode voltage", "mV", "voltage"}}) {
        QJsonObject config{
            {"name", e.name},
            {"unique_id", id + QLatin1Char('_') + QLatin1String(e.key)},
            {"object_id", id + QLatin1Char('_') + QLatin1String(e.key)},
            {"state_topic", readingTopic(base)},
            {"value_template", QStringLiteral("{{ value_json.%1 }}").arg(e.key)},
            {"unit_of_measurement", e.unit},
            {"state_class", "measurement"},
            {"availability", availability},
            {"device", device},
        };
        // The pH entity has no device class, so its config leaves the key out.
        if (e.deviceClass)
            config.insert("device_class", e.deviceClass);
        out.append({QStringLiteral("homeassistant/sensor/%1/%2/config").arg(id, e.key),
                    QJsonDocument(config).toJson(QJsonDocument::Compact), true, false});
    }
    return out;
}

} // namespace phcom::publish
