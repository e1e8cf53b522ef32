/*
 * Publishes a poll's readings over MQTT through one publisher for each sensor address, all with
 * the same broker and login. start() has to succeed first: it fills stations_, waits for the first
 * answers and leaves handlers that report later changes. reading() and lineLost() then pass on
 * what the poll sees, and finish() queues the summaries, drains the queues and adds up the totals.
 * Ctrl-C sets interrupted_, which shortens that drain.
 */
#include "cli/mqtthook.h"

#include "cli/context.h"
#include "platform/safefile.h"
#include "publish/brokerurl.h"
#include "publish/messages.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>
#include <algorithm>

namespace phcom::cli {

using publish::MqttPublisher;

MqttHook::MqttHook() = default;
MqttHook::~MqttHook() = default;

// The first station speaks for all, since they share one broker setting. Without stations the text
// is empty.
QString MqttHook::brokerText() const {
    return stations_.empty() ? QString()
                             : stations_.begin()->second.publisher->settings().broker.text();
}

// Needs stations_ still filled, because brokerText() reads from it.
QString MqttHook::refusal(const MqttPublisher& p) const {
    if (p.refusal() == MqttPublisher::Refusal::Certificate)
        return tr("the MQTT broker at %1 is not the one asked for: %2")
            .arg(brokerText(), p.lastError());
    if (user_.isEmpty())
        return tr("the MQTT broker at %1 refused a login without a user name (give --mqtt-user "
                  "or set %2): %3")
            .arg(brokerText(), QLatin1String(kUserVariable), p.lastError());
    // One arg() call fills all three markers in a single pass, so a %3 inside a user name is not
    // replaced.
    return tr("the MQTT broker at %1 refused user '%2': %3")
        .arg(brokerText(), user_, p.lastError());
}

// `addresses` must not be empty: the first station is used without a check after the wait. `cx` is
// kept by reference in the handlers, so it must outlive the publishers.
int MqttHook::start(Context& cx, const QList<int>& addresses, std::function<void()> refused) {
    const Options& o = cx.o;
    QString error;
    const auto broker = publish::parseBrokerUrl(o.mqtt, &error);
    if (!broker)
        return cx.fail(kUsage, error);
    publish::PublisherSettings s;
    s.broker = *broker;
    s.caFile = o.mqttCa;
    // A name given as an option wins even when it is empty; the variable counts only when the
    // option is absent.
    s.user = o.mqttUser.value_or(qEnvironmentVariable(kUserVariable));
    // A password file goes before both the option and the variable.
    if (!o.mqttPasswordFile.isEmpty()) {
        const files::ReadResult file = files::readRegular(o.mqttPasswordFile, kMaxPasswordFile);
        if (!file.ok())
            return cx.fail(kUsage, tr("cannot read the password file %1: %2")
                                       .arg(o.mqttPasswordFile,
                                            file.exists ? files::problemTextEnglish(file.problem)
                                                        : tr("there is no such file")));
        s.password = QString::fromUtf8(file.bytes.left(file.bytes.indexOf('\n')));
        s.password.remove(QRegularExpression(QStringLiteral("\r$")));
    } else {
        s.password = o.mqttPassword.value_or(qEnvironmentVariable(kPasswordVariable));
    }
    const QString tag = o.mqttTag.isEmpty() ? cx.port : o.mqttTag;
    // Without the option the publisher's own default limit stays.
    if (o.mqttQueue)
        s.queueLimit = *o.mqttQueue;
    user_ = s.user;
    // The process id keeps two runs on one host apart: an MQTT broker drops the older connection
    // when a client id is used twice.
    const QString id = QStringLiteral("phcom-%1-%2")
                           .arg(publish::topicLevel(QSysInfo::machineHostName()))
                           .arg(QCoreApplication::applicationPid());
    for (int address : addresses) {
        Station& station = stations_[address];
        station.publisher = std::make_unique<MqttPublisher>();
        s.base = publish::topicBase(tag, address);
        // One connection a sensor: a client id of its own.
        s.clientId = addresses.size() > 1 ? QStringLiteral("%1-%2").arg(id).arg(address) : id;
        // Stations already started go too, so active() is false after a failure.
        if (!station.publisher->start(s, &error)) {
            stations_.clear();
            return cx.fail(kUsage, error);
        }
        if (o.mqttDiscovery)
            for (const publish::Message& m : publish::discoveryMessages(s.base, tag, address))
                station.publisher->publish(m);
        // With the publisher as receiver, the connection ends when the station is destroyed.
        QObject::connect(&cx.interrupt, &Interrupt::raised, station.publisher.get(),
                         [this, p = station.publisher.get()] {
                             interrupted_ = true;
                             p->cutWait();
                         });
    }

    // Until each connection has been answered, or the wait is over.
    const auto waiting = [this] {
        return std::any_of(stations_.begin(), stations_.end(), [](const auto& st) {
            return st.second.publisher->state() == MqttPublisher::State::Connecting;
        });
    };
    QEventLoop wait;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &wait, &QEventLoop::quit);
    // `wait` is the receiver, so these handlers end with it and their references to locals never
    // dangle.
    for (auto& [address, station] : stations_)
        QObject::connect(station.publisher.get(), &MqttPublisher::stateChanged, &wait, [&] {
            // One answer is not enough: the loop ends when no station is still connecting.
            if (!waiting())
                wait.quit();
        });
    QObject::connect(&cx.interrupt, &Interrupt::raised, &wait, &QEventLoop::quit);
    // One limit for all the connections together, not one for each.
    timeout.start(kConnectWaitMs);
    // If every station has settled already, no further change would end the loop before the
    // timeout; an earlier Ctrl-C would not be signalled again either.
    if (waiting() && !cx.interrupted)
        wait.exec();
    for (auto& [address, station] : stations_)
        if (station.publisher->state() == MqttPublisher::State::Refused) {
            // Built before clear(), which destroys the publisher it reads.
            const QString why = refusal(*station.publisher);
            stations_.clear();
            return cx.fail(kPortError, why);
        }
    const MqttPublisher& first = *stations_.begin()->second.publisher;
    if (first.state() != MqttPublisher::State::Connected && !interrupted_) {
        cx.err << "phcom-cli: "
               << tr("the MQTT broker at %1 is not there yet (%2): the readings wait for it")
                      .arg(brokerText(),
                           first.lastError().isEmpty() ? tr("no answer") : first.lastError())
               << Qt::endl;
        // Makes watch() report the first connection as a return, with the time counted from this
        // message.
        away_ = true;
        awayFor_.start();
    }
    // Connected only now, so a refusal during the wait above is not reported twice.
    for (auto& [address, station] : stations_)
        QObject::connect(
            station.publisher.get(), &MqttPublisher::stateChanged, station.publisher.get(),
            [this, &cx, refused, p = station.publisher.get()](MqttPublisher::State st) {
                if (st != MqttPublisher::State::Refused)
                    return;
                cx.fail(kPortError, refusal(*p));
                refused();
            });
    watch(cx);
    return kDone;
}

