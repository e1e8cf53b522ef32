/*
 * Checks reading and writing the three parameter rows. A read or write click is followed to the
 * frame on the line, the command echo, the lamp and the pending command in st, where kind 2 stands
 * for a read and 3 for a write. Reads turn bad fields into zeros, whereas writes refuse them with
 * a message. A read also stores its row in ParamIndex, and decode later uses that to choose the
 * box and its format, so the two steps have to agree. The last tests cover a closed port, a late
 * reply and a full round trip.
 */
#include "operations/parameters.h"
#include "tests/support/logicrig.h"
#include "tests/support/sealed.h"

#include <QSignalSpy>
#include <QTest>

using namespace phcom;
using phcom::test::LogicRig;
using phcom::test::sealed;

namespace {

// Default Modbus fields after start-up, on an open COM1.
struct Params : LogicRig {
    // Sets the station and opens the port, so that a click in a test can send straight away.
    Params() {
        view.texts[ctl::txtStationID] = QStringLiteral("1");
        choosePort();
    }
};
} // namespace

class tst_parameters : public QObject {
    Q_OBJECT
  private slots:
    void read_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QByteArray>("frame");
        // The register is the start field plus 4 plus the row, so rows 0, 1 and 2 read registers
        // 4, 5 and 6 when the start is 0.
        QTest::newRow("row 0") << 0 << "3"
                               << "0"
                               << "1" << QByteArray::fromHex("010300040001C5CB");
        QTest::newRow("row 1") << 1 << "3"
                               << "0"
                               << "1" << QByteArray::fromHex("010300050001940B");
        QTest::newRow("row 2") << 2 << "3"
                               << "0"
                               << "1" << sealed(QByteArray::fromHex("010300060001"));
        // 252 + 4 is 256, one more than a byte holds, so the register is sent as 0.
        QTest::newRow("start 252 gives 0") << 0 << "3"
                                           << "252"
                                           << "1" << sealed(QByteArray::fromHex("010300000001"));
        // The fraction is kept until after the addition: 2.5 + 4 is 6.5, which is sent as 6.
        QTest::newRow("start 2.5 + 4") << 0 << "3"
                                       << "2.5"
                                       << "1" << sealed(QByteArray::fromHex("010300060001"));
        // Ties go to the even number, so 2.5 gives function 2 and, in the next row, 3.5 gives 4.
        QTest::newRow("function 2.5") << 0 << "2.5"
                                      << "0"
                                      << "1" << sealed(QByteArray::fromHex("010200040001"));
        QTest::newRow("function 3.5") << 0 << "3.5"
                                      << "0"
                                      << "1" << sealed(QByteArray::fromHex("010400040001"));
        // A start that is not a number makes the whole register 0; the offset of 4 and the row are
        // not added to it. The request still goes out, without any message.
        QTest::newRow("bad fields send 0") << 1 << "x"
                                           << "y"
                                           << "z" << sealed(QByteArray::fromHex("000000000001"));
        QTest::newRow("address 300 sends 0")
            << 0 << "3"
            << "0"
            << "300" << sealed(QByteArray::fromHex("000300040001"));
    }
    void read() {
        QFETCH(int, row);
        QFETCH(QString, function);
        QFETCH(QString, start);
        QFETCH(QString, station);
        QFETCH(QByteArray, frame);
        Params rig;
        rig.view.texts[ctl::txtFunID] = function;
        rig.view.texts[ctl::txtStartID] = start;
        rig.view.texts[ctl::txtStationID] = station;
        // Old reply text, which the click has to clear.
        rig.view.texts[ctl::txtState] = QStringLiteral(" 11");
        rig.logic.parameters().cmdREAD_Click(row);
        QCOMPARE(rig.far.receive(8), frame);
        // The reply does not say which parameter it carries, so the row has to be remembered for
        // decode.
        QCOMPARE(rig.st.ParamIndex, qint16(row));
        QCOMPARE(rig.st.CmdKind, qint16(2));
        // The reply to a read of one register: 3 bytes in front, 2 of data and 2 of CRC.
        QCOMPARE(rig.st.RecLen, qint16(7));
        QCOMPARE(rig.comm.RThreshold(), 7);
        QCOMPARE(rig.view.lamp, Lamp::Yellow);
        QCOMPARE(rig.view.texts[ctl::txtState], QString());
        QCOMPARE(QByteArray::fromHex(rig.view.texts[ctl::txtCommand].toLatin1()), frame);
        QVERIFY(rig.view.messages.isEmpty());
    }

    void write_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QByteArray>("frame"); // empty: refused with the message
        QTest::addColumn<QString>("message");
        const QString wrong = msg::valueWrong();
        const QString badAddress = msg::stationIdFormat();
        // Builds the expected write frame: register 0x0A04 plus the row, then the value as four
        // hex digits, then the CRC. The digit arithmetic suits the rows 0 to 2 used here.
        const auto w = [](int row, const char* value) {
            return sealed(QByteArray::fromHex(QByteArray("01060A0") + char('4' + row) + value));
        };
        // Rows 0 and 2 are scaled by 10000, so 1.0000 is sent as 10000, or 0x2710. Row 1 sends the
        // number as it stands.
        QTest::newRow("row 0: 1.0000") << 0 << "1.0000"
                                       << "1" << QByteArray::fromHex("01060A042710D1EF") << "";
        // Negative values wrap by adding 65536: -1 scales to -10000, which becomes 55536, or
        // 0xD8F0.
        QTest::newRow("row 0: -1") << 0 << "-1"
                                   << "1" << QByteArray::fromHex("01060A04D8F09197") << "";
        QTest::newRow("row 1: -1") << 1 << "-1"
                                   << "1" << QByteArray::fromHex("01060A05FFFF9BA3") << "";
        QTest::newRow("row 1: 0.00") << 1 << "0.00"
                                     << "1" << QByteArray::fromHex("01060A0500009A13") << "";
        QTest::newRow("row 1: 65535") << 1 << "65535"
                                      << "1" << w(1, "FFFF") << "";
        // The lowest whole number that row 1 accepts: -65535 + 65536 is 1.
        QTest::newRow("row 1: -65535") << 1 << "-65535"
                                       << "1" << w(1, "0001") << "";
        QTest::newRow("row 1: 2.5 ties to even") << 1 << "2.5"
                                                 << "1" << w(1, "0002") << "";
        QTest::newRow("row 0: 6.5535") << 0 << "6.5535"
                                       << "1" << w(0, "FFFF") << "";
        QTest::newRow("row 0: 5") << 0 << "5"
                                  << "1" << w(0, "C350") << "";
        QTest::newRow("row 0: 0.2") << 0 << "0.2"
                                    << "1" << w(0, "07D0") << "";
        QTest::newRow("row 0: 0.00") << 0 << "0.00"
                                     << "1" << w(0, "0000") << "";
        QTest::newRow("row 2: 1") << 2 << "1"
                                  << "1" << w(2, "2710") << "";
        QTest::newRow("address 7") << 0 << "1"
                                   << "7.9" << sealed(QByteArray::fromHex("07060A042710")) << "";
        // The half rounds up to 65536, which no longer fits in a register, so the entry is refused
        // and not wrapped to 0.
        QTest::newRow("row 1: 65535.5") << 1 << "65535.5"
                                        << "1" << QByteArray() << wrong;
        QTest::newRow("row 1: -65536") << 1 << "-65536"
                                       << "1" << QByteArray() << wrong;
        QTest::newRow("row 0: 6.5536 rounds past the register") << 0 << "6.5536"
                                                                << "1" << QByteArray() << wrong;
        // 100 scales to 1000000, far beyond 65535. The limit applies to the scaled number, not to
        // what was typed.
        QTest::newRow("row 0: 100 scales past the register") << 0 << "100"
                                                             << "1" << QByteArray() << wrong;
        // -6.6 scales to -66000, and adding 65536 still leaves -464, so one wrap is not enough and
        // the entry is refused.
        QTest::newRow("row 0: -6.6 wraps below 0") << 0 << "-6.6"
                                                   << "1" << QByteArray() << wrong;
        // The wrap comes before the rounding: -0.3 + 65536 is 65535.7, which rounds to 65536 and
        // is out of range. Rounding first would have given a plain 0.
        QTest::newRow("row 1: -0.3 rounds to 65536") << 1 << "-0.3"
                                                     << "1" << QByteArray() << wrong;
        QTest::newRow("row 1: empty") << 1 << ""
                                      << "1" << QByteArray() << wrong;
        QTest::newRow("row 1: abc") << 1 << "abc"
                                    << "1" << QByteArray() << wrong;
        // A number parser may accept this word, so it needs a row of its own to show that it ends
        // in the same refusal.
        QTest::newRow("row 1: nan") << 1 << "nan"
                                    << "1" << QByteArray() << wrong;
        QTest::newRow("address abc") << 1 << "5"
                                     << "abc" << QByteArray() << badAddress;
        // A write refuses an address above 255, whereas a read would send 0 in its place.
        QTest::newRow("address 256") << 1 << "5"
                                     << "256" << QByteArray() << badAddress;
        // The field holds -0.5. Cutting off the fraction, as for 7.9 above, would give 0, so the
        // sign has to be tested before that.
        QTest::newRow("address -1") << 1 << "5"
                                    << "-0.5" << QByteArray() << badAddress;
        // Both fields are bad and only the message about the value may appear, which fixes the
        // order of the tests.
        QTest::newRow("bad value before bad address") << 1 << "x"
                                                      << "x" << QByteArray() << wrong;
    }
    void write() {
        QFETCH(int, row);
        QFETCH(QString, entry);
        QFETCH(QString, station);
        QFETCH(QByteArray, frame);
        QFETCH(QString, message);
        Params rig;
        rig.view.texts[ctl::txtsetValue(row)] = entry;
        rig.view.texts[ctl::txtStationID] = station;
        rig.view.texts[ctl::txtState] = QStringLiteral(" 11");
        rig.view.texts[ctl::txtCommand] = QStringLiteral("old");
        // A kind other than 3, so that a refused write can be seen to leave the pending command
        // alone.
        rig.st.CmdKind = 1;
        rig.view.answer = [](const QString&) { return true; }; // outside the printed range
        rig.logic.parameters().cmdSet_Click(row);
        if (frame.isEmpty()) {
            // The list has to match exactly, so a refused entry must not raise a confirmation
            // question first.
            QCOMPARE(rig.view.messageTexts(), QStringList{message});
            QCOMPARE(rig.st.CmdKind, qint16(1));
            QCOMPARE(rig.view.texts[ctl::txtState], QStringLiteral(" 11"));
            QCOMPARE(rig.view.texts[ctl::txtCommand], QStringLiteral("old"));
            QCOMPARE(rig.view.lamp, Lamp::Red); // untouched since creation
            QVERIFY(rig.far.silent(20));
            return;
        }
        QCOMPARE(rig.far.receive(8), frame);
        // An accepted write may ask for confirmation, but must not show any other kind of message.
        for (const auto& m : rig.view.messages)
            QCOMPARE(m.icon, MsgIcon::Question);
        QCOMPARE(rig.st.CmdKind, qint16(3));
        QCOMPARE(rig.st.RecLen, qint16(6));
        QCOMPARE(rig.comm.RThreshold(), 6);
        QCOMPARE(rig.view.lamp, Lamp::Yellow); // the write waits for its echo
        QCOMPARE(rig.view.texts[ctl::txtState], QString());
        QCOMPARE(QByteArray::fromHex(rig.view.texts[ctl::txtCommand].toLatin1()), frame);
    }

    void decode_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("row 0") << 0 << QByteArray::fromHex("0103022710A3B8") << "1.0000";
        QTest::newRow("row 1") << 1 << QByteArray::fromHex("0103022710A3B8") << "10000";
        QTest::newRow("row 2") << 2 << QByteArray::fromHex("0103022710A3B8") << "1.0000";
        // The wrap is not undone on reading: a written -1 is 55536 in the register and comes back
        // as 5.5536.
        QTest::newRow("row 0: -1 reads back") << 0 << QByteArray::fromHex("010302D8F0") << "5.5536";
        QTest::newRow("row 1: 65535") << 1 << QByteArray::fromHex("010302FFFF") << "65535";
        QTest::newRow("row 0: 5") << 0 << QByteArray::fromHex("0103020005") << "0.0005";
        // A missing byte counts as 0, so 27 alone is read as 0x2700, or 9984.
        QTest::newRow("no byte 4") << 1 << QByteArray::fromHex("01030227") << "9984";
        QTest::newRow("no byte 3") << 0 << QByteArray::fromHex("010302") << "0.0000";
        QTest::newRow("nothing") << 1 << QByteArray() << "0";
    }
    void decode() {
        QFETCH(int, row);
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        FormState st;
        test::MapView view;
        MSComm comm;
        session::Session session(comm.link(), QStringLiteral("test"));
        Cycle cycle(st, view, comm, session);
        Parameters params(st, view, cycle);
        // Stands in for the read click, which would otherwise have set the row.
        st.ParamIndex = qint16(row);
        const auto before = view.texts;
        params.decode(reply);
        const QString box = ctl::txtsetValue(row);
        QCOMPARE(view.texts[box], shown);
        auto after = view.texts;
        // Puts back the one box that may change, so that comparing the whole map shows any other
        // write.
        after[box] = before[box];
        QCOMPARE(after, before); // nothing else written
    }

    // A read with the port closed reports it and still moves ParamIndex.
    void readWithPortClosed() {
        LogicRig rig; // not opened
        rig.st.CommOK = true;
        rig.view.texts[ctl::txtCommand] = QStringLiteral("old");
        rig.logic.parameters().cmdREAD_Click(1);
        QCOMPARE(rig.st.ParamIndex, qint16(1));
        QCOMPARE(rig.view.messageTexts(), QStringList{msg::portClosed()});
        QCOMPARE(rig.view.lamp, Lamp::Red);
        QVERIFY(!rig.st.CommOK);
        // The command box is left alone, so a request that could not be sent is not shown as sent.
        // The closed-port write below does show its command.
        QCOMPARE(rig.view.texts[ctl::txtCommand], QStringLiteral("old"));
    }

    // A write with the port closed: red, no message; the reply to the earlier read, when
    // it comes after the port is opened again, is not decoded (the pending kind is 3).
    void writeWithPortClosedThenLateReply() {
        Params rig;
        rig.view.texts[ctl::txtsetValue(0)] = QStringLiteral("2.0000");
        rig.logic.parameters().cmdREAD_Click(0);
        // Takes the read request off the line, so that the later silence check concerns only the
        // write.
        QCOMPARE(rig.far.receive(8).size(), 8);
        rig.comm.setPortOpen(false);
        // Set to true because this path, unlike the read, must leave it so.
        rig.st.CommOK = true;
        rig.logic.parameters().cmdSet_Click(1);
        QCOMPARE(rig.view.lamp, Lamp::Red);
        QVERIFY(rig.view.messages.isEmpty());
        QVERIFY(rig.st.CommOK);
        // The kind changes although nothing was sent, and this is what keeps the late reply to the
        // read from being decoded.
        QCOMPARE(rig.st.CmdKind, qint16(3));
        QCOMPARE(rig.view.texts[ctl::txtCommand], QStringLiteral("01 06 0A 05 00 00 9A 13 "));
        QVERIFY(rig.far.silent(20));

        rig.choosePort();
        QSignalSpy events(&rig.comm, &MSComm::OnComm);
        QVERIFY(rig.far.send(QByteArray::fromHex("0103022710A3B8")));
        QVERIFY(events.wait());
        QCOMPARE(rig.view.texts[ctl::txtState], QStringLiteral(" 01 03 02 27 10 A3 B8"));
        // The raw bytes are shown, but the box keeps 2.0000; decoding them would have put 1.0000
        // there.
        QCOMPARE(rig.view.texts[ctl::txtsetValue(0)], QStringLiteral("2.0000"));
        // Bytes that no request waits for are no valid reply: the lamp stays as it was.
        QCOMPARE(rig.view.lamp, Lamp::Red);
    }

    void readRoundTrip() {
        Params rig;
        // Row 1 reads register 5, that is 4 plus the row, and shows it without decimals, hence the
        // text 15 below.
        rig.far.sensor.setRegister(5, 15);
        rig.far.serve();
        QSignalSpy events(&rig.comm, &MSComm::OnComm);
        rig.logic.parameters().cmdREAD_Click(1);
        QVERIFY(events.wait());
        // The value is there as soon as the event has fired; only the lamp has to be waited for.
        QCOMPARE(rig.view.texts[ctl::txtsetValue(1)], QStringLiteral("15"));
        QTRY_COMPARE(rig.view.lamp, Lamp::Green); // judged after the silence that ends it
    }
};

QTEST_GUILESS_MAIN(tst_parameters)
#include "tst_parameters.moc"
