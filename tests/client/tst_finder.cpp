// The sensor finder against the virtual sensor behind a line that minds the rate: found
// at each rate and at addresses 1, 35 and 247, with faults in its path, garbage at a wrong
// rate, nothing there, cancel.

#include "client/finder.h"
#include "rigs/rategate.h"
#include "tests/support/farend.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>

using namespace phcom;
using namespace phcom::client;
using sim::Fault;

namespace {

// Where a test needs an answer to come, each try waits long enough for a loaded machine.
constexpr modbus::TimeoutPolicy kPatient{std::chrono::milliseconds(120),
                                         std::chrono::milliseconds(120)};

// Runs a search to its end; the progress, finds and activity it reported.
struct Search {
    explicit Search(Finder::Options o) : options(std::move(o)) {
        options.port = QStringLiteral("COM1");
    }
    bool run(int timeoutMs = 60000) {
        QObject::connect(&finder, &Finder::progress,
                         [this](const Finder::Progress& p) { progress.append(p); });
        QObject::connect(&finder, &Finder::somethingThere,
                         [this](const Finder::Activity& a) { activity.append(a); });
        QSignalSpy done(&finder, &Finder::finished);
        if (!finder.start(options))
            return false;
        return done.wait(timeoutMs) && !done.first().first().toBool();
    }
    Finder::Options options;
    Finder finder;
    QList<Finder::Progress> progress;
    QList<Finder::Activity> activity;
};

} // namespace