// Says on stderr when the broker goes away while readings are published (they queue from
// then on), and when it is back.
void MqttHook::watch(Context& cx) {
    // Only the first station is followed, so an outage gives one line rather than one for each
    // address.
    MqttPublisher* p = stations_.begin()->second.publisher.get();
    QObject::connect(p, &MqttPublisher::stateChanged, p, [this, &cx, p](MqttPublisher::State st) {
        const QString time = timeOfDay();
        // away_ keeps repeated failed attempts from printing the line again.
        if (st == MqttPublisher::State::Away && !away_) {
            away_ = true;
            awayFor_.start();
            cx.err << "phcom-cli: " << time << ' '
                   << tr("the MQTT broker at %1 went away (%2): readings are queued (up to %3) "
                         "until it is back")
                          .arg(brokerText(), p->lastError())
                          .arg(p->settings().queueLimit)
                   << Qt::endl;
        } else if (st == MqttPublisher::State::Connected && away_) {
            away_ = false;
            // Summed over all stations, though only the first one's state is watched: three
            // addresses with 10 waiting each give 30.
            qint64 queued = 0;
            for (const auto& [address, station] : stations_)
                queued += station.publisher->waiting();
            cx.err << "phcom-cli: " << time << ' '
                   << tr("the MQTT broker at %1 is back after %2 s: sending the %3 messages "
                         "queued")
                          .arg(brokerText())
                          .arg(double(awayFor_.elapsed()) / 1000.0, 0, 'f', 1)
                          .arg(queued)
                   << Qt::endl;
        }
    });
}

