// phcom-cli poll --mqtt against a real broker: what arrives, in which order, while the broker
// goes away and comes back, when the poller is killed, and when the broker refuses the user.

#include "publish/brokerurl.h"
#include "publish/messages.h"
#include "publish/mqttpublisher.h"
#include "publish/settledflags.h"
#include "rigs/rategate.h"
#include "tests/publish/broker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace phcom;
using publish::MqttPublisher;

namespace {

constexpr int kAddress = 35;

QStringList line() {
    return {"--port",    "COM1", "--baud", "19200", "--address", QString::number(kAddress),
            "--timeout", "300"};
}

struct Run {
    int code = -1;
    QString out;
    QString err;
};

// phcom-cli with a configuration folder of its own, and `env` added to its environment.
class Cli {
  public:
    explicit Cli(const QMap<QString, QString>& env = {}) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
        e.remove(QStringLiteral("PHCOM_MQTT_USER"));
        e.remove(QStringLiteral("PHCOM_MQTT_PASSWORD"));
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            e.insert(it.key(), it.value());
        process_.setProcessEnvironment(e);
    }
    void start(const QStringList& args) { process_.start(QStringLiteral(PHCOM_CLI_EXE), args); }
    QProcess& process() { return process_; }
    Run finish(int timeoutMs = 60000) {
        if (process_.state() != QProcess::NotRunning) {
            QSignalSpy done(&process_, &QProcess::finished);
            if (!done.wait(timeoutMs))
                process_.kill();
        }
        return {process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1,
                QString::fromUtf8(process_.readAllStandardOutput()),
                QString::fromUtf8(process_.readAllStandardError())};
    }
    Run run(const QStringList& args) {
        start(args);
        return finish();
    }

  private:
    QTemporaryDir config_;
    QProcess process_;
};

QJsonObject json(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

// The numbers of the readings that arrived, in order, duplicates included.
QList<qint64> sequence(const QList<test::Arrival>& readings) {
    QList<qint64> seq;
    for (const test::Arrival& a : readings)
        seq << json(a.payload)["seq"].toInteger();
    return seq;
}

// Checks that `seq` holds each of 1..n, first seen in that order, and that a reading seen
// again comes twice at most, and `window` readings at most do. Returns how many came again,
// or -1.
qsizetype checkInOrder(const QList<qint64>& seq, qint64 n, qsizetype window) {
    QList<qint64> firsts;
    QMap<qint64, int> times;
    for (qint64 s : seq)
        if (times[s]++ == 0)
            firsts << s;
    QList<qint64> expected;
    for (qint64 i = 1; i <= n; ++i)
        expected << i;
    if (firsts != expected) {
        qWarning() << "arrived:" << seq;
        return -1;
    }
    qsizetype again = 0;
    for (int t : std::as_const(times)) {
        if (t > 2)
            return -1;
        again += t - 1;
    }
    return again <= window ? again : -1;
}

} // namespace

