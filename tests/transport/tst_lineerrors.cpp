// Line errors and modem line changes that the driver reports become the serial control's
// communication events, which the reply handler counts. A pseudo-terminal reports none, so
// the driver's counters are played by the test.

#include "operations/cycle.h"
#include "operations/mscomm.h"
#include "tests/support/mapview.h"
#include "tests/support/ptyline.h"

#include <QTest>

using phcom::MSComm;
using phcom::test::PtyLine;
using Counts = MSComm::LineCounts;

namespace {

// The control on COM1 of a pseudo-terminal, its driver's counters played by `driver`, with
// every event it raises recorded.
struct Line : PtyLine {
    Counts driver;
    MSComm com;
    QList<int> codes;

    Line() {
        driver.hasErrors = driver.hasModem = true;
        com.setLineCounters([this](int) { return driver; });
        QObject::connect(&com, &MSComm::OnComm, &com, [this] { codes << com.CommEvent(); });
    }
    bool open() { return PtyLine::open(com) && com.setRThreshold(1); }
};

using Bump = void (*)(Counts&);

} // namespace

Q_DECLARE_METATYPE(Bump)

class tst_lineerrors : public QObject {
    Q_OBJECT
  private slots:
    // Bytes arrive after the driver has counted errors: each kind that went up raises its
    // event once, before the receive event of those bytes.
    void errorsBeforeTheBytes_data() {
        QTest::addColumn<Bump>("bump");
        QTest::addColumn<QList<int>>("events");
        QTest::newRow("framing") << Bump([](Counts& c) { ++c.frame; })
                                 << QList<int>{MSComm::comEventFrame};
        QTest::newRow("parity") << Bump([](Counts& c) { ++c.parity; })
                                << QList<int>{MSComm::comEventRxParity};
        QTest::newRow("overrun") << Bump([](Counts& c) { ++c.overrun; })
                                 << QList<int>{MSComm::comEventOverrun};
        QTest::newRow("receive buffer overrun")
            << Bump([](Counts& c) { ++c.bufOverrun; }) << QList<int>{MSComm::comEventRxOver};
        QTest::newRow("break") << Bump([](Counts& c) { ++c.brk; })
                               << QList<int>{MSComm::comEventBreak};
        QTest::newRow("three framing errors: one event")
            << Bump([](Counts& c) { c.frame += 3; }) << QList<int>{MSComm::comEventFrame};
        QTest::newRow("framing and parity")
            << Bump([](Counts& c) { ++c.frame, ++c.parity; })
            << QList<int>{MSComm::comEventFrame, MSComm::comEventRxParity};
        QTest::newRow("a driver without error counters")
            << Bump([](Counts& c) { c.hasErrors = false, ++c.frame; }) << QList<int>{};
        QTest::newRow("nothing new") << Bump([](Counts&) {}) << QList<int>{};
    }
    void errorsBeforeTheBytes() {
        QFETCH(Bump, bump);
        QFETCH(QList<int>, events);
        Line line;
        line.driver.frame = 7; // counted before the port opened: not this port's errors
        QVERIFY(line.open());
        bump(line.driver);
        QVERIFY(line.send(QByteArray(1, '\0')));
        QTRY_VERIFY(line.codes.contains(MSComm::comEvReceive));
        QCOMPARE(line.codes, events << MSComm::comEvReceive);
    }

    // A modem line that changes raises its event; a carrier that comes or goes leaves the port
    // open (unlike a line that went away).
    void modemLines_data() {
        QTest::addColumn<Bump>("bump");
        QTest::addColumn<QList<int>>("events");
        QTest::newRow("CTS") << Bump([](Counts& c) { c.cts = !c.cts; })
                             << QList<int>{MSComm::comEvCTS};
        QTest::newRow("DSR") << Bump([](Counts& c) { c.dsr = !c.dsr; })
                             << QList<int>{MSComm::comEvDSR};
        QTest::newRow("CD") << Bump([](Counts& c) { c.cd = !c.cd; }) << QList<int>{MSComm::comEvCD};
        QTest::newRow("all three")
            << Bump([](Counts& c) { c.cts = c.dsr = c.cd = true; })
            << QList<int>{MSComm::comEvCTS, MSComm::comEvDSR, MSComm::comEvCD};
        QTest::newRow("a driver without modem lines")
            << Bump([](Counts& c) { c.hasModem = false, c.cd = true; }) << QList<int>{};
    }
    void modemLines() {
        QFETCH(Bump, bump);
        QFETCH(QList<int>, events);
        Line line;
        QVERIFY(line.open());
        bump(line.driver);
        QVERIFY(line.send(QByteArray(1, 'x')));
        QTRY_VERIFY(line.codes.contains(MSComm::comEvReceive));
        QCOMPARE(line.codes, events << MSComm::comEvReceive);
        QVERIFY(line.com.PortOpen());
    }

    // A write reads the counters too; its events come through the event loop, never from
    // inside Output().
    void afterAWrite() {
        Line line;
        QVERIFY(line.open());
        line.driver.cd = true;
        ++line.driver.brk;
        QVERIFY(line.com.Output(QByteArray::fromHex("010300000003 05CB")));
        QVERIFY(line.codes.isEmpty());
        QTRY_COMPARE(line.codes, (QList<int>{MSComm::comEventBreak, MSComm::comEvCD}));
        QVERIFY(line.com.PortOpen());
    }

    // The reply handler counts each of them in lblErrCounter and in the line errors of the
    // statistics; they neither dump nor decode nor change the lamp.
    void countedByTheReplyHandler() {
        Line line;
        phcom::FormState st;
        phcom::test::MapView view;
        phcom::session::Session session(line.com.link(), QStringLiteral("test"));
        phcom::Cycle cycle(st, view, line.com, session);
        QVERIFY(line.open());
        QVERIFY(line.com.setRThreshold(3));
        ++line.driver.frame;
        ++line.driver.parity;
        line.driver.cts = true;
        QVERIFY(line.send(QByteArray(1, 'x')));
        QTRY_COMPARE(view.texts.value(phcom::ctl::lblErrCounter), QStringLiteral("3"));
        QCOMPARE(st.RecCount, 3);
        QCOMPARE(cycle.stats().lineErrors, quint64(2));
        QCOMPARE(view.texts.value(phcom::ctl::txtState), QString());
        QVERIFY(view.lampHistory.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_lineerrors)
#include "tst_lineerrors.moc"
