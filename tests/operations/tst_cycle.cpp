/*
 * Runs request cycles over a pseudo-terminal. Cycle sends a frame and arms the receive threshold;
 * the bytes played back by the far end then raise OnComm, which fills the dump, counts the event
 * and hands the bytes to the decoder set for the current CmdKind. The lamp is settled only after
 * the line has gone silent, so a reply's verdict is polled for, while the dump can be checked
 * right after the event. With a closed port, sendCheckFirst and sendLast leave different state
 * behind, which portClosed compares.
 */
#include "operations/cycle.h"
#include "tests/support/farend.h"
#include "tests/support/mapview.h"

#include <QSignalSpy>
#include <QTest>
#include <limits>

using namespace phcom;
using phcom::test::FarEnd;
using phcom::test::kReadReply;
using phcom::test::MapView;

namespace {
// The cycle on a real pseudo-terminal, with decoders that record what they were given.
struct Rig {
    // Members are built from top to bottom: session takes its link from comm, and cycle is given
    // st, view, comm and session, so it has to stay below them.
    FormState st;
    MapView view;
    MSComm comm;
    FarEnd far;
    session::Session session{comm.link(), QStringLiteral("test")};
    Cycle cycle{st, view, comm, session};
    QList<QPair<int, QByteArray>> decoded;

    // Kinds 1, 2 and 5 get a recorder that stores the kind with the bytes. Kind 3, a parameter
    // write, gets none, so its replies must not appear in decoded.
    Rig() {
        for (qint16 kind : {1, 2, 5})
            cycle.setDecoder(
                kind, [this, kind](const QByteArray& r) { decoded << qMakePair(int(kind), r); });
    }
    // Opens COM1 and arms the receive event for every byte, as opening a port does.
    bool open() { return far.open(comm) && comm.setInputMode(1) && comm.setRThreshold(1); }

    // Asks address 1 for three registers from 0 with function 3. The request is passed as a
    // function that builds it, whereas sendLast takes a finished frame.
    void measurementRead() {
        cycle.sendCheckFirst(Cycle::Measurement, [] { return readRequest(1, 3, 0, 3); });
    }
};
} // namespace

class tst_cycle : public QObject {
    Q_OBJECT
  private slots:
    void measurementReadSendsFrameAndArmsEleven() {
        Rig rig;
        QVERIFY(rig.open());
        QSignalSpy events(&rig.comm, &MSComm::OnComm);
        rig.measurementRead();
        QCOMPARE(rig.far.receive(8), QByteArray::fromHex("01030000000305CB"));
        QCOMPARE(rig.st.CmdKind, qint16(1));
        // Address, function and byte count, three registers of two bytes, and two check bytes: 3 +
        // 6 + 2 = 11.
        QCOMPARE(rig.st.RecLen, qint16(11));
        QCOMPARE(rig.view.texts[ctl::txtCommand], QStringLiteral("01 03 00 00 00 03 05 CB "));
        QCOMPARE(rig.view.lamp, Lamp::Yellow);

        // Ten bytes are buffered without an event; the eleventh raises it.
        QVERIFY(rig.far.send(kReadReply.left(10)));
        QTRY_COMPARE(rig.comm.InBufferCount(), 10);
        QCOMPARE(events.count(), 0);
        QCOMPARE(rig.view.lamp, Lamp::Yellow);
        QVERIFY(rig.far.send(kReadReply.mid(10)));
        QVERIFY(events.wait());
        QCOMPARE(rig.view.texts[ctl::txtState],
                 QStringLiteral(" 01 03 06 02 BC 00 7B 04 D2 83 C8"));
        QCOMPARE(rig.decoded.size(), 1);
        QCOMPARE(rig.decoded[0], qMakePair(1, kReadReply));
        // Judged once the line has been silent for the 3.5 characters that end a frame.
        QTRY_COMPARE(rig.view.lamp, Lamp::Green);
        QCOMPARE(rig.st.RecCount, 1);
        QCOMPARE(rig.view.texts[ctl::lblErrCounter], QStringLiteral("1"));
        QCOMPARE(rig.comm.InBufferCount(), 0);
    }

