/*
 * Checks the measurement read from the entry boxes to the displayed values. One group fills the
 * boxes, calls comDoOnce_Click and looks at what reaches the far end of the line, or at the single
 * message when a field is refused. Another hands Measurement::judged a prepared event, so odd
 * replies can be decoded without a line. The last runs a whole round against a simulated sensor.
 * LogicRig ties these parts together: view holds texts, messages, colours and lamp, st the pending
 * command, comm the near port and far the other end.
 */
#include "operations/measurement.h"
#include "tests/support/logicrig.h"
#include "tests/support/sealed.h"

#include <QSignalSpy>
#include <QTest>

using namespace phcom;
using phcom::test::LogicRig;
using phcom::test::MapView;
using phcom::test::sealed;

// Lets the fault be a column type in the table of readOverTheLine.
Q_DECLARE_METATYPE(phcom::sim::Fault)

class tst_measurement : public QObject {
    Q_OBJECT
  private slots:
    // Field tests in their order, and the frame built from what passes them.
    void read_data() {
        QTest::addColumn<QStringList>("fields"); // address, function, data length, start
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("head");
        // The number of reply bytes to wait for: 5 for address, function, count and CRC, plus 2
        // for each register. A length of 3 gives 11 and a length of 7 gives 19.
        QTest::addColumn<int>("threshold");
        const auto row = [](const char* name, QStringList fields, const QString& message,
                            const char* head, int threshold) {
            QTest::newRow(name) << fields << message << QByteArray::fromHex(head) << threshold;
        };
        // An empty message marks a row whose request must be sent; the head then lacks its CRC,
        // which read() adds.
        const QString none;
        row("defaults", {"1", "3", "3", "0"}, none, "010300000003", 11);
        row("empty address", {"", "3", "3", "0"}, msg::stationIdFormat(), "", 0);
        row("bad function", {"1", "x", "3", "0"}, msg::functionFormat(), "", 0);
        row("bad length", {"1", "3", "3a", "0"}, msg::dataLengthFormat(), "", 0);
        row("bad start", {"1", "3", "3", "-"}, msg::startAddressFormat(), "", 0);
        // Several fields are wrong in this row and the two after it. Just one message may appear,
        // for the first bad field in the order address, function, length, start.
        row("all bad: address first", {"a", "b", "c", "d"}, msg::stationIdFormat(), "", 0);
        row("function before length", {"1", "b", "c", "d"}, msg::functionFormat(), "", 0);
        row("length before start", {"1", "3", "c", "d"}, msg::dataLengthFormat(), "", 0);
        row("length 8", {"1", "3", "8", "0"}, msg::dataLengthRange(), "", 0);
        // The range of the length is tested after the format of all four fields, so the bad start
        // is reported and not the 8.
        row("bad start before length 8", {"1", "3", "8", "x"}, msg::startAddressFormat(), "", 0);
        // The length is cut down to a whole number before its range is tested, so 7.9 passes as 7
        // while 8 is refused.
        row("length 7.9 sends 7", {"1", "3", "7.9", "0"}, none, "010300000007", 19);
        row("length 0", {"1", "3", "0", "0"}, none, "010300000000", 5);
        // A negative length is not refused: the count byte stays 0 and the threshold is that of an
        // empty reply.
        row("length -1 leaves byte 0", {"1", "3", "-1", "0"}, none, "010300000000", 5);
        // The function is rounded, with ties going to the even number: 2.5 gives 2 and 3.5 gives
        // 4. The address and the length are truncated instead.
        row("function 2.5 sends 2", {"1", "2.5", "3", "0"}, none, "010200000003", 11);
        row("function 3.5 sends 4", {"1", "3.5", "3", "0"}, none, "010400000003", 11);
        // 255.5 rounds to 256, which does not fit in a byte, and the byte is then sent as 0.
        row("function 255.5 sends 0", {"1", "255.5", "3", "0"}, none, "010000000003", 11);
        row("address 256 sends 0", {"256", "3", "3", "0"}, none, "000300000003", 11);
        row("address 1.9 sends 1", {" 1.9 ", "3", "3", "0"}, none, "010300000003", 11);
        // A start that is too large for a byte becomes 0; it is not reduced modulo 256, which
        // would give 44.
        row("start 300 sends 0", {"1", "3", "3", "300"}, none, "010300000003", 11);
        row("start 2", {"7", "3", "3", "2"}, none, "070300020003", 11);
        row("huge address sends 0", {"1e308", "3", "3", "0"}, none, "000300000003", 11);
    }
    void read() {
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        QFETCH(QByteArray, head);
        QFETCH(int, threshold);
        LogicRig rig;
        rig.choosePort();
        // The order must match the fields column, since the two lists are paired by index.
        const QString boxes[] = {ctl::txtStationID, ctl::txtFunID, ctl::txtDataLength,
                                 ctl::txtStartID};
        for (int i = 0; i < 4; ++i)
            rig.view.texts[boxes[i]] = fields[i];
        // These marks and the foreign command kind show whether a click got through: a refused one
        // must leave all three alone, an accepted one must replace them.
        rig.view.texts[ctl::txtState] = QStringLiteral(" 99");
        rig.view.texts[ctl::txtCommand] = QStringLiteral("old");
        rig.st.CmdKind = 2;
        rig.logic.measurement().comDoOnce_Click();
        QVERIFY(rig.view.panelShown > 0);
        if (!message.isEmpty()) {
            QCOMPARE(rig.view.messageTexts(), QStringList{message});
            QCOMPARE(rig.view.messages[0].title, msg::appTitle());
            QCOMPARE(rig.view.texts[ctl::txtState], QStringLiteral(" 99"));
            QCOMPARE(rig.view.texts[ctl::txtCommand], QStringLiteral("old"));
            QCOMPARE(rig.st.CmdKind, qint16(2));
            // A refusal must also keep the line quiet; a message alone would not prove that
            // nothing was sent.
            QVERIFY(rig.far.silent(20));
            return;
        }
        const QByteArray frame = sealed(head);
        QVERIFY(rig.view.messages.isEmpty());
        QCOMPARE(rig.far.receive(8), frame);
        QCOMPARE(int(rig.st.RecLen), threshold);
        QCOMPARE(rig.comm.RThreshold(), threshold);
        QCOMPARE(rig.st.CmdKind, qint16(1));
        QCOMPARE(rig.view.texts[ctl::txtState], QString());
        QCOMPARE(rig.view.texts[ctl::txtCommand], rig.st.CmdText);
        QCOMPARE(rig.st.CmdText.size(), 24);
        // fromHex skips the spaces, so the displayed command can be compared with the frame that
        // arrived.
        QCOMPARE(QByteArray::fromHex(rig.st.CmdText.toLatin1()), frame);
        QCOMPARE(rig.view.lamp, Lamp::Yellow);
    }

