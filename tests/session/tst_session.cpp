/*
 * Feeds a session with ready-made judged results, with no sensor attached, and checks what comes
 * out: device changes, trend parts, record lines, settled flags and broker messages. Each test
 * builds a client and a session, names the target with setTarget() and then pushes results through
 * take(). The target has to come first, because a result carries the request and reply but not the
 * line they went over. Result times are offsets from a fixed start, so the clock of the machine
 * plays no part in the verdicts.
 */
#include "client/judgement.h"
#include "modbus/crc16.h"
#include "modbus/rtureply.h"
#include "publish/brokerurl.h"
#include "publish/messages.h"
#include "publish/mqttpublisher.h"
#include "recording/csvrecord.h"
#include "session/session.h"
#include "tests/publish/broker.h"
#include "tests/session/results.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace phcom;
using client::Operation;
using client::Result;
using namespace phcom::test;

namespace {

// What a line of the table does to the session.
struct Step {
    // Target switches the session's line and yields no result. Each of the other kinds hands one
    // result to take().
    enum Kind { Target, Read, BadCrc, AddressChange, AddressRefused, AddressQuery, Probe };
    Kind kind;
    QString target; // Target: the line; else unused
    // The meaning follows the kind: the unit that answers a read, the new address asked for in a
    // change, or the address reported by the query.
    int address = 0;
};

} // namespace

// Lets a list of steps be stored in a table column. The macro belongs at global scope, after the
// type is complete.
Q_DECLARE_METATYPE(QList<Step>)

class tst_session : public QObject {
    Q_OBJECT
  private slots:
    // Runs once before the tests. The signal spy in devices() stores each event as a variant,
    // which needs the type to be registered.
    void initTestCase() { qRegisterMetaType<session::Event>(); }