// A row from an address without a station is ignored.
void MqttHook::reading(const recording::RecordRow& row) {
    const auto it = stations_.find(row.address);
    if (it == stations_.end())
        return;
    it->second.publisher->publishReading(row);
    it->second.publisher->setStatus(publish::statusAfter(row));
}

// The sensors share the line, so each one's status changes.
void MqttHook::lineLost() {
    for (auto& [address, station] : stations_)
        station.publisher->setStatus(QString::fromLatin1(publish::status::kLineLost));
}

QMap<int, QJsonObject> MqttHook::finish(const QMap<int, QJsonObject>& summaries,
                                        QStringList* text) {
    QMap<int, QJsonObject> all;
    // Each one's summary queued first, then the waits: they run side by side.
    for (auto& [address, station] : stations_) {
        MqttPublisher& p = *station.publisher;
        // Taken before the drain, so the published summary cannot tell what was delivered; those
        // counts are added below, to the returned objects only.
        const MqttPublisher::Counts before = p.counts();
        QJsonObject counts{{"broker", p.settings().broker.text()},
                           {"readings", before.readings},
                           {"queued", before.queued},
                           {"dropped", before.dropped},
                           {"queue_limit", p.settings().queueLimit}};
        // An address without a summary still publishes its counts, in an otherwise empty object.
        QJsonObject published = summaries.value(address);
        published.insert("mqtt", counts);
        all.insert(address, counts);
        p.queueFinal(QJsonDocument(published).toJson(QJsonDocument::Compact));
    }
    // One wait for them all: each after the one before has taken its share of it.
    QElapsedTimer waited;
    waited.start();
    for (auto& [address, station] : stations_) {
        // Read anew for each station, as Ctrl-C may come during a wait. If the first takes 3200 of
        // the 5000 ms, the second gets 1800; after Ctrl-C the limit is 300, and max() turns the
        // negative rest into 0.
        const int limit = interrupted_ ? kInterruptedDrainMs : kDrainWaitMs;
        station.publisher->waitAndStop(int(std::max<qint64>(0, limit - waited.elapsed())));
    }
    for (auto& [address, station] : stations_) {
        const MqttPublisher& p = *station.publisher;
        const MqttPublisher::Counts c = p.counts();
        QJsonObject& counts = all[address];
        counts.insert("delivered", c.delivered);
        counts.insert("sent_late", c.late);
        counts.insert("unsent", c.unsent());
        // Added to the members, so a second finish() would count everything twice.
        readings_ += c.readings;
        delivered_ += c.delivered;
        if (text)
            *text << tr("mqtt %1%2: %3 readings published, %4 delivered; %5 queued while the "
                        "broker was away, %6 sent late, %7 dropped (queue of %8), %9 not sent")
                         .arg(p.settings().broker.text(),
                              stations_.size() > 1 ? tr(", address %1").arg(address) : QString())
                         .arg(c.readings)
                         .arg(c.delivered)
                         .arg(c.queued)
                         .arg(c.late)
                         .arg(c.dropped)
                         .arg(p.settings().queueLimit)
                         .arg(c.unsent());
    }
    return all;
}

} // namespace phcom::cli
