// The sensor client against the virtual sensor on a pseudo-terminal: every operation, its
// reply judged, retries, the sensor's faults, refused arguments, cancel and a lost line.

#include "client/sensorclient.h"
#include "modbus/crc16.h"
#include "rigs/portsdir.h"
#include "rigs/rategate.h"
#include "sensor/calibration.h"
#include "sensor/sensormap.h"
#include "sim/pty.h"
#include "sim/virtualsensor.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>

using namespace phcom;
using namespace phcom::client;
using sim::Fault;
using std::chrono::milliseconds;

namespace {

constexpr int kAddress = 35;
constexpr int kBaud = 19200;

sim::SensorOptions frozenSensor() {
    return test::frozenSensor(kBaud, kAddress);
}

// Each try waits long enough for a reply on a loaded machine.
const SensorClient::Settings kPatient{0, {milliseconds(300), milliseconds(300)}, {}};

// The sensor on COM1, the client open on it.
struct Line {
    explicit Line(sim::SensorOptions o = frozenSensor()) : sensor(o) {
        ok = sensor.start() && ports.link(1, QString::fromStdString(sensor.devicePath())) &&
             client.open(QStringLiteral("COM1"), kBaud);
        client.setSettings(kPatient);
    }
    ~Line() { sensor.stop(); }

    Result run(const std::function<bool()>& start) {
        const auto r = runBlocking(client, start);
        return r ? *r : Result{};
    }

    sim::VirtualSensor sensor;
    test::PortsDir ports;
    SensorClient client;
    bool ok = false;
};

} // namespace

class tst_sensorclient : public QObject {
    Q_OBJECT
  private slots:
    void measurementRead() {
        Line line;
        QVERIFY2(line.ok, qPrintable(line.client.errorString()));
        const auto regs = line.sensor.registers();
        const Result r = line.run([&] { return line.client.readMeasurement(kAddress, 0, 4); });
        QVERIFY(r.usable());
        QCOMPARE(r.word(), QStringLiteral("ok"));
        QCOMPARE(r.tries, 1);
        const auto readings = readingsOf(r);
        QCOMPARE(readings.size(), std::size_t(4));
        QCOMPARE(readings[0].name, QStringLiteral("ph"));
        QCOMPARE(readings[0].value, regs[0] / 100.0);
        QCOMPARE(readings[0].text, fixedPoint(regs[0], 2));
        QCOMPARE(readings[1].value, double(regs[1]));
        QCOMPARE(readings[2].name, QStringLiteral("ad"));
        QCOMPARE(readings[3].value, regs[3] / 100.0);
        QVERIFY(r.responseMs().has_value());
    }

    // Registers 4 to 6 read as part of a measurement are the calibration rows, scaled.
    void measurementReadOfCalibrationRegisters() {
        Line line;
        QVERIFY(line.ok);
        QVERIFY(line.sensor.setRegister(4, 12345));
        const Result r = line.run([&] { return line.client.readMeasurement(kAddress, 4, 3); });
        const auto readings = readingsOf(r);
        QCOMPARE(readings.size(), std::size_t(3));
        QCOMPARE(readings[0].name, QStringLiteral("scale"));
        QCOMPARE(readings[0].text, QStringLiteral("1.2345"));
        QCOMPARE(readings[1].name, QStringLiteral("offset"));
    }