    // Which device each result belongs to, and where one ends and the next begins.
    void devices_data() {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QStringList>("parts"); // the trend's parts: "target/address:points"
        QTest::addColumn<int>("changes");       // deviceChanged() after the first device
        const auto target = [](const char* t) { return Step{Step::Target, QLatin1String(t)}; };
        const auto read = [](int a) { return Step{Step::Read, {}, a}; };
        QTest::newRow("one sensor") << QList<Step>{target("COM1"), read(1), read(1), read(1)}
                                    << QStringList{"COM1/1:3"} << 0;
        // Past the first device the changes are the gateway as target, its address 7 and then
        // address 8, which makes 3. The second read of 7 adds none.
        QTest::newRow("serial 1, gateway 7 and 8")
            << QList<Step>{target("COM1"), read(1), read(1), target("tcp://127.0.0.1:5020"),
                           read(7),        read(7), read(8)}
            << QStringList{"COM1/1:2", "tcp://127.0.0.1:5020/7:2", "tcp://127.0.0.1:5020/8:1"} << 3;
        // Returning to address 1 continues its earlier part, so there are two parts for three
        // visits, with two points in the first.
        QTest::newRow("back to the first sensor")
            << QList<Step>{target("COM1"), read(1), read(5), read(1)}
            << QStringList{"COM1/1:2", "COM1/5:1"} << 2;
        QTest::newRow("several sensors polled in turn")
            << QList<Step>{target("COM1"), read(1), read(5), read(1), read(5), read(1)}
            << QStringList{"COM1/1:3", "COM1/5:2"} << 4;
        // COM2 leaves no part behind, and the last reading joins the part from before the detour.
        // Three steps follow the first reading, but just two of them count as changes.
        QTest::newRow("a target left without a reading is dropped")
            << QList<Step>{target("COM1"), read(1), target("COM2"), target("COM1"), read(1)}
            << QStringList{"COM1/1:2"} << 2;
        QTest::newRow("a target with no reading yet is the next one's")
            << QList<Step>{target("COM1"), read(1), target("COM2"), target("COM3"), read(1)}
            << QStringList{"COM1/1:1", "COM3/1:1"} << 2;
        // The part for address 2 exists with 0 points: a failed check still says whom the session
        // was talking to.
        QTest::newRow("a bad reply belongs to its device, and adds no point")
            << QList<Step>{target("COM1"), read(1), Step{Step::BadCrc, {}, 2}}
            << QStringList{"COM1/1:1", "COM1/2:0"} << 1;
        // The one change comes with the confirmation itself, so the read at 9 that follows adds a
        // point but no further change.
        QTest::newRow("a confirmed address change moves the session")
            << QList<Step>{target("COM1"), read(1), Step{Step::AddressChange, {}, 9}, read(9)}
            << QStringList{"COM1/1:1", "COM1/9:1"} << 1;
        QTest::newRow("a refused address change does not")
            << QList<Step>{target("COM1"), read(1), Step{Step::AddressRefused, {}, 9}, read(1)}
            << QStringList{"COM1/1:2"} << 0;
        QTest::newRow("the address query and a search's probes name no device")
            << QList<Step>{target("COM1"), read(1), Step{Step::AddressQuery, {}, 4},
                           Step{Step::Probe, {}, 6}, read(1)}
            << QStringList{"COM1/1:2"} << 0;
    }
    void devices() {
        QFETCH(QList<Step>, steps);
        QFETCH(QStringList, parts);
        QFETCH(int, changes);
        client::SensorClient link;
        session::Session s(link, QStringLiteral("test"));
        QSignalSpy changed(&s, &session::Session::deviceChanged);
        QSignalSpy events(&s, &session::Session::judged);
        int results = 0;
        qint64 at = 0;
        for (const Step& step : steps) {
            // Time moves on for target steps too, so each result is later than the one before.
            at += 100;
            const auto a = quint8(step.address);
            switch (step.kind) {
            case Step::Target:
                s.setTarget(step.target, step.target.startsWith(u"COM") ? 9600 : 0);
                // Continues the outer loop, past the counter below, since a new target is not a
                // judged result.
                continue;
            case Step::Read:
                s.take(reading(step.address, 7.0, at));
                break;
            case Step::BadCrc: {
                Result r = reading(step.address, 7.0, at);
                // Byte 4 is the low byte of the pH word, after address, function, count and high
                // byte: 700 is 0x02BC, and the flip makes it 0x02AC. The view and outcome are then
                // set by hand to agree with the damaged bytes.
                r.received[4] = char(r.received[4] ^ 0x10);
                r.view = {};
                r.judgement.outcome = Outcome::BadCrc;
                s.take(r);
                break;
            }
            case Step::AddressChange:
            case Step::AddressRefused: {
                // The request goes to the device the session is with at this moment, so a read has
                // to come before this step to settle the address.
                const quint8 from = quint8(s.device().address);
                // A refusal is played as a reply from 0x7F, which is neither the old address nor
                // the new one in the table.
                const quint8 to = step.kind == Step::AddressChange ? a : 0x7F;
                s.take(judged(Operation::ChangeAddress, modbus::writeRequest(from, 0x0B00, a),
                              bytesOf({to, 6, 1, to}), at));
                break;
            }
            case Step::AddressQuery:
                s.take(judged(Operation::ReadAddress, modbus::addressQuery(),
                              bytesOf({a, 0x25, 1, a}), at));
                break;
            case Step::Probe: {
                Result r = reading(step.address, 4.0, at);
                r.probe = true;
                s.take(r);
                // Cancels the increment after the switch, because a probe must raise no judged
                // event.
                --results; // not told
                break;
            }
            }
            ++results;
        }
        QStringList got;
        for (int i = 0; i < s.trend().partCount(); ++i) {
            const auto& part = s.trend().part(i);
            got << QStringLiteral("%1/%2:%3")
                       .arg(part.device.target)
                       .arg(part.device.address)
                       .arg(part.store.size());
        }
        QCOMPARE(got, parts);
        // The first device (the target, then its address) is no change of sensor.
        QCOMPARE(changed.count() - 2, changes);
        // Catches both a result that raised no event and one that raised two.
        QCOMPARE(events.count(), results);
        // Every event names the device it belongs to: the one the session is with by then.
        const auto last = events.last().first().value<session::Event>();
        QCOMPARE(last.device, s.device());
    }

