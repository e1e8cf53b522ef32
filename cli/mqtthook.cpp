#include "cli/mqtthook.h"

#include "publish/brokerurl.h"
#include "publish/messages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>

namespace phcom::cli {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("phcom-cli", text);
}

using publish::MqttPublisher;

} // namespace

QString MqttHook::refusal() const {
    return tr("the MQTT broker at %1 refused user '%2': %3")
        .arg(publisher_.settings().broker.text(), user_, publisher_.lastError());
}

int MqttHook::start(const Options& o, const QString& port, QTextStream& err,
                    std::function<void()> refused) {
    QString error;
    const auto broker = publish::parseBrokerUrl(o.mqtt, &error);
    const auto fail = [&](int code, const QString& line) {
        err << "phcom-cli: " << line << Qt::endl;
        return code;
    };
    if (!broker)
        return fail(kUsage, error);
    publish::PublisherSettings s;
    s.broker = *broker;
    s.caFile = o.mqttCa;
    s.user = o.mqttUser.value_or(qEnvironmentVariable(kUserVariable));
    s.password = o.mqttPassword.value_or(qEnvironmentVariable(kPasswordVariable));
    const QString tag = o.mqttTag.isEmpty() ? port : o.mqttTag;
    s.base = publish::topicBase(tag, o.address);
    if (o.mqttQueue)
        s.queueLimit = *o.mqttQueue;
    user_ = s.user;
    if (!publisher_.start(s, &error))
        return fail(kUsage, error);
    if (o.mqttDiscovery)
        for (const publish::Message& m : publish::discoveryMessages(s.base, tag, o.address))
            publisher_.publish(m);

    QEventLoop wait;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(&publisher_, &MqttPublisher::stateChanged, &wait, &QEventLoop::quit);
    timeout.start(kConnectWaitMs);
    wait.exec();
    switch (publisher_.state()) {
    case MqttPublisher::State::Refused:
        publisher_.stop();
        return fail(kPortError, refusal());
    case MqttPublisher::State::Connected:
        break;
    default:
        fail(kDone,
             tr("the MQTT broker at %1 is not there yet (%2): the readings wait for it")
                 .arg(s.broker.text(),
                      publisher_.lastError().isEmpty() ? tr("no answer") : publisher_.lastError()));
    }
    QObject::connect(&publisher_, &MqttPublisher::stateChanged, &publisher_,
                     [this, &err, refused](MqttPublisher::State st) {
                         if (st != MqttPublisher::State::Refused)
                             return;
                         err << "phcom-cli: " << refusal() << Qt::endl;
                         refused();
                     });
    clock_.start();
    return kDone;
}

void MqttHook::reading(recording::RecordRow row) {
    const auto flags = settled_.take(double(clock_.elapsed()) / 1000.0, row.ph, row.mv);
    row.phSettled = flags.ph;
    row.mvSettled = flags.mv;
    publisher_.publishReading(row);
    publisher_.setStatus(publish::statusAfter(row));
}

void MqttHook::lineLost() {
    publisher_.setStatus(QString::fromLatin1(publish::status::kLineLost));
}

QJsonObject MqttHook::finish(const QJsonObject& summary, QString* text) {
    const MqttPublisher::Counts before = publisher_.counts();
    QJsonObject counts{{"broker", publisher_.settings().broker.text()},
                       {"readings", before.readings},
                       {"queued", before.queued},
                       {"dropped", before.dropped},
                       {"queue_limit", publisher_.settings().queueLimit}};
    QJsonObject published = summary;
    published.insert("mqtt", counts);
    publisher_.finish(QJsonDocument(published).toJson(QJsonDocument::Compact), kDrainWaitMs);
    // What the broker took in the end, the summary's own wait included.
    const MqttPublisher::Counts c = publisher_.counts();
    counts.insert("delivered", c.delivered);
    counts.insert("sent_late", c.late);
    counts.insert("unsent", c.unsent());
    if (text)
        *text = tr("mqtt %1: %2 readings published, %3 delivered; %4 queued while the broker "
                   "was away, %5 sent late, %6 dropped (queue of %7), %8 not sent")
                    .arg(publisher_.settings().broker.text())
                    .arg(c.readings)
                    .arg(c.delivered)
                    .arg(c.queued)
                    .arg(c.late)
                    .arg(c.dropped)
                    .arg(publisher_.settings().queueLimit)
                    .arg(c.unsent());
    return counts;
}

} // namespace phcom::cli
