// phcom-cli poll --mqtt against a real broker: what arrives, in which order, while the broker
// goes away and comes back, when the poller is killed, and when the broker refuses the user.

#include "publish/brokerurl.h"
#include "publish/messages.h"
#include "publish/mqttpublisher.h"
#include "rigs/rategate.h"
#include "tests/cli/netpeers.h"
#include "tests/publish/broker.h"

#include <QDir>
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

// Both ends must agree on this number: it is given to the simulated sensor and to --address, and
// it ends each expected topic base, as in phcom/COM1/35. Only severalAddresses goes without it and
// polls addresses 1 and 5.
constexpr int kAddress = 35;

// The port options that the tests with one sensor add after their own arguments. Where no
// --mqtt-tag is given, the COM1 here is also the middle part of the topics, so the expected paths
// change with it.
QStringList line() {
    return {"--port",    "COM1", "--baud", "19200", "--address", QString::number(kAddress),
            "--timeout", "300"};
}

// What one call of the program left behind. A code of -1 stands for a process that did not exit
// normally, so it cannot be mistaken for one of the program's own exit codes.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// phcom-cli with a configuration folder of its own, and `env` added to its environment.
class Cli {
  public:
    // The order matters: login variables inherited from the developer's shell are removed first
    // and `env` is added last, so a row that sets a password keeps it, while the other rows start
    // with none. The "no user" row of refused() depends on this.
    explicit Cli(const QMap<QString, QString>& env = {}) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
        e.remove(QStringLiteral("PHCOM_MQTT_USER"));
        e.remove(QStringLiteral("PHCOM_MQTT_PASSWORD"));
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            e.insert(it.key(), it.value());
        process_.setProcessEnvironment(e);
    }
    // PHCOM_CLI_EXE has to be a string literal defined by the build, because QStringLiteral
    // accepts nothing else.
    void start(const QStringList& args) { process_.start(QStringLiteral(PHCOM_CLI_EXE), args); }
    QProcess& process() { return process_; }
    // Collects the result of a process begun with start(). The state is asked first because
    // finished() is emitted once: for a process that has already ended, the spy would wait the
    // whole timeout for a signal that is past. The spy's wait runs the event loop, so the other
    // processes and sockets of this thread are still served meanwhile.
    Run finish(int timeoutMs = 60000) {
        if (process_.state() != QProcess::NotRunning) {
            QSignalSpy done(&process_, &QProcess::finished);
            if (!done.wait(timeoutMs))
                process_.kill();
        }
        // QProcess gives a meaningful exitCode() only after a normal exit, so a process ended by a
        // signal is reported as -1.
        return {process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1,
                QString::fromUtf8(process_.readAllStandardOutput()),
                QString::fromUtf8(process_.readAllStandardError())};
    }
    Run run(const QStringList& args) {
        start(args);
        return finish();
    }

  private:
    // Declared before process_ so that it is destroyed after it: the process is gone before its
    // configuration folder is deleted.
    QTemporaryDir config_;
    QProcess process_;
};

