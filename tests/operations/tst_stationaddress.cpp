// The station address every request goes to: taken only from a valid reply to the address
// query or the address change, never the broadcast address, and the address change's checks
// in their order.

#include "operations/address.h"
#include "tests/support/logicrig.h"
#include "tests/support/sealed.h"

#include <QTest>

using namespace phcom;
using phcom::test::LogicRig;
using phcom::test::sealed;

namespace {
// COM1 open, station 1 in both address boxes, every judgement counted.
struct Station : LogicRig {
    int judged = 0;
    Station() {
        view.texts[ctl::txtStationID] = view.texts[ctl::txtSetID(0)] = QStringLiteral("1");
        choosePort();
        QObject::connect(&logic.cycle(), &Cycle::judged, &logic, [this] { ++judged; });
    }
};
} // namespace

class tst_stationaddress : public QObject {
    Q_OBJECT
  private slots:
    // What an address request's reply does to the station address: the query (read) or the
    // change of 1 to 5 (change); an empty reply is none at all.
    void takenOnlyFromAValidReply_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("station"); // both boxes afterwards
        const auto s = [](const char* hex) { return sealed(QByteArray::fromHex(hex)); };
        QTest::newRow("query: [5, 25, 01, 5]") << "read" << s("05250105") << "5";
        QTest::newRow("query: address 247") << "read" << s("F72501F7") << "247";
        QTest::newRow("change: short answer [5, 06, 01, 5]") << "change" << s("05060105") << "5";
        QTest::newRow("change: Modbus echo of the write") << "change" << s("01060B000005") << "5";
        QTest::newRow("change: echo of another value") << "change" << s("01060B000007") << "1";
        QTest::newRow("change: echo of another register") << "change" << s("01060A000005") << "1";
        QTest::newRow("change: short answer from the old address")
            << "change" << s("01060101") << "1";
        QTest::newRow("change: short answer from another address")
            << "change" << s("07060107") << "1";
        QTest::newRow("query: CRC wrong") << "read" << QByteArray::fromHex("052501050000") << "1";
        QTest::newRow("change: CRC wrong")
            << "change" << QByteArray::fromHex("01060B0000050000") << "1";
        QTest::newRow("query: byte 3 is not the sender") << "read" << s("05250109") << "1";
        QTest::newRow("query: address 0") << "read" << s("00250100") << "1";
        QTest::newRow("change: exception") << "change" << s("018602") << "1";
        QTest::newRow("query: another function") << "read" << s("05030105") << "1";
        QTest::newRow("query: cut short") << "read" << QByteArray::fromHex("052501") << "1";
        QTest::newRow("change: no reply") << "change" << QByteArray() << "1";
    }
    void takenOnlyFromAValidReply() {
        QFETCH(QString, op);
        QFETCH(QByteArray, reply);
        QFETCH(QString, station);
        Station rig;
        rig.far.reply(reply);
        rig.far.serve();
        rig.view.texts[ctl::txtSetID(1)] = QStringLiteral("5");
        if (op == QLatin1String("read"))
            rig.logic.address().cmdReadAdd_Click();
        else
            rig.logic.address().cmdChangeID_Click();
        QTRY_COMPARE(rig.judged, 1);
        QCOMPARE(rig.view.texts[ctl::txtStationID], station);
        QCOMPARE(rig.view.texts[ctl::txtSetID(0)], station);
        if (station == QLatin1String("1")) {
            QVERIFY2(rig.view.status.contains(QStringLiteral("设备地址未更新")),
                     qPrintable(rig.view.status));
            QCOMPARE(rig.view.statusTone, Tone::Bad);
        }
        // The next request goes to the station address the boxes show.
        rig.logic.measurement().comDoOnce_Click();
        QTRY_COMPARE(rig.far.requests.size(), 2);
        QCOMPARE(quint8(rig.far.requests[1][0]), quint8(station.toInt()));
    }

    // A confirmed change is followed by a read at the new address, beside the window's own
    // requests: the status line says whether the sensor answered there. An unconfirmed one is
    // followed by nothing.
    void followedByAReadAtTheNewAddress_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("answersAt"); // where the sensor answers afterwards
        QTest::addColumn<QString>("status");
        QTest::addColumn<Tone>("tone");
        const auto s = [](const char* hex) { return sealed(QByteArray::fromHex(hex)); };
        QTest::newRow("short answer, the sensor at 5")
            << s("05060105") << 5 << "地址已改为 5，已在新地址读到传感器" << Tone::Good;
        QTest::newRow("echo from a slave that keeps address 1")
            << s("01060B000005") << 1 << "地址已改为 5，但传感器在新地址 5 没有应答：无应答"
            << Tone::Bad;
        QTest::newRow("echo of another value: no read")
            << s("01060B000007") << 5 << "设备地址未更新" << Tone::Bad;
    }
    void followedByAReadAtTheNewAddress() {
        QFETCH(QByteArray, reply);
        QFETCH(int, answersAt);
        QFETCH(QString, status);
        QFETCH(Tone, tone);
        Station rig;
        rig.far.reply(reply);
        rig.far.sensor.address = quint8(answersAt);
        rig.far.serve();
        rig.view.texts[ctl::txtSetID(1)] = QStringLiteral("5");
        rig.logic.address().cmdChangeID_Click();
        QTRY_VERIFY2(rig.view.status.startsWith(status), qPrintable(rig.view.status));
        QCOMPARE(rig.view.statusTone, tone);
        if (status.startsWith(QStringLiteral("设备地址未更新"))) {
            QVERIFY(rig.far.silent(50));
            QCOMPARE(rig.far.requests.size(), 1);
            return;
        }
        QCOMPARE(rig.far.requests.size(), 2);
        QCOMPARE(rig.far.requests[1], sealed(QByteArray::fromHex("050300000003")));
        // The read is the link's, not the window's: its echo line and counters stay.
        Frame change{};
        std::copy_n(rig.far.requests[0].constData(), change.size(), change.begin());
        QCOMPARE(rig.view.texts[ctl::txtCommand], echoLine(change));
        QCOMPARE(rig.judged, 1);
    }

    // Bytes that come when no address request waits for its reply change nothing.
    void strayBytesChangeNothing() {
        Station rig;
        rig.far.listen();
        rig.logic.address().cmdReadAdd_Click();
        QTRY_COMPARE(rig.judged, 1); // no reply within the timeout
        const QByteArray stray = sealed(QByteArray::fromHex("05250105"));
        QVERIFY(rig.far.send(stray));
        QTRY_COMPARE(rig.view.texts[ctl::txtState], replyDump(stray));
        QCOMPARE(rig.view.texts[ctl::txtStationID], QStringLiteral("1"));
        QCOMPARE(rig.view.texts[ctl::txtSetID(0)], QStringLiteral("1"));
    }

    // A calibration write to station 0, the broadcast address, which every sensor on the bus
    // would take and none would answer, is refused with the station address message.
    void noCalibrationWriteToTheBroadcastAddress_data() {
        QTest::addColumn<QString>("station");
        QTest::newRow("0") << "0";
        QTest::newRow("0.9") << "0.9";
        QTest::newRow(" 0 ") << " 0 ";
    }
    void noCalibrationWriteToTheBroadcastAddress() {
        QFETCH(QString, station);
        Station rig;
        rig.view.texts[ctl::txtStationID] = station;
        rig.st.CmdKind = 1;
        rig.logic.parameters().cmdSet_Click(0);
        QCOMPARE(rig.view.messageTexts(), QStringList{msg::stationIdFormat()});
        QCOMPARE(rig.st.CmdKind, qint16(1));
        QVERIFY(rig.far.silent(20));
    }

    // The address change's checks in their order: either address 0, then the new address
    // beyond 35 (the message ending in "!"), and only then a current address that does not
    // fit a frame byte.
    void changeCheckOrder_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        const QString range = msg::currentAddressRange();
        const QString rangeBang = msg::targetAddressRange();
        QTest::newRow("256 to 36") << "256"
                                   << "36" << rangeBang;
        QTest::newRow("-1 to 36") << "-1"
                                  << "36" << rangeBang;
        QTest::newRow("300 to -2") << "300"
                                   << "-2" << rangeBang;
        QTest::newRow("0 to 36: address 0 first") << "0"
                                                  << "36" << range;
        QTest::newRow("256 to 0: address 0 first") << "256"
                                                   << "0" << range;
        QTest::newRow("256 to 5") << "256"
                                  << "5" << range;
    }
    void changeCheckOrder() {
        QFETCH(QString, current);
        QFETCH(QString, target);
        QFETCH(QString, message);
        Station rig;
        rig.view.texts[ctl::txtSetID(0)] = current;
        rig.view.texts[ctl::txtSetID(1)] = target;
        rig.logic.address().cmdChangeID_Click();
        QCOMPARE(rig.view.messageTexts(), QStringList{message});
        QVERIFY(rig.far.silent(20));
    }
};

QTEST_GUILESS_MAIN(tst_stationaddress)
#include "tst_stationaddress.moc"