class tst_finder : public QObject {
    Q_OBJECT
  private slots:
    // The address query finds the sensor at its rate, whatever that is; the rates before
    // it are tried first, and the readings come with the find.
    void foundByQueryAtEachRate_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<bool>("allRates");
        QTest::addColumn<int>("triesBefore");
        QTest::newRow("4800") << 4800 << false << 0;
        QTest::newRow("9600") << 9600 << false << 1;
        QTest::newRow("14400") << 14400 << false << 2;
        QTest::newRow("19200") << 19200 << false << 3;
        QTest::newRow("2400 with all rates") << 2400 << true << 4;
        QTest::newRow("115200 with all rates") << 115200 << true << 7;
    }
    void foundByQueryAtEachRate() {
        QFETCH(int, baud);
        QFETCH(bool, allRates);
        QFETCH(int, triesBefore);
        test::RateGate gate(test::frozenSensor(baud, 35));
        QVERIFY(gate.ok());
        Finder::Options o;
        o.allRates = allRates;
        o.policy = kPatient;
        Search s(o);
        QVERIFY2(s.run(), qPrintable(s.finder.errorString()));
        const auto found = s.finder.results();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].rate, baud);
        QCOMPARE(found[0].address, 35);
        QVERIFY(found[0].byQuery);
        QCOMPARE(found[0].readings.size(), std::size_t(3));
        QCOMPARE(found[0].readings[0].raw, gate.sensor().reg(0));
        QCOMPARE(s.progress.size(), triesBefore + 1);
        QCOMPARE(s.progress.last().rate, baud);
        QCOMPARE(s.progress.last().address, 0);
        // At each wrong rate the query goes out twice (one retry), and nothing else.
        QCOMPARE(gate.wrongRateRequests(), 2 * triesBefore);
        QVERIFY(s.activity.isEmpty());
        QVERIFY(!s.finder.running());
    }

    // Without the query, the reads find the sensor at the low, middle and top address.
    // (The whole sweep, 1 to 247, is nothingThere's.)
    void foundBySweep_data() {
        QTest::addColumn<int>("address");
        QTest::newRow("1") << 1;
        QTest::newRow("35") << 35;
        QTest::newRow("247") << 247;
    }
    void foundBySweep() {
        QFETCH(int, address);
        test::RateGate gate(test::frozenSensor(19200, address));
        QVERIFY(gate.ok());
        Finder::Options o;
        o.rates = {19200};
        o.addressQuery = false;
        o.policy = kPatient;
        o.first = std::max(1, address - 2);
        Search s(o);
        QVERIFY(s.run());
        const auto found = s.finder.results();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].address, address);
        QVERIFY(!found[0].byQuery);
        QCOMPARE(found[0].readings.size(), std::size_t(3));
        // It stopped at the find.
        QCOMPARE(s.progress.last().address, address);
        QCOMPARE(s.progress.last().steps, 247 - o.first + 1);
    }

    // A sensor that does not answer the query is found by the reads that follow it.
    void sweepAfterAQueryWithoutAnswer() {
        test::RateGate gate(test::frozenSensor(19200, 3));
        QVERIFY(gate.ok());
        gate.sensor().setFault(sim::FaultPlan::everyNth(Fault::NoReply, 1));
        Finder::Options o;
        o.rates = {19200};
        o.first = 1;
        o.last = 5;
        o.policy = kPatient;
        Search s(o);
        QVERIFY(s.run());
        // Every reply is lost: nothing is found, but both phases ran.
        QVERIFY(s.finder.results().isEmpty());
        QCOMPARE(s.progress.size(), 1 + 5);
        gate.sensor().setFault({});
        Search again(o);
        QVERIFY(again.run());
        QCOMPARE(again.finder.results().size(), 1);
    }

    // The sensor's faults in the path of the query: a lost reply is tried again, noise
    // before a reply and an exception reply still show a sensor there.
    void faultsInThePath_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("word");
        QTest::newRow("no reply once") << int(Fault::NoReply) << "ok";
        QTest::newRow("noise") << int(Fault::Noise) << "noise";
        QTest::newRow("exception") << int(Fault::Exception) << "exception:04";
    }
    void faultsInThePath() {
        QFETCH(int, fault);
        QFETCH(QString, word);
        test::RateGate gate(test::frozenSensor(9600, 35));
        QVERIFY(gate.ok());
        gate.sensor().injectOnce(Fault(fault));
        Finder::Options o;
        o.policy = kPatient;
        Search s(o);
        QVERIFY(s.run());
        const auto found = s.finder.results();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].rate, 9600);
        QCOMPARE(found[0].address, 35);
        QCOMPARE(found[0].word, word);
        // The readings come from the read after the find, which the fault has passed.
        QCOMPARE(found[0].readings.size(), std::size_t(3));
    }

    // Garbage at a wrong rate is "something is there", reported once for that rate; the
    // search goes on and finds the sensor at its own.
    void garbageAtAWrongRate() {
        test::RateGate gate(test::frozenSensor(19200, 35));
        QVERIFY(gate.ok());
        gate.setGarble(true);
        Finder::Options o;
        o.rates = {4800, 19200};
        o.policy = kPatient;
        Search s(o);
        QVERIFY(s.run());
        QCOMPARE(s.activity.size(), 1);
        QCOMPARE(s.activity[0].rate, 4800);
        QCOMPARE(s.activity[0].bytes, QByteArray::fromHex("00F880"));
        QCOMPARE(s.activity[0].word, QStringLiteral("short"));
        QCOMPARE(gate.wrongRateRequests(), 2); // the query and its retry
        QCOMPARE(s.finder.results().size(), 1);
        QCOMPARE(s.finder.results()[0].rate, 19200);
    }

    // Nobody at the rate: the query and every address are tried once each, then it ends.
    void nothingThere() {
        test::RateGate gate(test::frozenSensor(9600, 35));
        QVERIFY(gate.ok());
        Finder::Options o;
        o.rates = {19200};
        Search s(o);
        QVERIFY(s.run());
        QVERIFY(s.finder.results().isEmpty());
        QVERIFY(s.finder.activity().isEmpty());
        QCOMPARE(s.progress.size(), 248);
        QCOMPARE(s.progress.last().step, 248);
        QCOMPARE(s.progress.last().steps, 248);
        QCOMPARE(s.progress.last().address, 247);
    }

    // Asked for all, it goes to the end and reports a sensor once, though both the query
    // and a read found it.
    void findAll() {
        test::RateGate gate(test::frozenSensor(19200, 35));
        QVERIFY(gate.ok());
        Finder::Options o;
        o.rates = {19200};
        o.findAll = true;
        o.first = 33;
        o.last = 37;
        o.policy = kPatient;
        Search s(o);
        QVERIFY(s.run());
        QCOMPARE(s.finder.results().size(), 1);
        QCOMPARE(s.progress.last().address, 37);
        QVERIFY(gate.sensor().counters().requests >= 6u);
    }

    // Three sensors on one line: the query is answered by all three (one after the other),
    // which the finder says, and the reads at the rate found find each, with its own readings.
    void busOfThree_data() {
        QTest::addColumn<bool>("findAll");
        QTest::newRow("first found") << false;
        QTest::newRow("all") << true;
    }
    void busOfThree() {
        QFETCH(bool, findAll);
        sim::SensorOptions bus = test::frozenSensor(19200, 1);
        bus.busAddresses = {5, 9};
        bus.busPh = {4.0, 10.0};
        test::RateGate gate(bus);
        QVERIFY(gate.ok());
        Finder::Options o;
        o.rates = {9600, 19200};
        o.findAll = findAll;
        o.first = 1;
        o.last = 12;
        o.policy = kPatient;
        Search s(o);
        QSignalSpy several(&s.finder, &Finder::severalAnswered);
        QVERIFY(s.run());
        QCOMPARE(several.count(), 1);
        QCOMPARE(several.first().at(0).toInt(), 19200);
        QCOMPARE(several.first().at(1).value<QList<int>>(), (QList<int>{1, 5, 9}));
        QList<int> addresses;
        for (const Finder::Found& f : s.finder.results()) {
            addresses << f.address;
            QCOMPARE(f.rate, 19200);
            QCOMPARE(f.readings.size(), std::size_t(3));
        }
        QCOMPARE(addresses, findAll ? (QList<int>{1, 5, 9}) : (QList<int>{1}));
        if (findAll) {
            // Each with its own pH, and the reads only at the rate found.
            QCOMPARE(s.finder.results()[1].readings[0].raw, 400);
            QCOMPARE(s.finder.results()[2].readings[0].raw, 1000);
            QCOMPARE(s.progress.last().steps, 2 + 12);
        }
    }

    // A slave that takes the address query for the start of another station's exchange
    // (as slaves built on libmodbus do) is deaf until it gives up waiting for that station's
    // reply; the finder's reads come after that.
    void slaveDeafAfterTheQuery() {
        test::FarEnd far;
        QVERIFY(far.link(1));
        QElapsedTimer sinceQuery;
        far.answer = [&](const QByteArray& request) -> QByteArray {
            if (quint8(request[0]) != 1) {
                sinceQuery.start();
                return {};
            }
            if (sinceQuery.isValid() && sinceQuery.elapsed() < 500)
                return {};
            return far.sensorAnswer(request);
        };
        far.serve();
        Finder::Options o;
        o.rates = {19200};
        o.first = 1;
        o.last = 2;
        o.policy = kPatient;
        Search s(o);
        QVERIFY(s.run());
        QCOMPARE(s.finder.results().size(), 1);
        QCOMPARE(s.finder.results()[0].address, 1);
        QVERIFY(!s.finder.results()[0].byQuery);
    }

    void cancel() {
        test::RateGate gate(test::frozenSensor(9600, 35));
        QVERIFY(gate.ok());
        Finder finder;
        QSignalSpy done(&finder, &Finder::finished);
        QSignalSpy progress(&finder, &Finder::progress);
        Finder::Options o;
        o.port = QStringLiteral("COM1");
        o.rates = {19200};
        QVERIFY(finder.start(o));
        QVERIFY(progress.wait());
        finder.cancel();
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().first().toBool(), true);
        QVERIFY(!finder.running());
        const auto steps = progress.count();
        QVERIFY(!progress.wait(200));
        QCOMPARE(progress.count(), steps);
    }

    // The line settings asked for, the first at every rate before the next: found at the
    // second rate with the first setting, which the find carries; a lent link gets its own
    // rate and setting back.
    void lineSettingsInTurn() {
        test::RateGate gate(test::frozenSensor(19200, 35));
        QVERIFY(gate.ok());
        SensorClient link;
        QVERIFY(link.open(QStringLiteral("COM1"), 9600));
        Finder finder(&link);
        QSignalSpy done(&finder, &Finder::finished);
        QSignalSpy progress(&finder, &Finder::progress);
        Finder::Options o;
        o.rates = {9600, 19200};
        o.policy = kPatient;
        LineSettings twoStops;
        twoStops.stopBits = LineSettings::StopBits::Two;
        o.lines = {twoStops, LineSettings{}};
        QVERIFY(finder.start(o));
        QVERIFY(done.wait(20000));
        QCOMPARE(finder.results().size(), 1);
        const Finder::Found f = finder.results().first();
        QCOMPARE(f.rate, 19200);
        QCOMPARE(f.line.text(), QStringLiteral("19200,N,8,2"));
        QCOMPARE(progress.count(), 2); // 9600 8N2, 19200 8N2
        QCOMPARE(link.serial()->settings().text(), QStringLiteral("9600,N,8,1"));
    }

    void refusedStart() {
        test::PortsDir ports;
        Finder finder;
        Finder::Options o;
        o.port = QStringLiteral("COM5");
        QVERIFY(!finder.start(o));
        QVERIFY(!finder.errorString().isEmpty());
        o.rates = {19200};
        o.addressQuery = false;
        o.first = 10;
        o.last = 9;
        QVERIFY(!finder.start(o));
        QVERIFY(!finder.running());
    }
};

QTEST_GUILESS_MAIN(tst_finder)
#include "tst_finder.moc"