class TstMqtt : public QObject {
    Q_OBJECT
  private slots:
    void brokerUrl_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed"); // BrokerUrl::text(), or empty: refused
        QTest::newRow("plain") << "mqtt://broker.plant"
                               << "mqtt://broker.plant:1883";
        QTest::newRow("tls") << "mqtts://10.0.0.5"
                             << "mqtts://10.0.0.5:8883";
        QTest::newRow("port") << "MQTT://127.0.0.1:18830/"
                              << "mqtt://127.0.0.1:18830";
        QTest::newRow("ipv6") << "mqtt://[::1]:1884"
                              << "mqtt://[::1]:1884";
        QTest::newRow("other scheme") << "tcp://127.0.0.1:1883"
                                      << "";
        QTest::newRow("no scheme") << "127.0.0.1:1883"
                                   << "";
        QTest::newRow("no host") << "mqtt://:1883"
                                 << "";
        QTest::newRow("port too big") << "mqtt://h:70000"
                                      << "";
        QTest::newRow("password in it") << "mqtt://u:secret@h"
                                        << "";
        QTest::newRow("path") << "mqtt://h/phcom"
                              << "";
        QTest::newRow("password, bad port") << "mqtt://u:secret@h:99999"
                                            << "";
    }
    void brokerUrl() {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        QString error;
        const auto url = publish::parseBrokerUrl(text, &error);
        QCOMPARE(url ? url->text() : QString(), parsed);
        QCOMPARE(error.isEmpty(), bool(url));
        QVERIFY(!error.contains(QLatin1String("secret")));
    }

    void topics_data() {
        QTest::addColumn<QString>("tagOrPort");
        QTest::addColumn<QString>("base");
        QTest::newRow("port") << "COM3"
                              << "phcom/COM3/35";
        QTest::newRow("gateway") << "tcp://10.0.0.5:502"
                                 << "phcom/tcp_10.0.0.5_502/35";
        QTest::newRow("wildcards") << "tank+#/2"
                                   << "phcom/tank_2/35";
        QTest::newRow("device") << "/dev/ttyUSB0"
                                << "phcom/_dev_ttyUSB0/35";
        QTest::newRow("empty") << ""
                               << "phcom/_/35";
    }
    void topics() {
        QFETCH(QString, tagOrPort);
        QFETCH(QString, base);
        QCOMPARE(publish::topicBase(tagOrPort, kAddress), base);
    }

    // phcom-cli's settled flags: the trend's verdict over the trailing 30 s of readings.
    void settledFlags_data() {
        QTest::addColumn<int>("readings"); // one a second
        QTest::addColumn<double>("phPerSecond");
        QTest::addColumn<int>("ph"); // -1 none, 0 drifting, 1 settled
        QTest::addColumn<int>("mv");
        QTest::newRow("steady") << 40 << 0.0 << 1 << 1;
        QTest::newRow("drifting") << 40 << 0.01 << 0 << 1;
        QTest::newRow("too early") << 3 << 0.0 << -1 << -1;
    }
    void settledFlags() {
        QFETCH(int, readings);
        QFETCH(double, phPerSecond);
        QFETCH(int, ph);
        QFETCH(int, mv);
        publish::SettledTracker tracker;
        publish::SettledTracker::Flags f;
        for (int i = 0; i < readings; ++i)
            f = tracker.take(i, 7.0 + phPerSecond * i, 100.0);
        const auto code = [](std::optional<bool> b) { return b ? int(*b) : -1; };
        QCOMPARE(code(f.ph), ph);
        QCOMPARE(code(f.mv), mv);
    }

    // Every reading arrives once, in order, with its fields; the status follows the sensor
    // (not answering while it is silent); the discovery configs and the summary come too.
    void readingsInOrder() {
        REQUIRE_BROKER();
        test::Broker broker;
        QVERIFY2(broker.problem().isEmpty(), qPrintable(broker.problem()));
        const QString base = QStringLiteral("phcom/bench_1/%1").arg(kAddress);
        test::Subscriber sub(broker, {"phcom/#", "homeassistant/#"});
        QVERIFY(sub.subscribed());
        test::RateGate gate(test::frozenSensor(19200, kAddress));
        QVERIFY(gate.ok());
        gate.sensor().setFault(sim::FaultPlan::everyNth(sim::Fault::NoReply, 4));
        Cli cli;
        const Run r =
            cli.run(QStringList{"poll", "--count", "12", "--interval", "30", "--mqtt", broker.url(),
                                "--mqtt-tag", "bench 1", "--mqtt-discovery"} +
                    line());
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("mqtt %1: 12 readings published, 12 delivered; 0 "
                                               "queued while the broker was away, 0 sent late, "
                                               "0 dropped (queue of 10000), 0 not sent")
                                    .arg(broker.url())),
                 qPrintable(r.out));
        QVERIFY(sub.waitFor(base + "/summary", 1));

        const auto readings = sub.on(base + "/reading");
        QCOMPARE(checkInOrder(sequence(readings), 12, 0), 0);
        static const QRegularExpression iso(
            QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"));
        for (const test::Arrival& a : readings) {
            const QJsonObject o = json(a.payload);
            QVERIFY2(iso.match(o["time"].toString()).hasMatch(), a.payload.constData());
            QCOMPARE(o["port"].toString(), QStringLiteral("COM1"));
            QCOMPARE(o["address"].toInt(), kAddress);
            for (const char* key : {"ph_settled", "mv_settled"})
                QVERIFY(o.contains(key) && (o[key].isNull() || o[key].isBool()));
            if (o["seq"].toInteger() % 4 == 0) { // the sensor's silence
                QCOMPARE(o["verdict"].toString(), QStringLiteral("no-reply"));
                QVERIFY(o["ph"].isNull() && o["response_ms"].isNull());
            } else {
                QCOMPARE(o["verdict"].toString(), QStringLiteral("ok"));
                QCOMPARE(o["ph"].toDouble(), 7.0);
                QCOMPARE(o["mv"].toDouble(), double(gate.sensor().reg(1)));
                QCOMPARE(o["ad"].toDouble(), double(gate.sensor().reg(2)));
                QVERIFY(o["response_ms"].toDouble() >= 0);
            }
        }
        QStringList statuses;
        for (const test::Arrival& a : sub.on(base + "/status")) {
            QVERIFY(a.retained || !a.dup);
            statuses << QString::fromUtf8(a.payload);
        }
        // Each change once: online, then not answering and back for each silence, offline.
        QCOMPARE(statuses, QStringList({"online", "not answering", "online", "not answering",
                                        "online", "not answering", "offline"}));
        const QJsonObject summary = json(sub.on(base + "/summary").last().payload);
        QCOMPARE(summary["sent"].toInt(), 12);
        QCOMPARE(summary["answered"].toInt(), 9);
        QCOMPARE(summary["mqtt"].toObject()["readings"].toInt(), 12);

        const auto configs = sub.arrivals();
        QStringList units;
        for (const test::Arrival& a : configs)
            if (a.topic.startsWith(QLatin1String("homeassistant/sensor/"))) {
                const QJsonObject c = json(a.payload);
                QCOMPARE(c["state_topic"].toString(), base + "/reading");
                QCOMPARE(c["availability"].toArray().first()["topic"].toString(), base + "/status");
                units << c["unit_of_measurement"].toString();
            }
        QCOMPARE(units, QStringList({"pH", "mV"}));
    }

    // The broker stops for a few seconds in the middle of a poll and starts again: the
    // readings of that time wait, then arrive, and every reading arrives in order.
    //
    // How duplicates are counted: a reading that arrives a second time (same seq) is one
    // QoS 1 allows only if the publisher sent it again because the broker's acknowledgement
    // was lost with the connection; so at most the readings that were handed over and not
    // yet acknowledged (MqttPublisher::kWindow) may come twice, none three times, and the
    // first arrivals stand in order without a gap.
    void brokerAwayMidPoll() {
        REQUIRE_BROKER();
        test::Broker broker;
        QVERIFY2(broker.problem().isEmpty(), qPrintable(broker.problem()));
        const QString readings = QStringLiteral("phcom/COM1/%1/reading").arg(kAddress);
        test::Subscriber sub(broker, {"phcom/#"});
        QVERIFY(sub.subscribed());
        test::RateGate gate(test::frozenSensor(19200, kAddress));
        QVERIFY(gate.ok());
        constexpr int kCount = 300; // 6 s at 20 ms
        Cli cli;
        cli.start(QStringList{"poll", "--count", QString::number(kCount), "--interval", "20",
                              "--mqtt", broker.url(), "--json"} +
                  line());
        QVERIFY(sub.waitFor(readings, 20));
        broker.stop();
        QTest::qWait(3000);
        QVERIFY(broker.start());
        const Run r = cli.finish();
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY(sub.waitFor(readings, kCount, 30000));
        QTest::qWait(300); // any late duplicate

        const qsizetype again =
            checkInOrder(sequence(sub.on(readings)), kCount, MqttPublisher::kWindow);
        QVERIFY2(again >= 0, "readings missing, out of order or duplicated beyond QoS 1");
        qInfo("%lld readings, %lld came twice", qint64(kCount), qint64(again));
        const QString lastLine = r.out.trimmed().split(u'\n').last();
        const QJsonObject m = json(lastLine.toUtf8())["summary"].toObject()["mqtt"].toObject();
        QCOMPARE(m["readings"].toInt(), kCount);
        QCOMPARE(m["delivered"].toInt(), kCount);
        QVERIFY2(m["queued"].toInt() >= 50, qPrintable(lastLine)); // 3 s of readings at least
        QCOMPARE(m["sent_late"].toInt(), m["queued"].toInt());
        QCOMPARE(m["dropped"].toInt(), 0);
        QCOMPARE(m["unsent"].toInt(), 0);
        qInfo("%s", qPrintable(lastLine));
    }

    // A poller that dies leaves the status to its last will: offline, with no summary.
    void lastWillOnKill() {
        REQUIRE_BROKER();
        test::Broker broker;
        QVERIFY2(broker.problem().isEmpty(), qPrintable(broker.problem()));
        const QString base = QStringLiteral("phcom/COM1/%1").arg(kAddress);
        test::Subscriber sub(broker, {"phcom/#"});
        QVERIFY(sub.subscribed());
        test::RateGate gate(test::frozenSensor(19200, kAddress));
        QVERIFY(gate.ok());
        Cli cli;
        cli.start(QStringList{"poll", "--interval", "50", "--mqtt", broker.url()} + line());
        QVERIFY(sub.waitFor(base + "/reading", 3));
        QCOMPARE(sub.on(base + "/status").last().payload, QByteArray("online"));
        ::kill(pid_t(cli.process().processId()), SIGKILL);
        cli.finish();
        QVERIFY(sub.waitFor(base + "/status", 2));
        QCOMPARE(sub.on(base + "/status").last().payload, QByteArray("offline"));
        QVERIFY(sub.on(base + "/summary").isEmpty());
    }

    // A broker that refuses the user or password ends the poll before it starts: exit 4 and
    // one line, which never shows the password.
    void refused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("envPassword");
        QTest::addColumn<int>("code");
        const QStringList user{"--mqtt-user", "phcom"};
        QTest::newRow("wrong password")
            << user + QStringList{"--mqtt-password", "wr0ng-secret"} << "" << 4;
        QTest::newRow("wrong password from the environment") << user << "wr0ng-secret" << 4;
        QTest::newRow("no user") << QStringList() << "" << 4;
        QTest::newRow("right password from the environment") << user << "s3cret-pw" << 0;
    }
    void refused() {
        REQUIRE_BROKER();
        QFETCH(QStringList, args);
        QFETCH(QString, envPassword);
        QFETCH(int, code);
        test::Broker broker(QStringLiteral("phcom"), QStringLiteral("s3cret-pw"));
        QVERIFY2(broker.problem().isEmpty(), qPrintable(broker.problem()));
        test::RateGate gate(test::frozenSensor(19200, kAddress));
        QVERIFY(gate.ok());
        QMap<QString, QString> env;
        if (!envPassword.isEmpty())
            env.insert(QStringLiteral("PHCOM_MQTT_PASSWORD"), envPassword);
        Cli cli(env);
        const Run r = cli.run(
            QStringList{"poll", "--count", "2", "--interval", "20", "--mqtt", broker.url()} + args +
            line());
        QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + r.out + r.err));
        for (const char* secret : {"wr0ng-secret", "s3cret-pw"})
            QVERIFY(!r.out.contains(QLatin1String(secret)) &&
                    !r.err.contains(QLatin1String(secret)));
        if (code == 0) {
            QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
            return;
        }
        QVERIFY2(QRegularExpression(QStringLiteral("^phcom-cli: the MQTT broker at %1 refused "
                                                   "user '(phcom)?': .*not authori[sz]ed.*\n$")
                                        .arg(QRegularExpression::escape(broker.url())))
                     .match(r.err)
                     .hasMatch(),
                 qPrintable(r.err));
        QVERIFY(r.out.isEmpty()); // nothing was polled
    }

    // With no broker there, the readings wait in a queue of the size asked for, the oldest
    // dropped and counted; the summary says what was never sent.
    void queueDropsOldest() {
        test::RateGate gate(test::frozenSensor(19200, kAddress));
        QVERIFY(gate.ok());
        Cli cli;
        const QString nobody = QStringLiteral("mqtt://127.0.0.1:%1").arg(test::freePort());
        const Run r = cli.run(
            QStringList{"poll", "--count", "12", "--fast", "--mqtt", nobody, "--mqtt-queue", "5"} +
            line());
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY2(QRegularExpression(QStringLiteral("^phcom-cli: the MQTT broker at %1 is not "
                                                   "there yet \\(.+\\): the readings wait for "
                                                   "it\n$")
                                        .arg(QRegularExpression::escape(nobody)))
                     .match(r.err)
                     .hasMatch(),
                 qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("12 readings published, 0 delivered; 12 queued "
                                               "while the broker was away, 0 sent late, 7 "
                                               "dropped (queue of 5), 5 not sent")),
                 qPrintable(r.out));
    }

    // Wrong options end the call at once with one line.
    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err");
        QTest::newRow("scheme") << QStringList{"--mqtt", "http://h"} << "is not a broker address";
        QTest::newRow("option alone") << QStringList{"--mqtt-user", "u"} << "go with --mqtt URL";
        QTest::newRow("unreadable CA")
            << QStringList{"--mqtt", "mqtts://127.0.0.1:1", "--mqtt-ca", "/nonexistent/ca.pem"}
            << "cannot read the CA file /nonexistent/ca.pem";
    }
    void usage() {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        test::RateGate gate(test::frozenSensor(19200, kAddress));
        QVERIFY(gate.ok());
        Cli cli;
        const Run r = cli.run(QStringList{"poll", "--count", "1"} + args + line());
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(err) && r.err.count(u'\n') == 1, qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TstMqtt)
#include "tst_mqtt.moc"