// Text that is not a JSON object gives an empty object, and a missing key then reads as 0 or an
// empty string. Malformed output therefore shows up as a failed comparison in the caller and not
// as a crash.
QJsonObject json(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

// The numbers of the readings that arrived, in order, duplicates included.
QList<qint64> sequence(const QList<test::Arrival>& readings) {
    // A payload without a "seq" adds 0 to the list, which checkInOrder() rejects because the
    // expected numbers begin at 1.
    QList<qint64> seq;
    for (const test::Arrival& a : readings)
        seq << json(a.payload)["seq"].toInteger();
    return seq;
}

// Checks that `seq` holds each of 1..n, first seen in that order, and that a reading seen
// again comes twice at most, and `window` readings at most do. Returns how many came again,
// or -1.
qsizetype checkInOrder(const QList<qint64>& seq, qint64 n, qsizetype window) {
    // For example, 1 2 3 2 3 4 with n = 4 gives firsts 1 2 3 4, and the numbers 2 and 3 are
    // counted twice, so the result is 2 if `window` is at least 2 and -1 if it is 1. The arrivals
    // 1 3 2 fail at once, since the first sightings are out of order.
    QList<qint64> firsts;
    QMap<qint64, int> times;
    for (qint64 s : seq)
        if (times[s]++ == 0)
            firsts << s;
    QList<qint64> expected;
    for (qint64 i = 1; i <= n; ++i)
        expected << i;
    // This one comparison finds a gap, a wrong order, a number below 1 and a number above n,
    // because each of them makes the two lists differ.
    if (firsts != expected) {
        qWarning() << "arrived:" << seq;
        return -1;
    }
    // Each number counted here was seen at least once, so t - 1 is how often it came again: 0 or
    // 1, as a third arrival has already returned -1.
    qsizetype again = 0;
    for (int t : std::as_const(times)) {
        if (t > 2)
            return -1;
        again += t - 1;
    }
    return again <= window ? again : -1;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot X_data fills the table whose rows X fetches
// one by one. Tests share no state: each row builds its own broker, sensor and program. That also
// lets the subscribers use the same client id, since each broker keeps its sessions in its own
// folder.
class TstMqtt : public QObject {
    Q_OBJECT
  private slots:
    void brokerUrl_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed"); // BrokerUrl::text(), or empty: refused
        // Without a port the scheme decides: 1883 for mqtt and 8883 for mqtts. The "port" row
        // further down also expects the scheme in lower case and the lone slash at the end gone.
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
        // Two things are wrong at once here, so whichever of them is reported, the message must
        // still not repeat the password.
        QTest::newRow("password, bad port") << "mqtt://u:secret@h:99999"
                                            << "";
        QTest::newRow("bad port") << "mqtt://127.0.0.1:99999"
                                  << "";
        QTest::newRow("bad host") << "mqtt://bro ker"
                                  << "";
    }
    void brokerUrl() {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        QString error;
        const auto url = publish::parseBrokerUrl(text, &error);
        QCOMPARE(url ? url->text() : QString(), parsed);
        // The message and the result have to exclude each other: an accepted address leaves
        // `error` empty, and a refused one always fills it.
        QCOMPARE(error.isEmpty(), bool(url));
        QVERIFY(!error.contains(QLatin1String("secret")));
        // Said in our words, not in QUrl's.
        for (const char* leak : {"source was", "scheme =", "host ="})
            QVERIFY2(!error.contains(QLatin1String(leak)), qPrintable(error));
    }

    void topics_data() {
        QTest::addColumn<QString>("tagOrPort");
        QTest::addColumn<QString>("base");
        // The tag or port has to become exactly one topic level. A run of unsuitable characters
        // turns into a single underscore, so "://" in the gateway row and "+#/" in the wildcards
        // row give one each. A slash would open a further level, and MQTT forbids + and # in a
        // topic that is published to. An empty name becomes "_" so that no level is empty.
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

    // Every reading arrives once, in order, with its fields; the status follows the sensor
    // (not answering while it is silent); the discovery configs and the summary come too.
    void readingsInOrder() {
        REQUIRE_BROKER();
        test::Broker broker;
        QVERIFY2(broker.problem().isEmpty(), qPrintable(broker.problem()));
        const QString base = QStringLiteral("phcom/bench_1/%1").arg(kAddress);
        // The subscription must stand before the poll starts. A late subscriber would get only the
        // last retained status, and the whole sequence of statuses is compared below.
        test::Subscriber sub(broker, {"phcom/#", "homeassistant/#"});
        QVERIFY(sub.subscribed());
        test::RateGate gate(test::frozenSensor(19200, kAddress));
        QVERIFY(gate.ok());
        // With twelve requests, the fourth, eighth and twelfth stay unanswered. The nine answered
        // readings, the verdicts by seq and the list of statuses below all follow from this 4.
        gate.sensor().setFault(sim::FaultPlan::everyNth(sim::Fault::NoReply, 4));
        Cli cli;
        const Run r =
            cli.run(QStringList{"poll", "--count", "12", "--interval", "30", "--mqtt", broker.url(),
                                "--mqtt-tag", "bench 1", "--mqtt-discovery"} +
                    line());
        // A sensor that misses some requests does not make the poll fail: the exit code is 0 and
        // stderr stays empty although three readings had no reply.
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("mqtt %1: 12 readings published, 12 delivered; 0 "
                                               "queued while the broker was away, 0 sent late, "
                                               "0 dropped (queue of 10000), 0 not sent")
                                    .arg(broker.url())),
                 qPrintable(r.out));
        // The program has ended by now, but mosquitto_sub prints at its own pace, so its output
        // has to be awaited. It also makes sure that last() on the summary topic below has an
        // element to return.
        QVERIFY(sub.waitFor(base + "/summary", 1));

        const auto readings = sub.on(base + "/reading");
        // The window is 0 because the connection was not interrupted, so there is no reason for a
        // reading to be sent again.
        QCOMPARE(checkInOrder(sequence(readings), 12, 0), 0);
        static const QRegularExpression iso(
            QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"));
        for (const test::Arrival& a : readings) {
            const QJsonObject o = json(a.payload);
            QVERIFY2(iso.match(o["time"].toString()).hasMatch(), a.payload.constData());
            // The tag changes only the topic: the payload still names the port that was polled.
            QCOMPARE(o["port"].toString(), QStringLiteral("COM1"));
            QCOMPARE(o["address"].toInt(), kAddress);
            for (const char* key : {"ph_settled", "mv_settled"})
                QVERIFY(o.contains(key) && (o[key].isNull() || o[key].isBool()));
            // Numbering starts at 1 and each request has its reading, so the multiples of 4 are
            // those the fault plan silenced. They are published all the same, with null in place
            // of the values.
            if (o["seq"].toInteger() % 4 == 0) { // the sensor's silence
                QCOMPARE(o["verdict"].toString(), QStringLiteral("no-reply"));
                QVERIFY(o["ph"].isNull() && o["response_ms"].isNull());
            } else {
                QCOMPARE(o["verdict"].toString(), QStringLiteral("ok"));
                QCOMPARE(o["ph"].toDouble(), 7.0);
                // The registers are read after the poll has ended, so this comparison relies on
                // the sensor's values standing still during the run.
                QCOMPARE(o["mv"].toDouble(), double(gate.sensor().reg(1)));
                QCOMPARE(o["ad"].toDouble(), double(gate.sensor().reg(2)));
                QVERIFY(o["response_ms"].toDouble() >= 0);
            }
        }
        QStringList statuses;
        for (const test::Arrival& a : sub.on(base + "/status")) {
            // A plain repeat of a status would add an entry to the list and upset the exact
            // sequence compared below.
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

        // This copy holds all arrivals, readings included; the topic prefix in the loop picks out
        // the discovery configs. Just two are expected, pH and then mV, so a further entity or
        // another order fails the test.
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
        // Twenty readings show that the poller is connected and delivering. They take about 0.4 s
        // of the 6 s, which leaves the 3 s without a broker well inside the poll.
        QVERIFY(sub.waitFor(readings, 20));
        broker.stop();
        QTest::qWait(3000);
        // The broker returns on the same port and with its saved sessions, so the poller's URL
        // still holds and the subscriber's session goes on where it stopped.
        QVERIFY(broker.start());
        const Run r = cli.finish();
        // Losing the broker for a while is not an error as long as each reading is delivered in
        // the end.
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        // The loss said when it began and when it ended, with nothing else on stderr.
        const QStringList said = r.err.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(said.size() == 2, qPrintable(r.err));
        QVERIFY2(
            QRegularExpression(R"(^phcom-cli: [\d:.]+ the MQTT broker at mqtt://\S+ went away )"
                               R"(\(.+\): readings are queued \(up to 10000\) until it is )"
                               R"(back$)")
                .match(said[0])
                .hasMatch(),
            qPrintable(said[0]));
        QVERIFY2(QRegularExpression(R"(^phcom-cli: [\d:.]+ the MQTT broker at mqtt://\S+ is back )"
                                    R"(after [\d.]+ s: sending the \d+ messages queued$)")
                     .match(said[1])
                     .hasMatch(),
                 qPrintable(said[1]));
        // The poller's end says nothing about how far the subscriber has got, so the readings are
        // awaited separately.
        QVERIFY(sub.waitFor(readings, kCount, 30000));
        // waitFor() counts repeats as well, so with duplicates the 300th arrival can come before
        // the last reading. This pause lets that one in too.
        QTest::qWait(300); // any late duplicate

        const qsizetype again =
            checkInOrder(sequence(sub.on(readings)), kCount, MqttPublisher::kWindow);
        QVERIFY2(again >= 0, "readings missing, out of order or duplicated beyond QoS 1");
        qInfo("%lld readings, %lld came twice", qint64(kCount), qint64(again));
        // With --json the summary is the last line on stdout, and the counters of publishing are
        // nested in it under "mqtt".
        const QString lastLine = r.out.trimmed().split(u'\n').last();
        const QJsonObject m = json(lastLine.toUtf8())["summary"].toObject()["mqtt"].toObject();
        QCOMPARE(m["readings"].toInt(), kCount);
        QCOMPARE(m["delivered"].toInt(), kCount);
        // At 20 ms a reading, 3 s would give about 150, and asking for 50 leaves room for a slow
        // machine.
        QVERIFY2(m["queued"].toInt() >= 50, qPrintable(lastLine)); // 3 s of readings at least
        // Whatever was queued must also have been sent late. Nothing may be dropped, as the 300
        // readings of the whole run are far fewer than the 10000 the queue takes.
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
        // No --count is given, so the poll goes on until it is killed and cannot end by itself
        // with a normal goodbye.
        cli.start(QStringList{"poll", "--interval", "50", "--mqtt", broker.url()} + line());
        QVERIFY(sub.waitFor(base + "/reading", 3));
        QCOMPARE(sub.on(base + "/status").last().payload, QByteArray("online"));
        ::kill(pid_t(cli.process().processId()), SIGKILL);
        // SIGKILL cannot be caught, so the program has no chance to publish anything more. The
        // connection closes without an MQTT DISCONNECT, and that is when a broker sends out the
        // last will.
        cli.finish();
        QVERIFY(sub.waitFor(base + "/status", 2));
        QCOMPARE(sub.on(base + "/status").last().payload, QByteArray("offline"));
        QVERIFY(sub.on(base + "/summary").isEmpty());
    }

    // A broker that refuses the user or password ends the poll before it starts: exit 4 and
    // one line, which never shows the password.
    void refused_data() {
        QTest::addColumn<QStringList>("args");
        // For a row with PASSWORD_FILE in its arguments this text goes into the file and not into
        // the environment; in the other rows it becomes PHCOM_MQTT_PASSWORD, unless it is empty.
        QTest::addColumn<QString>("envPassword");
        QTest::addColumn<int>("code");
        const QStringList user{"--mqtt-user", "phcom"};
        QTest::newRow("wrong password")
            << user + QStringList{"--mqtt-password", "wr0ng-secret"} << "" << 4;
        QTest::newRow("wrong password from the environment") << user << "wr0ng-secret" << 4;
        QTest::newRow("no user") << QStringList() << "" << 4;
        QTest::newRow("wrong password, json")
            << user + QStringList{"--mqtt-password", "wr0ng-secret", "--json"} << "" << 4;
        QTest::newRow("right password from the environment") << user << "s3cret-pw" << 0;
        // PASSWORD_FILE: a file holding the row's password (and a line end).
        QTest::newRow("right password from a file")
            << user + QStringList{"--mqtt-password-file", "PASSWORD_FILE"} << "s3cret-pw" << 0;
        QTest::newRow("wrong password from a file")
            << user + QStringList{"--mqtt-password-file", "PASSWORD_FILE"} << "wr0ng-secret" << 4;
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
        QTemporaryDir dir;
        // The file's name is known only at run time, so the marker in the row is replaced here.
        // QFile closes at the end of this block, which writes out its buffer before the program
        // reads the file. As the right password must still be accepted, the line end may not count
        // as part of it.
        if (const qsizetype at = args.indexOf(QStringLiteral("PASSWORD_FILE")); at >= 0) {
            args[at] = dir.filePath(QStringLiteral("password"));
            QFile f(args[at]);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(envPassword.toUtf8() + "\n");
        } else if (!envPassword.isEmpty()) {
            env.insert(QStringLiteral("PHCOM_MQTT_PASSWORD"), envPassword);
        }
        Cli cli(env);
        const Run r = cli.run(
            QStringList{"poll", "--count", "2", "--interval", "20", "--mqtt", broker.url()} + args +
            line());
        QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + r.out + r.err));
        // Both passwords are looked for in each row, so a successful login may not print one
        // either.
        for (const char* secret : {"wr0ng-secret", "s3cret-pw"})
            QVERIFY(!r.out.contains(QLatin1String(secret)) &&
                    !r.err.contains(QLatin1String(secret)));
        if (code == 0) {
            QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
            return;
        }
        // Both texts become part of a regular expression, which is why the parentheses of the
        // second are escaped.
        const QString refusal =
            args.contains(QStringLiteral("--mqtt-user"))
                ? QStringLiteral("refused user 'phcom'")
                : QStringLiteral("refused a login without a user name \\(give --mqtt-user or "
                                 "set PHCOM_MQTT_USER\\)");
        // From here on this variable hides the function line(), whose last use in this test is
        // above. The broker's URL is escaped because its dots would otherwise match any character.
        const QString line = QStringLiteral("phcom-cli: the MQTT broker at %1 %2: .*not "
                                            "authori[sz]ed.*")
                                 .arg(QRegularExpression::escape(broker.url()), refusal);
        // The dot does not match a line end, so the anchored pattern allows exactly one line on
        // stderr.
        QVERIFY2(QRegularExpression("^" + line + "\n$").match(r.err).hasMatch(), qPrintable(r.err));
        if (!args.contains(QStringLiteral("--json"))) {
            QVERIFY(r.out.isEmpty()); // nothing was polled
            return;
        }
        // The same line is the "error" of the one object on stdout.
        const QJsonObject j = json(r.out.toUtf8());
        QCOMPARE(j["exit"].toInt(), 4);
        // mid(11) cuts off "phcom-cli: ", which is eleven characters long: the JSON error has the
        // same words without the program's name.
        QVERIFY2(
            QRegularExpression("^" + line.mid(11) + "$").match(j["error"].toString()).hasMatch(),
            qPrintable(r.out));
    }

    // With no broker there, the readings wait in a queue of the size asked for, the oldest
    // dropped and counted; the summary says what was never sent.
    void queueDropsOldest() {
        test::RateGate gate(test::frozenSensor(19200, kAddress));
        QVERIFY(gate.ok());
        Cli cli;
        // A port that was free a moment ago has no listener, so each attempt to connect fails.
        // This is also why the test runs without mosquitto installed.
        const QString nobody = QStringLiteral("mqtt://127.0.0.1:%1").arg(test::freePort());
        const Run r = cli.run(
            QStringList{"poll", "--count", "12", "--fast", "--mqtt", nobody, "--mqtt-queue", "5"} +
            line());
        // Nothing delivered: the exit status says so, after the summary.
        QVERIFY2(r.code == 4, qPrintable(r.out + r.err));
        // Both places marked %1 are filled by the single arg() call. The pattern covers the whole
        // of stderr: one line when the broker is first found missing and one at the end, with none
        // for the single readings dropped.
        QVERIFY2(QRegularExpression(QStringLiteral("^phcom-cli: the MQTT broker at %1 is not "
                                                   "there yet \\(.+\\): the readings wait for "
                                                   "it\nphcom-cli: none of the 12 readings "
                                                   "reached the MQTT broker at %1\n$")
                                        .arg(QRegularExpression::escape(nobody)))
                     .match(r.err)
                     .hasMatch(),
                 qPrintable(r.err));
        // The numbers have to add up: all 12 readings went into the queue, which holds 5, so 12 -
        // 5 = 7 were dropped and the remaining 5 were still waiting at the end.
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
        QTest::newRow("missing password file")
            << QStringList{"--mqtt", "mqtt://127.0.0.1:1", "--mqtt-password-file",
                           "/nonexistent/pw"}
            << "cannot read the password file /nonexistent/pw: there is no such file";
        // The file /x is not expected to exist, yet the message is about the two options, so the
        // conflict must be found before the file is read.
        QTest::newRow("password twice")
            << QStringList{"--mqtt", "mqtt://127.0.0.1:1", "--mqtt-password-file",
                           "/x",     "--mqtt-password",    "y"}
            << "poll takes --mqtt-password or --mqtt-password-file, not both";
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
        // Counting the line ends makes sure that the message stands alone, with no usage text or
        // second error after it.
        QVERIFY2(r.err.contains(err) && r.err.count(u'\n') == 1, qPrintable(r.err));
    }

    // mqtts:// to a broker whose certificate fails a TLS check: the check named, for the
    // name asked for, and the run ends as at a refused login (exit 4, nothing polled).
    void tlsChecks_data() {
        QTest::addColumn<QString>("altName"); // the broker's certificate is for it
        QTest::addColumn<bool>("trusted");    // --mqtt-ca names the CA that signed it
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        // The pattern "^$" asks for an empty stderr, as nothing is to be reported when both checks
        // pass.
        QTest::newRow("signed, for 127.0.0.1") << "IP:127.0.0.1" << true << 0 << "^$";
        QTest::newRow("CA that did not sign")
            << "IP:127.0.0.1" << false << 4
            << R"(^phcom-cli: the MQTT broker at mqtts://127\.0\.0\.1:\d+ is not the one asked )"
               R"(for: TLS: the certificate it showed for 127\.0\.0\.1 is not signed by a CA in )"
               R"(\S+other/ca\.pem, or has expired \(the certificate chain check failed\)\n$)";
        QTest::newRow("for another name")
            << "DNS:broker.example" << true << 4
            << R"(^phcom-cli: the MQTT broker at mqtts://127\.0\.0\.1:\d+ is not the one asked )"
               R"(for: TLS: the certificate it showed is not for 127\.0\.0\.1 \(the host name )"
               R"(check failed\)\n$)";
    }
    void tlsChecks() {
        REQUIRE_BROKER();
        QFETCH(QString, altName);
        QFETCH(bool, trusted);
        QFETCH(int, code);
        QFETCH(QString, err);
        test::TestCa ca;
        // Both authorities carry the same subject name but have their own keys, so the "CA that
        // did not sign" row can be told apart only by the signature.
        test::TestCa other;
        QVERIFY(ca.ok() && other.ok());
        // The broker gets paths into the folder of `ca`, which therefore has to outlive it; being
        // declared first, it is destroyed last.
        const auto tls = ca.server(altName);
        QVERIFY(tls);
        test::Broker broker({}, {}, tls);
        QVERIFY2(broker.problem().isEmpty(), qPrintable(broker.problem()));
        test::RateGate gate(test::frozenSensor(19200, kAddress));
        QVERIFY(gate.ok());
        // The untrusted CA's file lies in a folder named "other", for the message to tell.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("other")));
        const QString otherCa = dir.filePath(QStringLiteral("other/ca.pem"));
        QVERIFY(QFile::copy(other.caFile(), otherCa));
        Cli cli;
        const Run r =
            cli.run(QStringList{"poll", "--count", "2", "--interval", "20", "--mqtt", broker.url(),
                                "--mqtt-ca", trusted ? ca.caFile() : otherCa} +
                    line());
        QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + r.out + r.err));
        QVERIFY2(QRegularExpression(err).match(r.err).hasMatch(), qPrintable(r.err));
        if (code == 0)
            QVERIFY(r.out.contains(QLatin1String("2 readings published, 2 delivered")));
        else
            QVERIFY(r.out.isEmpty()); // nothing was polled
    }

    // Several addresses: each sensor has its own topics, status, discovery, summary and last
    // will, whether the poll ends or dies.
    void severalAddresses_data() {
        QTest::addColumn<bool>("killed");
        QTest::newRow("ended") << false;
        QTest::newRow("killed") << true;
    }
    void severalAddresses() {
        REQUIRE_BROKER();
        QFETCH(bool, killed);
        test::Broker broker;
        QVERIFY2(broker.problem().isEmpty(), qPrintable(broker.problem()));
        test::Subscriber sub(broker, {"phcom/#", "homeassistant/#"});
        QVERIFY(sub.subscribed());
        // The pH values are listed in the order of the addresses: 7 belongs to address 1 and 4 to
        // address 5. Different values show whether a reading has landed under the wrong sensor's
        // topic.
        test::SimBus bus(QStringLiteral("1,5"), QStringLiteral("rtu"), {"--ph", "7,4"});
        QVERIFY(!bus.url().isEmpty());
        Cli cli;
        // The count holds for each address: with 3, each sensor's summary must say 3 sent. The
        // million of the killed row only keeps the poll running until the signal comes.
        cli.start({"poll", "--port", bus.url(), "--address", "1,5", "--interval", "50", "--mqtt",
                   broker.url(), "--mqtt-tag", "bus", "--mqtt-discovery", "--count",
                   killed ? "1000000" : "3"});
        const QString base = QStringLiteral("phcom/bus/%1/");
        for (int a : {1, 5})
            QVERIFY(sub.waitFor(base.arg(a) + "reading", 3));
        if (killed)
            ::kill(pid_t(cli.process().processId()), SIGKILL);
        // In the killed row the code is -1, so the exit code is checked only for the poll that
        // ended by itself.
        const Run r = cli.finish();
        if (!killed)
            QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        for (int a : {1, 5}) {
            for (const test::Arrival& reading : sub.on(base.arg(a) + "reading")) {
                const QJsonObject j = json(reading.payload);
                QCOMPARE(j["address"].toInt(), a);
                QCOMPARE(j["ph"].toDouble(), a == 1 ? 7.0 : 4.0);
            }
            // An MQTT connection carries a single will, so after a kill the "offline" on both
            // status topics takes more than one connection.
            QVERIFY(sub.waitFor(base.arg(a) + "status", 2));
            QCOMPARE(sub.on(base.arg(a) + "status").first().payload, QByteArray("online"));
            QCOMPARE(sub.on(base.arg(a) + "status").last().payload, QByteArray("offline"));
            if (killed) {
                QVERIFY(sub.on(base.arg(a) + "summary").isEmpty());
            } else {
                QVERIFY(sub.waitFor(base.arg(a) + "summary", 1));
                const QJsonObject summary = json(sub.on(base.arg(a) + "summary").first().payload);
                QCOMPARE(summary["sent"].toInt(), 3);
                QCOMPARE(summary["mqtt"]["readings"].toInt(), 3);
            }
        }
        // Discovery: a pH and a mV entity for each sensor, read from its own topics.
        QSet<QString> stateTopics;
        // The set folds the pH and mV configs of a sensor into one entry, as both name the same
        // reading topic; two sensors must leave exactly two.
        for (const test::Arrival& a : sub.arrivals())
            if (a.topic.startsWith(QLatin1String("homeassistant/")))
                stateTopics << json(a.payload)["state_topic"].toString();
        QCOMPARE(stateTopics, (QSet<QString>{base.arg(1) + "reading", base.arg(5) + "reading"}));
    }
};

// Creates a QCoreApplication, whose event loop the timed waits and the process signals need, and
// does without a display.
QTEST_GUILESS_MAIN(TstMqtt)
#include "tst_mqtt.moc"