    // What each judged result becomes: a line of the record for each measurement read, values
    // only for a usable one; nothing for the other operations, a search's probes and a
    // cancelled request. The line names the device it belongs to.
    void recorded_data() {
        QTest::addColumn<Result>("result");
        QTest::addColumn<QString>("line"); // the line's port,rate,address,pH,verdict; "" none
        // The base for the variants below: pH 6.86 travels as 686, or 0x02AE, and each copy spoils
        // one thing.
        const Result good = reading(1, 6.86, 0);
        Result crc = good;
        crc.received[3] = char(crc.received[3] ^ 1);
        // The view and the judgement derive from the bytes, so after an edit both are made anew,
        // parsing first because judge() takes the view.
        crc.view = modbus::parseReply({reinterpret_cast<const std::uint8_t*>(crc.received.data()),
                                       std::size_t(crc.received.size())},
                                      crc.request);
        crc.judgement = judge(crc.view, crc.request, std::chrono::milliseconds(12));
        Result none = good;
        none.received.clear();
        none.view = {};
        // A default judgement stands for silence and is recorded as no-reply.
        none.judgement = Judgement{};
        Result noisy = good;
        // One stray byte in front shifts the whole frame, yet the values must still be found
        // behind it.
        noisy.received.prepend(char(0xFF));
        noisy.view =
            modbus::parseReply({reinterpret_cast<const std::uint8_t*>(noisy.received.data()),
                                std::size_t(noisy.received.size())},
                               noisy.request);
        noisy.judgement = judge(noisy.view, noisy.request, std::chrono::milliseconds(12));
        Result probe = good;
        probe.probe = true;
        Result cancelled = good;
        cancelled.cancelled = true;
        QTest::newRow("usable") << good << "COM4,9600,1,6.86,ok";
        QTest::newRow("bad crc: no values") << crc << "COM4,9600,1,,crc";
        QTest::newRow("no reply") << none << "COM4,9600,1,,no-reply";
        QTest::newRow("noise before a whole reply: its values")
            << noisy << "COM4,9600,1,6.86,noise";
        QTest::newRow("probe") << probe << "";
        QTest::newRow("cancelled") << cancelled << "";
        // The reply repeats the written register and value, 10000 being 0x2710. The write succeeds
        // and still leaves no line.
        QTest::newRow("calibration write")
            << judged(Operation::WriteParameter, modbus::writeRequest(1, 0x0A04, 10000),
                      bytesOf({1, 6, 0x0A, 0x04, 0x27, 0x10}), 0, 0)
            << "";
    }
    void recorded() {
        QFETCH(Result, result);
        QFETCH(QString, line);
        QTemporaryDir dir;
        client::SensorClient link;
        session::Session s(link, QStringLiteral("test"));
        // The port and rate expected in the line come from here.
        s.setTarget(QStringLiteral("COM4"), 9600);
        QString error;
        const QString path = dir.filePath(QStringLiteral("r.csv"));
        QVERIFY2(s.recording().start(path, {}, &error), qPrintable(error));
        s.take(result);
        // Ended before the file is read back, so the check sees a finished record.
        s.recording().stop();
        const recording::RecordFile file = recording::readRecord(path);
        QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
        if (line.isEmpty()) {
            QCOMPARE(file.rows.size(), std::size_t(0));
            return;
        }
        // Has to precede front(), which needs at least one row. A failed comparison leaves the
        // test here.
        QCOMPARE(file.rows.size(), std::size_t(1));
        const recording::RecordRow& row = file.rows.front();
        // A missing pH becomes an empty field, as in "COM4,9600,1,,crc", which keeps it distinct
        // from a reading of 0.
        const QString got = QStringLiteral("%1,%2,%3,%4,%5")
                                .arg(row.port)
                                .arg(row.rate)
                                .arg(row.address)
                                .arg(row.ph ? QString::number(*row.ph) : QString())
                                .arg(row.verdict);
        QCOMPARE(got, line);
        // The reply is kept as it came, damaged or with its noise byte, even where the line has no
        // values.
        QCOMPARE(row.raw, result.received);
    }