    // Bytes left from an earlier exchange must not count towards the next reply.
    void armingDiscardsStaleBytes() {
        Rig rig;
        QVERIFY(rig.open());
        // A threshold of 0 turns the receive event off, so the three bytes stay in the buffer
        // instead of being read as they arrive.
        rig.comm.setRThreshold(0);
        QVERIFY(rig.far.send("\x11\x22\x33"));
        QTRY_COMPARE(rig.comm.InBufferCount(), 3);
        rig.measurementRead();
        QSignalSpy events(&rig.comm, &MSComm::OnComm);
        // If the old bytes were kept, they and the first eight of this reply would reach the
        // threshold of 11, and the decoder would get a shifted frame.
        QVERIFY(rig.far.send(kReadReply));
        QVERIFY(events.wait());
        QCOMPARE(rig.decoded.value(0).second, kReadReply);
    }

    void strayBytesBeforeAnyRequest() {
        Rig rig;
        QVERIFY(rig.open());
        QSignalSpy events(&rig.comm, &MSComm::OnComm);
        QVERIFY(rig.far.send("\xAB"));
        QVERIFY(events.wait());
        QCOMPARE(rig.view.texts[ctl::txtState], QStringLiteral(" AB"));
        QCOMPARE(rig.view.lamp, Lamp::Red); // no valid reply: the lamp is as the window opened
        QVERIFY(rig.decoded.isEmpty());     // CmdKind 0 has no decoder
        QCOMPARE(rig.st.RecCount, 1);
    }

    void laterBytesGoToTheSameDecoder() {
        Rig rig;
        QVERIFY(rig.open());
        rig.measurementRead();
        QSignalSpy events(&rig.comm, &MSComm::OnComm);
        QVERIFY(rig.far.send(kReadReply));
        QVERIFY(events.wait());
        QVERIFY(rig.far.send(kReadReply));
        // The threshold of 11 and CmdKind 1 outlast the first reply, so eleven more bytes raise
        // exactly one more event without a new request.
        QTRY_COMPARE(events.count(), 2);
        QCOMPARE(rig.decoded.size(), 2);
        QCOMPARE(rig.decoded[1].first, 1);
        QCOMPARE(rig.st.RecCount, 2);
    }

    void corruptedReplyIsStillShownAndDecoded() {
        Rig rig;
        QVERIFY(rig.open());
        rig.measurementRead();
        QByteArray bad = kReadReply;
        // Byte 9 is the first of the two check bytes, 83 in the good reply.
        bad[9] = char(0x00); // CRC broken
        bad[0] = char(0x09); // and from another address
        QSignalSpy events(&rig.comm, &MSComm::OnComm);
        QVERIFY(rig.far.send(bad));
        QVERIFY(events.wait());
        QCOMPARE(rig.decoded.value(0).second, bad);
        QCOMPARE(rig.view.texts[ctl::txtState],
                 QStringLiteral(" 09 03 06 02 BC 00 7B 04 D2 00 C8"));
        // Shown and decoded all the same, but the lamp says what it is.
        QTRY_COMPARE(rig.view.lamp, Lamp::Red);
    }

    void writeReplyIsShownButNotDecoded() {
        Rig rig;
        QVERIFY(rig.open());
        // The value 10000 goes out as 27 10. Six bytes are armed, so the reply below raises its
        // event without any check bytes.
        rig.cycle.sendLast(Cycle::ParamWrite, writeRequest(1, 0x0A04, 10000), 6, true);
        QCOMPARE(rig.far.receive(8), QByteArray::fromHex("01060A042710D1EF"));
        QCOMPARE(rig.view.lamp, Lamp::Yellow);
        QSignalSpy events(&rig.comm, &MSComm::OnComm);
        QVERIFY(rig.far.send(QByteArray::fromHex("01060A042710")));
        QVERIFY(events.wait());
        QCOMPARE(rig.view.texts[ctl::txtState], QStringLiteral(" 01 06 0A 04 27 10"));
        QVERIFY(rig.decoded.isEmpty());
    }

