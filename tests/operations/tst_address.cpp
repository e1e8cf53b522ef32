/*
 * Clicks the two address commands on a LogicRig and checks the frame at the far end, the texts and
 * lamp of the view, and the request state left behind. The port has to be chosen before the click
 * for anything to be sent. An empty frame in a row of change_data selects the refusal checks in
 * change. The last slot lets the far end answer, to follow an address from its reply into the next
 * measurement request.
 */
#include "operations/address.h"
#include "tests/support/logicrig.h"
#include "tests/support/sealed.h"

#include <QSignalSpy>
#include <QTest>

using namespace phcom;
using phcom::test::LogicRig;
using phcom::test::sealed;

class tst_address : public QObject {
    Q_OBJECT
  private slots:
    void readAddress() {
        LogicRig rig;
        rig.choosePort();
        // Whatever the Modbus fields hold, the query is the same.
        rig.view.texts[ctl::txtStationID] = QStringLiteral("junk");
        rig.view.texts[ctl::txtFunID] = QString();
        rig.logic.address().cmdReadAdd_Click();
        QCOMPARE(rig.far.receive(8), QByteArray::fromHex("FA250200000199FE"));
        QCOMPARE(rig.view.texts[ctl::txtCommand], QStringLiteral("FA 25 02 00 00 01 99 FE "));
        QCOMPARE(rig.st.CmdKind, qint16(5));
        QCOMPARE(rig.comm.RThreshold(), 6);
        QCOMPARE(rig.view.lamp, Lamp::Yellow); // the request waits for its reply
    }

    void change_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("frame"); // empty: refused
        QTest::addColumn<QString>("message");
        const QString range = msg::currentAddressRange();
        const QString rangeBang = msg::targetAddressRange();
        // Builds the expected write to register 0B00: byte 0 takes the current address, byte 5 the
        // new one, and sealed() adds the check bytes. f(200, 3) gives C8 06 0B 00 00 03 before
        // sealing.
        const auto f = [](int a, int n) {
            return sealed(QByteArray::fromHex("00060B000000")
                              .replace(0, 1, QByteArray(1, char(a)))
                              .replace(5, 1, QByteArray(1, char(n))));
        };
        // Spelled out with its check bytes, so that one row does not depend on sealed().
        QTest::newRow("1 to 2") << "1"
                                << "2" << QByteArray::fromHex("01060B0000020A2F") << "";
        QTest::newRow("to 35") << "1"
                               << "35" << f(1, 0x23) << "";
        // The fraction is dropped, so 35.9 sends 23 hex just as 35 does. Rounding would give 36,
        // which is refused.
        QTest::newRow("to 35.9") << "1"
                                 << "35.9" << f(1, 35) << "";
        QTest::newRow("from 200") << "200"
                                  << "3" << f(200, 3) << "";
        QTest::newRow("from 255") << "255"
                                  << "3" << f(255, 3) << "";
        QTest::newRow("to 36") << "1"
                               << "36" << QByteArray() << rangeBang;
        QTest::newRow("to 250, the hint's bound") << "1"
                                                  << "250" << QByteArray() << rangeBang;
        // Targets of 0 and 0.5 bring the message for the current address, while -0.5, 36 and 250
        // bring the one for the target.
        QTest::newRow("to 0") << "1"
                              << "0" << QByteArray() << range;
        QTest::newRow("to 0.5") << "1"
                                << "0.5" << QByteArray() << range;
        QTest::newRow("from 0") << "0"
                                << "2" << QByteArray() << range;
        QTest::newRow("to -0.5") << "1"
                                 << "-0.5" << QByteArray() << rangeBang;
        QTest::newRow("from -1") << "-1"
                                 << "2" << QByteArray() << range;
        QTest::newRow("from 256") << "256"
                                  << "2" << QByteArray() << range;
        // This parses as a number, so it must fail on range and not on format. Converting a double
        // this large to an integer before checking it would be undefined in C++.
        QTest::newRow("from 1e308") << "1e308"
                                    << "2" << QByteArray() << range;
        QTest::newRow("current not a number") << "x"
                                              << "2" << QByteArray() << msg::currentAddressFormat();
        // One message is expected, not two: the current address is reported first.
        QTest::newRow("both not numbers") << ""
                                          << "y" << QByteArray() << msg::currentAddressFormat();
        QTest::newRow("new not a number") << "1"
                                          << "y" << QByteArray() << msg::targetAddressFormat();
    }
    void change() {
        QFETCH(QString, current);
        QFETCH(QString, target);
        QFETCH(QByteArray, frame);
        QFETCH(QString, message);
        LogicRig rig;
        rig.choosePort();
        rig.view.texts[ctl::txtSetID(0)] = current;
        rig.view.texts[ctl::txtSetID(1)] = target;
        // Stands for the dump of an earlier exchange. A refusal must leave it and CmdKind as they
        // are; an accepted change empties it and sets kind 5.
        rig.view.texts[ctl::txtState] = QStringLiteral(" 11");
        rig.st.CmdKind = 1;
        rig.logic.address().cmdChangeID_Click();
        if (frame.isEmpty()) {
            QCOMPARE(rig.view.messageTexts(), QStringList{message});
            QCOMPARE(rig.st.CmdKind, qint16(1));
            QCOMPARE(rig.view.texts[ctl::txtState], QStringLiteral(" 11"));
            QCOMPARE(rig.view.lamp, Lamp::Red);
            QVERIFY(rig.far.silent(20));
            return;
        }
        QCOMPARE(rig.far.receive(8), frame);
        QVERIFY(rig.view.messages.isEmpty());
        QCOMPARE(rig.st.CmdKind, qint16(5));
        QCOMPARE(rig.st.RecLen, qint16(6));
        QCOMPARE(rig.comm.RThreshold(), 6);
        QCOMPARE(rig.view.lamp, Lamp::Yellow); // the request waits for its reply
        QCOMPARE(rig.view.texts[ctl::txtState], QString());
    }

    void portClosed() {
        LogicRig rig; // never opened
        // The address boxes are not filled here, so the frame shows what the rig starts with, 1
        // for both addresses. The echo and CmdKind change although the port is closed.
        rig.logic.address().cmdChangeID_Click();
        QCOMPARE(rig.view.texts[ctl::txtCommand], QStringLiteral("01 06 0B 00 00 01 4A 2E "));
        QCOMPARE(rig.view.lamp, Lamp::Red);
        QVERIFY(rig.view.messages.isEmpty());
        QCOMPARE(rig.st.CmdKind, qint16(5));
    }

    // The address read back becomes the address of the next measurement read.
    void nextReadGoesToTheAddressReadBack() {
        LogicRig rig;
        rig.far.sensor.address = 5;
        rig.far.serve();
        rig.choosePort();
        QSignalSpy events(&rig.comm, &MSComm::OnComm);
        rig.logic.address().cmdReadAdd_Click();
        QVERIFY(events.wait());
        // Taken once the reply is judged, after the silence that ends it.
        QTRY_COMPARE(rig.view.texts[ctl::txtStationID], QStringLiteral("5"));
        rig.logic.measurement().comDoOnce_Click();
        // Entry 0 is the address query. Waiting for a second entry also keeps the index below
        // within the list.
        QTRY_COMPARE(rig.far.requests.size(), 2);
        QCOMPARE(rig.far.requests[1], sealed(QByteArray::fromHex("050300000003")));
    }
};

QTEST_GUILESS_MAIN(tst_address)
#include "tst_address.moc"