    // What a write sends is what a read gives back, on the sensor's register as well.
    void parameterWriteThenRead_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("reg");
        QTest::addColumn<double>("readBack");
        QTest::newRow("scale 1.2") << 0 << 1.2 << 12000 << 1.2;
        QTest::newRow("offset 12") << 1 << 12.0 << 12 << 12.0;
        QTest::newRow("offset -1 reads back unsigned") << 1 << -1.0 << 65535 << 65535.0;
        QTest::newRow("alkaline-scale 0.5") << 2 << 0.5 << 5000 << 0.5;
    }
    void parameterWriteThenRead() {
        QFETCH(int, row);
        QFETCH(double, value);
        QFETCH(int, reg);
        QFETCH(double, readBack);
        Line line;
        QVERIFY(line.ok);
        const Result w = line.run([&] { return line.client.writeParameter(kAddress, row, value); });
        QVERIFY2(w.usable(), qPrintable(w.word()));
        QCOMPARE(parameterRegister(w), std::optional<quint16>(quint16(reg)));
        QCOMPARE(int(line.sensor.reg(4 + row)), reg);
        const Result r = line.run([&] { return line.client.readParameter(kAddress, row); });
        QCOMPARE(parameterValue(r), std::optional<double>(readBack));
    }

    void addressQueryAndChange() {
        Line line;
        QVERIFY(line.ok);
        const Result q = line.run([&] { return line.client.readAddress(); });
        QCOMPARE(reportedAddress(q), std::optional<int>(kAddress));
        const Result c = line.run([&] { return line.client.changeAddress(kAddress, 7); });
        QVERIFY2(c.usable(), qPrintable(c.word()));
        QCOMPARE(reportedAddress(c), std::optional<int>(7));
        QCOMPARE(line.sensor.address(), 7);
        // The old address is silent now; the new one answers.
        line.client.setSettings({0, {}, milliseconds(60)});
        QCOMPARE(line.run([&] { return line.client.readMeasurement(kAddress); }).word(),
                 QStringLiteral("no-reply"));
        line.client.setSettings(kPatient);
        QVERIFY(line.run([&] { return line.client.readMeasurement(7); }).usable());
    }

    // The address a reply tells is taken by the window's own rule: only from a valid reply
    // whose reported address is its sender, or from the echo of the very value written.
    void addressFromReplies_data() {
        QTest::addColumn<bool>("change"); // the address change 35 -> 7; else the query
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("address"); // -1: none
        QTest::newRow("query answered") << false << QByteArray::fromHex("23250123") << 35;
        QTest::newRow("query, another address inside")
            << false << QByteArray::fromHex("23250107") << -1;
        QTest::newRow("change, short answer") << true << QByteArray::fromHex("07060107") << 7;
        QTest::newRow("change, echo of the value")
            << true << QByteArray::fromHex("23060B000007") << 7;
        QTest::newRow("change, echo of another value")
            << true << QByteArray::fromHex("23060B000009") << -1;
    }
    void addressFromReplies() {
        QFETCH(bool, change);
        QFETCH(QByteArray, reply);
        QFETCH(int, address);
        Result r;
        r.operation = change ? Operation::ChangeAddress : Operation::ReadAddress;
        r.request = change ? modbus::writeRequest(kAddress, sensor::kAddressRegister, 7)
                           : modbus::addressQuery();
        modbus::seal(r.request);
        std::vector<std::uint8_t> bytes(reply.begin(), reply.end());
        bytes.resize(bytes.size() + 2);
        const std::uint16_t crc = modbus::crc16(bytes.data(), bytes.size() - 2);
        bytes[bytes.size() - 2] = std::uint8_t(crc & 0xFF);
        bytes[bytes.size() - 1] = std::uint8_t(crc >> 8);
        r.received =
            QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        r.view = modbus::parseReply(bytes, r.request);
        QCOMPARE(reportedAddress(r), address < 0 ? std::nullopt : std::optional<int>(address));
    }

    void rawFrames_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("values");
        // 23 03 00 00 00 01 with its CRC, then register 9 (unknown), then a bad CRC.
        QTest::newRow("read one") << QByteArray::fromHex("230300000001 8288") << "ok" << 1;
        QTest::newRow("unknown register")
            << QByteArray::fromHex("230300090001 528A") << "exception:02" << 0;
        QTest::newRow("bad crc: silence")
            << QByteArray::fromHex("230300000001 0000") << "no-reply" << 0;
    }
    void rawFrames() {
        QFETCH(QByteArray, frame);
        QFETCH(QString, word);
        QFETCH(int, values);
        Line line;
        QVERIFY(line.ok);
        line.client.setSettings({0, {}, milliseconds(60)});
        const Result r = line.run([&] { return line.client.sendRaw(frame); });
        QCOMPARE(r.sent, frame);
        QCOMPARE(r.word(), word);
        QCOMPARE(int(r.view.values.size()), values);
    }

    // The sensor's faults, each judged; a retry gets past a passing fault but not past an
    // exception, which is an answer.
    void faults_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("retries");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<int>("tries");
        QTest::newRow("bad crc") << int(Fault::BadCrc) << 0 << "crc" << false << 1;
        QTest::newRow("bad crc, retried") << int(Fault::BadCrc) << 1 << "ok" << true << 2;
        QTest::newRow("no reply") << int(Fault::NoReply) << 0 << "no-reply" << false << 1;
        QTest::newRow("no reply, retried") << int(Fault::NoReply) << 2 << "ok" << true << 2;
        QTest::newRow("wrong address") << int(Fault::WrongAddress) << 0 << "address" << false << 1;
        QTest::newRow("truncated") << int(Fault::Truncated) << 0 << "short" << false << 1;
        QTest::newRow("exception, not retried")
            << int(Fault::Exception) << 2 << "exception:04" << false << 1;
        QTest::newRow("noise before the reply") << int(Fault::Noise) << 0 << "noise" << true << 1;
        QTest::newRow("split reply") << int(Fault::SplitReply) << 0 << "ok" << true << 1;
        // Three bytes right behind the reply, within the silence that ends a frame.
        QTest::newRow("bytes after the reply")
            << int(Fault::ExtraBytes) << 0 << "long" << true << 1;
    }
    void faults() {
        QFETCH(int, fault);
        QFETCH(int, retries);
        QFETCH(QString, word);
        QFETCH(bool, usable);
        QFETCH(int, tries);
        Line line;
        QVERIFY(line.ok);
        line.client.setSettings({retries, kPatient.policy, {}});
        line.sensor.injectOnce(Fault(fault));
        const Result r = line.run([&] { return line.client.readMeasurement(kAddress); });
        QCOMPARE(r.word(), word);
        QCOMPARE(r.usable(), usable);
        QCOMPARE(r.tries, tries);
        QCOMPARE(readingsOf(r).size(), usable ? std::size_t(3) : std::size_t(0));
        // Every byte the sensor sent for the last try is in the result.
        const auto log = line.sensor.log();
        QVERIFY(!log.empty());
        const sim::Bytes& sent = log.back().reply;
        QCOMPARE(r.received,
                 QByteArray(reinterpret_cast<const char*>(sent.data()), qsizetype(sent.size())));
    }

    // A sensor slower than the timeout: no reply in time, and what came late, and when, is
    // told while the client is asked to watch for it.
    void lateReply_data() {
        QTest::addColumn<int>("lateWatchMs");
        QTest::newRow("watched") << 400;
        QTest::newRow("not watched") << 0;
    }
    void lateReply() {
        QFETCH(int, lateWatchMs);
        auto o = frozenSensor();
        o.turnaroundMs = 120;
        Line line(o);
        QVERIFY(line.ok);
        line.client.setSettings({0, {}, milliseconds(50), milliseconds(lateWatchMs)});
        const Result r = line.run([&] { return line.client.readMeasurement(kAddress); });
        QCOMPARE(r.word(), QStringLiteral("no-reply"));
        QVERIFY(r.received.isEmpty());
        if (lateWatchMs == 0) {
            QVERIFY(r.late.isEmpty());
            return;
        }
        QCOMPARE(r.late.size(), 11);
        QCOMPARE(quint8(r.late[0]), quint8(kAddress));
        QVERIFY2(r.lateAt >= milliseconds(115) && r.lateAt < milliseconds(400),
                 qPrintable(QString::number(r.lateAt.count())));
    }

    // A flat-out stream of garbage: a try keeps no more than the line can carry in its wait
    // (100 ms at 19200 baud: 192 characters, beside the 11 of the reply), and counts the rest.
    void floodIsBounded() {
        sim::Pty far;
        QVERIFY(far.open());
        QVERIFY(::fcntl(far.master, F_SETFL, ::fcntl(far.master, F_GETFL) | O_NONBLOCK) == 0);
        test::PortsDir ports;
        QVERIFY(ports.link(1, QString::fromStdString(far.slavePath)));
        SensorClient client;
        QVERIFY(client.open(QStringLiteral("COM1"), kBaud));
        client.setSettings({0, {}, milliseconds(100)});
        QSignalSpy finished(&client, &SensorClient::finished);
        QSignalSpy traffic(&client, &SensorClient::traffic);
        QVERIFY(client.readMeasurement(kAddress));
        QCOMPARE(traffic.size(), 1); // the request is out
        const QByteArray block(512, char(0x55));
        QTimer flood;
        qsizetype sent = 0;
        QObject::connect(&flood, &QTimer::timeout, [&] {
            // As much as the line takes now, never waiting for it.
            const ssize_t n = ::write(far.master, block.constData(), size_t(block.size()));
            if (n > 0)
                sent += n;
        });
        flood.start(1);
        QVERIFY(finished.wait(2000));
        flood.stop();
        const Result r = finished.first().first().value<Result>();
        QVERIFY2(r.received.size() <= 11 + 192 + 1, qPrintable(QString::number(r.received.size())));
        QVERIFY(r.dropped > 0);
        QVERIFY(qsizetype(r.dropped) + r.received.size() <= sent);
    }

    // Each try waits what the line needs for the request and its reply (rounded up to whole
    // milliseconds) and the margin, at least the floor; or the fixed time.
    void timeoutOfATry_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("fixedMs");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("floor");
        QTest::addColumn<int>("expectedMs");
        // 8 + 11 characters of 10 bits: 39.6 ms at 4800, 9.9 ms at 19200, 158.3 ms at 1200.
        QTest::newRow("4800") << 4800 << 0 << 20 << 0 << 60;
        QTest::newRow("19200") << 19200 << 0 << 20 << 0 << 30;
        QTest::newRow("19200, the floor") << 19200 << 0 << 20 << 100 << 100;
        QTest::newRow("1200, the window's policy") << 1200 << 0 << 50 << 100 << 209;
        QTest::newRow("fixed") << 19200 << 45 << 20 << 0 << 45;
        QTest::newRow("fixed, below the floor") << 19200 << 45 << 20 << 100 << 45;
    }
    void timeoutOfATry() {
        QFETCH(int, baud);
        QFETCH(int, fixedMs);
        QFETCH(int, margin);
        QFETCH(int, floor);
        QFETCH(int, expectedMs);
        Line line;
        QVERIFY(line.ok);
        QVERIFY(line.client.setBaud(baud));
        line.client.setSettings(
            {0, {milliseconds(margin), milliseconds(floor)}, milliseconds(fixedMs)});
        const Result r = line.run([&] { return line.client.readMeasurement(99); });
        QCOMPARE(r.word(), QStringLiteral("no-reply"));
        QCOMPARE(int(r.timeout.count()), expectedMs);
        QVERIFY(r.judgement.elapsed >= milliseconds(expectedMs - 1));
    }

    // From the request's last byte to the reply's last: the sensor's turnaround (20 ms) and
    // the reply's time on the line (from its first byte to its last of 11 at 4800 baud,
    // 20.8 ms), 40.8 ms. Timed to the reply's first byte it would be about 20 ms. The mark
    // between the two leaves room for the request's time stamp to come a few milliseconds
    // after the write on a loaded machine (seen under the sanitizers: 36.8 ms).
    void responseTimeSpansTheReply() {
        auto o = frozenSensor();
        o.baud = 4800;
        o.turnaroundMs = 20;
        Line line(o);
        QVERIFY(line.ok);
        const Result r = line.run([&] { return line.client.readMeasurement(kAddress); });
        QVERIFY(r.usable());
        QVERIFY2(*r.responseMs() >= 30.0, qPrintable(QString::number(*r.responseMs())));
        QVERIFY(*r.responseMs() < double(r.timeout.count()));
    }

    // How the link stands after a run of exchanges: three in a row without an answer make
    // the sensor not answering, an answer (an exception reply too) ends the run, a search's
    // silence says nothing. Each step: a answered, e exception reply, n no reply, c a reply
    // with a bad CRC, p a search that is not answered. `told`: linkChanged() signals.
    void notAnswering_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("missed");
        QTest::addColumn<int>("told");
        const int open = int(LinkState::Open), answering = int(LinkState::Answering),
                  notAnswering = int(LinkState::NotAnswering);
        QTest::newRow("two misses: a hiccup") << "nn" << open << 2 << 0;
        QTest::newRow("three misses: not answering") << "nnn" << notAnswering << 3 << 1;
        QTest::newRow("each further miss told") << "nnnn" << notAnswering << 4 << 2;
        QTest::newRow("an answer ends the run") << "nnann" << answering << 2 << 1;
        QTest::newRow("an exception reply is an answer") << "nnenn" << answering << 2 << 1;
        QTest::newRow("a bad CRC is no answer") << "ncc" << notAnswering << 3 << 1;
        QTest::newRow("a search's silence does not count") << "nnpp" << open << 2 << 0;
        QTest::newRow("answering again") << "nnna" << answering << 0 << 2;
    }
    void notAnswering() {
        QFETCH(QString, steps);
        QFETCH(int, state);
        QFETCH(int, missed);
        QFETCH(int, told);
        Line line;
        QVERIFY(line.ok);
        QSignalSpy changes(&line.client, &SensorClient::linkChanged);
        for (const QChar step : steps) {
            const char c = step.toLatin1();
            const bool silent = c == 'n' || c == 'p';
            // A silence is waited out briefly; a reply gets the time a loaded machine needs.
            line.client.setSettings(silent ? SensorClient::Settings{0, {}, milliseconds(40)}
                                           : kPatient);
            if (c == 'e' || c == 'c')
                line.sensor.injectOnce(c == 'e' ? Fault::Exception : Fault::BadCrc);
            const int address = silent ? 99 : kAddress;
            const Send how{nullptr, 0, WhenBusy::Refuse, c == 'p'};
            const Result r =
                line.run([&] { return line.client.readMeasurement(address, 0, 3, how); });
            QCOMPARE(r.usable(), c == 'a');
        }
        QCOMPARE(int(line.client.linkStatus().state), state);
        QCOMPARE(line.client.linkStatus().missedInRow, missed);
        QCOMPARE(changes.size(), told);
        if (told > 0) { // what was told last is how the link stands
            const auto last = changes.last().first().value<LinkStatus>();
            QCOMPARE(int(last.state), state);
            if (state == int(LinkState::NotAnswering))
                QCOMPARE(last.missedInRow, missed);
        }
    }

    // A line that went away is opened again by itself, at its settings, once its device is
    // back on the same COM port: when reconnecting is on before the loss or turned on while
    // gone (reopened(), told after linkChanged() says Open), never while it is off.
    void reconnection_data() {
        QTest::addColumn<QString>("reconnect"); // "before", "while gone", "never"
        QTest::newRow("on before the loss") << "before";
        QTest::newRow("turned on while gone") << "while gone";
        QTest::newRow("off") << "never";
    }
    void reconnection() {
        QFETCH(QString, reconnect);
        test::PortsDir ports;
        auto o = frozenSensor();
        o.linkPath = ports.entry(1).toStdString();
        sim::VirtualSensor sensor(o);
        QVERIFY(sensor.start());
        SensorClient client;
        QVERIFY(client.open(QStringLiteral("COM1"), kBaud));
        client.setSettings(kPatient);
        client.setReconnect(reconnect == "before");
        QSignalSpy lost(&client, &SensorClient::lost);
        QList<LinkState> stateWhenReopened;
        connect(&client, &SensorClient::reopened,
                [&] { stateWhenReopened << client.linkStatus().state; });

        sensor.hangUp();
        QVERIFY(lost.wait(2000));
        QCOMPARE(client.linkStatus().state, LinkState::Gone);
        QVERIFY(!sensor.reconnect().empty());
        if (reconnect == "while gone")
            client.setReconnect(true);
        // Looked for every kReconnectPollMs: some rounds of it.
        const bool back = reconnect != "never";
        QTest::qWait(SensorClient::kReconnectPollMs * 4);
        QTRY_COMPARE_WITH_TIMEOUT(stateWhenReopened.size(), back ? 1 : 0, 2000);
        if (back)
            QCOMPARE(stateWhenReopened.first(), LinkState::Open);
        QCOMPARE(client.isOpen(), back);
        QCOMPARE(client.linkStatus().state, back ? LinkState::Open : LinkState::Gone);
        if (back) {
            const auto r = runBlocking(client, [&] { return client.readMeasurement(kAddress); });
            QVERIFY(r && r->usable());
        }
        sensor.stop();
    }

    void refusedArguments() {
        Line line;
        QVERIFY(line.ok);
        QVERIFY(!line.client.readMeasurement(0));
        QVERIFY(!line.client.readMeasurement(248));
        QVERIFY(!line.client.readMeasurement(kAddress, 0, 8));
        QVERIFY(!line.client.readParameter(kAddress, 3));
        QVERIFY(!line.client.writeParameter(kAddress, 0, 6.5536));
        QVERIFY(!line.client.changeAddress(kAddress, 36));
        QVERIFY(!line.client.changeAddress(kAddress, 0));
        QVERIFY(!line.client.sendRaw(QByteArray(1, '\x01')));
        QVERIFY(!line.client.errorString().isEmpty());
        // One exchange at a time.
        QVERIFY(line.client.readMeasurement(kAddress));
        QVERIFY(!line.client.readAddress());
        QSignalSpy done(&line.client, &SensorClient::finished);
        QVERIFY(done.wait());
        QVERIFY(line.sensor.waitForRequests(1, std::chrono::seconds(2)));
        QCOMPARE(line.sensor.counters().requests, 1u);
    }

    void cancel() {
        Line line;
        QVERIFY(line.ok);
        QSignalSpy done(&line.client, &SensorClient::finished);
        QVERIFY(line.client.readMeasurement(99));
        line.client.cancel();
        QCOMPARE(done.count(), 1);
        const auto r = done.first().first().value<Result>();
        QVERIFY(r.cancelled);
        QCOMPARE(r.word(), QStringLiteral("cancelled"));
        QVERIFY(!line.client.busy());
        // Nothing more comes for it, and the client takes the next request.
        QVERIFY(!done.wait(200));
        QVERIFY(line.run([&] { return line.client.readMeasurement(kAddress); }).usable());
    }

    // The line goes away under a request: the result says so, the port is closed.
    void lineLost() {
        Line line;
        QVERIFY(line.ok);
        line.sensor.injectOnce(Fault::HangUp);
        const Result r = line.run([&] { return line.client.readMeasurement(kAddress); });
        QVERIFY(r.portError);
        QCOMPARE(r.word(), QStringLiteral("port-error"));
        QVERIFY(!line.client.isOpen());
        QVERIFY(!line.client.readMeasurement(kAddress));
    }

    void openFailures() {
        test::PortsDir ports;
        SensorClient client;
        QVERIFY(!client.open(QStringLiteral("COM9"), kBaud));
        QVERIFY(client.errorString().contains(QLatin1String("COM9")));
        QVERIFY(!client.open(QStringLiteral("/nonexistent/tty"), kBaud));
        QVERIFY(!client.isOpen());
    }
};

QTEST_GUILESS_MAIN(tst_sensorclient)
#include "tst_sensorclient.moc"