    // The line going away is a communication event of another kind: counted, and the dump
    // stays; the lamp turns red, as the link is gone.
    void nonReceiveEventIsOnlyCounted() {
        Rig rig;
        QVERIFY(rig.open());
        rig.view.texts[ctl::txtState] = QStringLiteral(" 01");
        // Set by hand because the lamp starts red, and a change to red would otherwise not show.
        rig.view.lamp = Lamp::Yellow;
        QSignalSpy events(&rig.comm, &MSComm::OnComm);
        rig.far.hangUp();
        QVERIFY(events.wait());
        QCOMPARE(rig.comm.CommEvent(), int(MSComm::comEvCD));
        QCOMPARE(rig.st.RecCount, 1);
        QCOMPARE(rig.view.texts[ctl::lblErrCounter], QStringLiteral("1"));
        QCOMPARE(rig.view.texts[ctl::txtState], QStringLiteral(" 01"));
        QCOMPARE(rig.view.lamp, Lamp::Red);
        QVERIFY(rig.decoded.isEmpty());
        QVERIFY(!rig.comm.PortOpen());
    }

    void eventCounterStopsAtItsLimit() {
        Rig rig;
        QVERIFY(rig.open());
        // The first byte brings the counter to 2147483647 and the second must leave it there,
        // since another step would overflow a signed 32-bit integer.
        rig.st.RecCount = std::numeric_limits<qint32>::max() - 1;
        QSignalSpy events(&rig.comm, &MSComm::OnComm);
        QVERIFY(rig.far.send("\x01"));
        QVERIFY(events.wait());
        QVERIFY(rig.far.send("\x02"));
        QTRY_COMPARE(events.count(), 2);
        QCOMPARE(rig.st.RecCount, std::numeric_limits<qint32>::max());
        QCOMPARE(rig.view.texts[ctl::lblErrCounter], QStringLiteral("2147483647"));
    }

    void portClosed_data() {
        QTest::addColumn<int>("request");
        QTest::addColumn<bool>("message");
        QTest::addColumn<QString>("echo");
        QTest::addColumn<int>("kind");
        // The same text is put in the box before the send, so a row with it expects the echo
        // untouched. Kind 9 is likewise the value set beforehand.
        const QString old = QStringLiteral("previous echo");
        QTest::newRow("measurement read") << 0 << true << old << 9;
        QTest::newRow("parameter read") << 1 << true << old << 9;
        // The sendLast rows expect the new echo and kind 3 or 5 although the port is closed, and
        // no message.
        QTest::newRow("parameter write") << 2 << false << "01 06 0A 05 FF FF 9B A3 " << 3;
        QTest::newRow("address change") << 3 << false << "01 06 0B 00 00 02 0A 2F " << 5;
        QTest::newRow("address read") << 4 << false << "FA 25 02 00 00 01 99 FE " << 5;
    }
    void portClosed() {
        QFETCH(int, request);
        QFETCH(bool, message);
        QFETCH(QString, echo);
        QFETCH(int, kind);
        Rig rig; // never opened
        rig.st.CommOK = true;
        rig.st.CmdKind = 9;
        // Starts green, so the red checked below has to come from the failed send.
        rig.view.lamp = Lamp::Green;
        rig.view.texts[ctl::txtCommand] = QStringLiteral("previous echo");
        switch (request) {
        case 0:
            rig.measurementRead();
            break;
        case 1:
            rig.cycle.sendCheckFirst(Cycle::ParamRead, [] { return readRequest(1, 3, 4, 1); });
            break;
        case 2:
            rig.cycle.sendLast(Cycle::ParamWrite, writeRequest(1, 0x0A05, 0xFFFF), 6, true);
            break;
        case 3:
            rig.cycle.sendLast(Cycle::Address, writeRequest(1, 0x0B00, 2), 6, true);
            break;
        case 4:
            rig.cycle.sendLast(Cycle::Address, addressQuery(), 6, false);
            break;
        }
        QCOMPARE(rig.view.lamp, Lamp::Red);
        QCOMPARE(rig.view.messageTexts(), message ? QStringList{msg::portClosed()} : QStringList{});
        if (message)
            QCOMPARE(rig.view.messages[0].title, msg::appTitle());
        // CommOK is withdrawn together with the message; after sendLast it is still true.
        QCOMPARE(rig.st.CommOK, !message);
        QCOMPARE(rig.view.texts[ctl::txtCommand], echo);
        QCOMPARE(int(rig.st.CmdKind), kind);
        QVERIFY(rig.far.silent(20));
    }
};

// The waits need an event loop but no window, as MapView takes the place of the form.
QTEST_GUILESS_MAIN(tst_cycle)
#include "tst_cycle.moc"