    // The settled flags a line carries: the verdict over the trailing window with the line's
    // own reading, none without enough data.
    void settled_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<double>("slopePerMinute"); // pH
        QTest::addColumn<int>("expected");          // -1 none, 0 drifting, 1 settled
        QTest::addColumn<bool>("inTurn");           // another sensor, far off, polled in turn
        // At one reading every 500 ms, 3 s gives 7 readings, against 81 for the 40 s rows.
        QTest::newRow("too few readings") << 3 << 0.0 << -1 << false;
        QTest::newRow("steady") << 40 << 0.0 << 1 << false;
        // 0.5 pH a minute takes the reading from 7.00 to about 7.33 in 40 s.
        QTest::newRow("drifting") << 40 << 0.5 << 0 << false;
        QTest::newRow("steady, with another sensor in turn") << 40 << 0.0 << 1 << true;
    }
    void settled() {
        QFETCH(int, seconds);
        QFETCH(double, slopePerMinute);
        QFETCH(int, expected);
        QFETCH(bool, inTurn);
        client::SensorClient link;
        session::Session s(link, QStringLiteral("test"));
        s.setTarget(QStringLiteral("COM1"), 9600);
        session::Event last;
        // Called from within take(), as both objects live in this thread, so the latest event is
        // already in place when take() returns.
        connect(&s, &session::Session::judged, this, [&](const session::Event& e) { last = e; });
        for (int ms = 0; ms <= seconds * 1000; ms += 500) {
            // The other sensor answers midway between two readings of the first, stepping through
            // 4.0, 4.1, 4.2 and 4.3. Were the two mixed in one window, the steady sensor would
            // seem to jump by about 3 pH.
            if (inTurn)
                s.take(reading(5, 4.0 + 0.1 * (ms % 2000) / 500, ms - 250));
            s.take(reading(1, 7.0 + slopePerMinute * ms / 60000.0, ms));
        }
        // Address 1 is fed second in each round, so the last event is its own, also when two
        // sensors take turns.
        const std::optional<bool> flag = last.settled.ph;
        QCOMPARE(flag.has_value(), expected >= 0);
        if (flag)
            QCOMPARE(*flag, expected == 1);
        // The flags are the trend's verdict at the reading's time.
        const SettledFlags now = settledFlagsAt(s.trend(), last.result.time);
        // Compares the optionals themselves, so having no verdict must match as well.
        QCOMPARE(now.ph, flag);
        // A new sensor starts with no verdict.
        s.take(reading(2, 7.0, (seconds + 1) * 1000));
        // Address 2 has a single reading, and the long run at address 1 must not count for it.
        QVERIFY(!last.settled.ph);
    }

    // While a publisher runs, each measurement read goes to the broker as the record's line
    // does, on the session's topics; other results publish nothing.
    void published() {
        // The test needs a broker on this machine and is skipped with the reason where there is
        // none.
        if (const QString why = test::Broker::missing(); !why.isEmpty())
            QSKIP(qPrintable(why));
        test::Broker broker;
        QVERIFY2(broker.problem().isEmpty(), qPrintable(broker.problem()));
        client::SensorClient link;
        session::Session s(link, QStringLiteral("test"));
        s.setTarget(QStringLiteral("COM4"), 9600);
        publish::MqttPublisher publisher;
        s.setPublisher(&publisher);
        QString error;
        publish::PublisherSettings settings;
        settings.broker = *publish::parseBrokerUrl(broker.url(), &error);
        // Same port and address as the readings below, otherwise the subscriber would listen on a
        // topic nobody uses.
        settings.base = publish::topicBase(QStringLiteral("COM4"), 1);
        // Subscribed before anything is sent, because a broker passes an ordinary message only to
        // those already listening.
        test::Subscriber sub(broker, {settings.base + QStringLiteral("/reading")});
        QVERIFY(sub.subscribed());
        QVERIFY2(publisher.start(settings, &error), qPrintable(error));
        s.take(reading(1, 6.86, 0));
        // Placed between the two readings, so a message for it would turn up among theirs.
        s.take(judged(Operation::WriteParameter, modbus::writeRequest(1, 0x0A04, 10000),
                      bytesOf({1, 6, 0x0A, 0x04, 0x27, 0x10}), 100, 0));
        s.take(reading(1, 6.87, 200));
        const QString topic = settings.base + QStringLiteral("/reading");
        QVERIFY(sub.waitFor(topic, 2));
        // Two arrivals end the wait above. The extra 300 ms gives an unwanted third message time
        // to show up in the count.
        QTest::qWait(300);
        const QList<test::Arrival> got = sub.on(topic);
        QCOMPARE(got.size(), 2);
        // Looks for the pH field alone, so the rest of the payload can change. On failure the
        // whole payload is printed.
        QVERIFY2(got[0].payload.contains("\"ph\":6.86"), got[0].payload.constData());
        QVERIFY2(got[1].payload.contains("\"ph\":6.87"), got[1].payload.constData());
        publisher.stop();
    }
};

// A core application without a GUI supplies the event loop that the waits in published() run on.
QTEST_GUILESS_MAIN(tst_session)
#include "tst_session.moc"