    void portClosed() {
        LogicRig rig; // COM1 linked, never opened
        // Set to true first, so that the click has to clear it; the same goes for the text in the
        // state box.
        rig.st.CommOK = true;
        rig.view.texts[ctl::txtState] = QStringLiteral(" 99");
        rig.logic.measurement().comDoOnce_Click();
        QCOMPARE(rig.view.messageTexts(), QStringList{msg::portClosed()});
        QCOMPARE(rig.view.lamp, Lamp::Red);
        QVERIFY(!rig.st.CommOK);
        QCOMPARE(rig.view.texts[ctl::txtState], QString());
        QCOMPARE(rig.st.CmdKind, qint16(0));
    }

    void decode_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("boxes"); // boxes 0..3 afterwards ("-" untouched)
        QTest::addColumn<int>("black");         // boxes 0..black-1 coloured
        const QByteArray reply = test::kReadReply;
        QTest::newRow("start 0") << "0" << reply << QStringList{"7.00", "123", "1234", "-"} << 3;
        QTest::newRow("start 1") << "1" << reply << QStringList{"7.00", "123", "1234", "-"} << 3;
        // Start 2 moves the first register to box 2 and the second to box 3, and the third has no
        // box left. Box 2 shows whole numbers and box 3 two decimals, so 700 and 123 appear as 700
        // and 1.23.
        QTest::newRow("start 2") << "2" << reply << QStringList{"-", "-", "700", "1.23"} << 3;
        // No box is filled here, yet three are still coloured: the colouring follows the registers
        // received and not the start.
        QTest::newRow("start 3") << "3" << reply << QStringList{"-", "-", "-", "-"} << 3;
        QTest::newRow("start -1") << "-1" << reply << QStringList{"-", "-", "-", "-"} << 3;
        QTest::newRow("start not numeric")
            << "x" << reply << QStringList{"7.00", "123", "1234", "-"} << 3;
        QTest::newRow("count 0") << "0" << QByteArray::fromHex("010300FFFF")
                                 << QStringList{"-", "-", "-", "-"} << 0;
        // A count of 1 is half a register, so no value comes out of it although two more bytes
        // follow.
        QTest::newRow("count 1") << "0" << QByteArray::fromHex("010301FFFF")
                                 << QStringList{"-", "-", "-", "-"} << 0;
        QTest::newRow("65535") << "0" << QByteArray::fromHex("010304FFFFFFFF")
                               << QStringList{"655.35", "65535", "-", "-"} << 2;
        QTest::newRow("small values") << "0" << QByteArray::fromHex("010304000500000000")
                                      << QStringList{"0.05", "0", "-", "-"} << 2;
        QTest::newRow("four registers") << "0" << QByteArray::fromHex("0103080001000200030004")
                                        << QStringList{"0.01", "2", "3", "0.04"} << 4;
        // Bytes are taken by position even in an exception reply: the code 02 is read as a count
        // of one register, and 80 01 is 32769, shown as 327.69.
        QTest::newRow("exception reply") << "0" << QByteArray::fromHex("0183028001")
                                         << QStringList{"327.69", "-", "-", "-"} << 1;
        // The count promises three registers, but the last one has only its first byte and is
        // dropped.
        QTest::newRow("shorter than its count") << "0" << QByteArray::fromHex("01030602BC007B04")
                                                << QStringList{"7.00", "123", "-", "-"} << 2;
        QTest::newRow("two bytes")
            << "0" << QByteArray::fromHex("0103") << QStringList{"-", "-", "-", "-"} << 0;
        QTest::newRow("nothing") << "0" << QByteArray() << QStringList{"-", "-", "-", "-"} << 0;
        // Of the many registers announced only one pair came: 0x0102 is 258, shown as 2.58.
        QTest::newRow("count 255, short")
            << "0" << QByteArray::fromHex("0103FF0102") << QStringList{"2.58", "-", "-", "-"} << 1;
    }
    // The boxes show what a judged read's reply holds by position, whatever it is.
    void decode() {
        QFETCH(QString, start);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, boxes);
        QFETCH(int, black);
        // The parts are built by hand in this order because each takes those before it; the port
        // is never opened, so only the decoding is at work.
        FormState st;
        MapView view;
        MSComm comm;
        session::Session session(comm.link(), QStringLiteral("test"));
        Cycle cycle(st, view, comm, session);
        Measurement measurement(st, view, cycle);
        view.texts[ctl::txtStartID] = start;
        for (int i = 0; i < 4; ++i)
            view.texts[ctl::txtValue(i)] = QStringLiteral("-");
        // A read of no registers (so only the pairs that came are coloured) that was never
        // answered as asked.
        session::Event event;
        event.result.tag = Cycle::Measurement;
        event.result.operation = client::Operation::ReadMeasurement;
        event.result.received = reply;
        // The reading is worked out from the finished result, so tag, operation and bytes have to
        // be set before this line.
        event.shown = client::readingByPosition(event.result);
        measurement.judged(event);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(view.texts[ctl::txtValue(i)], boxes[i]);
        // No request was written: whatever the bytes, their values are not a valid reading.
        QCOMPARE(view.colors.size(), black);
        for (int k = 0; k < black; ++k)
            QCOMPARE(view.colors.value(ctl::txtValue(k), 1u), 0x909090u);
    }

    // Start 2 shows the first register plainly in box 2 and the second in the hidden box 3.
    void fixedPointFormat_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("700") << 700 << 2 << "7.00";
        QTest::newRow("5") << 5 << 2 << "0.05";
        QTest::newRow("65535/100") << 65535 << 2 << "655.35";
        QTest::newRow("10000") << 10000 << 4 << "1.0000";
        // The fraction has to be padded with zeros to the full number of decimals: 5 with 4
        // decimals is 0.0005.
        QTest::newRow("5/10000") << 5 << 4 << "0.0005";
        QTest::newRow("65535/10000") << 65535 << 4 << "6.5535";
        QTest::newRow("0") << 0 << 4 << "0.0000";
    }
    void fixedPointFormat() {
        QFETCH(int, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(fixedPoint(quint16(value), decimals), text);
    }

    // The whole round over the line: request on the wire, reply back, boxes filled and lamp
    // green once the reply is whole; without a reply the boxes and the yellow lamp stay.
    void readOverTheLine_data() {
        QTest::addColumn<sim::Fault>("fault");
        QTest::addColumn<bool>("answered");
        QTest::newRow("answered") << sim::Fault::None << true;
        // The reply arrives in two pieces, but the threshold of 11 bytes must still give exactly
        // one OnComm event.
        QTest::newRow("split in two sends") << sim::Fault::SplitReply << true;
        QTest::newRow("no reply") << sim::Fault::NoReply << false;
    }
    void readOverTheLine() {
        QFETCH(sim::Fault, fault);
        QFETCH(bool, answered);
        LogicRig rig;
        rig.far.inject(fault);
        rig.far.serve();
        rig.logic.ports().Form_Load(); // no comm.set yet: sets the address box to 1, opens nothing
        rig.choosePort();
        // The spy is connected before the click, or a quick reply could go uncounted.
        QSignalSpy events(&rig.comm, &MSComm::OnComm);
        rig.logic.measurement().comDoOnce_Click();
        if (answered)
            QTRY_COMPARE(events.count(), 1);
        else
            QTRY_COMPARE(rig.far.requests.size(), 1);
        QCOMPARE(rig.far.requests, QList<QByteArray>{QByteArray::fromHex("01030000000305CB")});
        QCOMPARE(events.count(), answered ? 1 : 0);
        QCOMPARE(rig.view.texts[ctl::txtState],
                 answered ? QStringLiteral(" 01 03 06 02 BC 00 7B 04 D2 83 C8") : QString());
        // The boxes and the lamp once the reply is judged, after the silence that ends it.
        QTRY_COMPARE(rig.view.lamp, answered ? Lamp::Green : Lamp::Yellow);
        const QStringList boxes = {rig.view.texts[ctl::txtValue(0)],
                                   rig.view.texts[ctl::txtValue(1)],
                                   rig.view.texts[ctl::txtValue(2)]};
        QCOMPARE(boxes,
                 answered ? QStringList({"7.00", "123", "1234"}) : QStringList({"0", "0", "0"}));
    }
};

QTEST_GUILESS_MAIN(tst_measurement)
#include "tst_measurement.moc"
