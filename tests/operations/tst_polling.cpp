#include "operations/statustext.h"
#include "sensor/calibration.h"
#include "tests/support/logicrig.h"
#include "tests/support/sealed.h"
#include "tests/support/timedview.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>

using namespace phcom;
using phcom::test::LogicRig;

namespace {
// A rig on an open port with a sensor that answers every request, or a line that only
// listens.
struct Polled : LogicRig {
    explicit Polled(bool answering = true) {
        view.texts[ctl::txtStationID] = QStringLiteral("1");
        if (answering)
            far.serve();
        else
            far.listen();
        choosePort();
    }
    QString polls() { return view.texts[ctl::lblCounter]; }
    // The unanswered request has been judged (its timeout passed): the next tick polls.
    bool replyNoLongerDue() {
        QDeadlineTimer deadline(2000);
        while (logic.cycle().awaiting() && !deadline.hasExpired())
            QTest::qWait(5);
        return !logic.cycle().awaiting();
    }
    QString events() { return view.texts[ctl::lblErrCounter]; }
};

using Screen = test::TimedView;

// The logic on a Screen, on an open port whose sensor answers each read with a pH one
// hundredth higher than the last, noting every judgement.
struct PaintRig {
    test::SettingsDirGuard settings;
    FormState st;
    Screen screen;
    MSComm comm;
    test::FarEnd far;
    FormLogic logic{st, screen, comm};
    quint16 ph = 700;        // the last pH answered, in hundredths
    int valid = 0;           // valid replies judged
    qint64 lastValidAt = -1; // when the last of them was judged, ms on screen.clock
    quint16 lastValid = 0;   // its pH

    PaintRig() {
        far.link(1);
        screen.texts[ctl::txtStationID] = QStringLiteral("1");
        far.answer = [this](const QByteArray&) {
            ++ph;
            return test::sealed(QByteArray::fromHex("010306") + char(ph >> 8) + char(ph & 0xFF) +
                                QByteArray::fromHex("007B04D2"));
        };
        far.serve();
        screen.setListIndex(ctl::Combo1, 0);
        logic.ports().Combo1_Click();
        QObject::connect(&logic.cycle(), &Cycle::judged, &logic,
                         [this](const session::Event& event) {
                             const client::Result& e = event.result;
                             if (!e.judgement.ok())
                                 return;
                             ++valid;
                             lastValidAt = screen.clock.elapsed();
                             lastValid = e.view.values.at(0);
                         });
    }
};
} // namespace

class tst_polling : public QObject {
    Q_OBJECT
  private slots:
    void startTickReply() {
        Polled rig;
        rig.view.texts[ctl::txtTimerSet] = QStringLiteral("1000");
        rig.logic.polling().cmdOneM_Click();
        QCOMPARE(rig.polls(), QStringLiteral("1"));
        QCOMPARE(rig.events(), QStringLiteral("1"));
        QCOMPARE(rig.st.RecCount, 1);
        QVERIFY(rig.logic.polling().Timer2().isActive());
        QCOMPARE(rig.logic.polling().Timer2().interval(), 1000);
        QCOMPARE(rig.logic.polling().Timer2().timerType(), Qt::PreciseTimer);

        QSignalSpy replies(&rig.comm, &MSComm::OnComm);
        rig.logic.polling().Timer2_Timer(); // one tick, without waiting a second for it
        QCOMPARE(rig.polls(), QStringLiteral("2"));
        QVERIFY(replies.wait());
        QCOMPARE(rig.far.requests.size(), 1);
        QCOMPARE(rig.events(), QStringLiteral("2"));
        // Shown once the reply is judged, after the silence that ends it.
        QTRY_COMPARE(rig.view.texts[ctl::txtValue(0)], QStringLiteral("7.00"));
        rig.logic.polling().cmdStopOnce_Click();
    }

    // With a short interval the timer drives itself; every poll is answered.
    void pollsRunAndCountersAgree() {
        Polled rig;
        rig.view.texts[ctl::txtTimerSet] = QStringLiteral("50");
        rig.logic.polling().cmdOneM_Click();
        QTRY_VERIFY_WITH_TIMEOUT(rig.far.requests.size() >= 4, 5000);
        rig.logic.polling().cmdStopOnce_Click();
        QVERIFY(!rig.logic.polling().Timer2().isActive());
        QTRY_COMPARE(rig.events(), rig.polls());
        QCOMPARE(rig.polls().toInt(), int(rig.far.requests.size()) + 1);
    }

    void interval_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("interval"); // -1: refused
        const QString notNumber = msg::timerFormat();
        const QString range = msg::timerRange();
        QTest::newRow("abc") << "abc" << notNumber << -1;
        QTest::newRow("empty") << "" << notNumber << -1;
        QTest::newRow("49") << "49" << range << -1;
        QTest::newRow("49.9") << "49.9" << range << -1;
        QTest::newRow("60001") << "60001" << range << -1;
        QTest::newRow("-100") << "-100" << range << -1;
        QTest::newRow("1e308") << "1e308" << range << -1;
        QTest::newRow("50") << "50"
                            << "" << 50;
        QTest::newRow("50.5 ties to even") << "50.5"
                                           << "" << 50;
        QTest::newRow("60000") << "60000"
                               << "" << 60000;
        QTest::newRow("60000.7") << "60000.7"
                                 << "" << 60001;
        QTest::newRow("1e3") << "1e3"
                             << "" << 1000;
    }
    void interval() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(int, interval);
        Polled rig;
        // Running at 30 s; a refused interval must leave that running.
        rig.view.texts[ctl::txtTimerSet] = QStringLiteral("30000");
        rig.logic.polling().cmdOneM_Click();
        rig.view.texts[ctl::lblCounter] = QStringLiteral("17");
        rig.st.RecCount = 9;
        rig.view.texts[ctl::txtTimerSet] = text;
        rig.logic.polling().cmdOneM_Click();
        QCOMPARE(rig.polls(), QStringLiteral("1"));
        QCOMPARE(rig.events(), QStringLiteral("1"));
        QCOMPARE(rig.st.RecCount, 1);
        QVERIFY(rig.logic.polling().Timer2().isActive());
        QCOMPARE(rig.logic.polling().Timer2().interval(), interval < 0 ? 30000 : interval);
        QCOMPARE(rig.view.messageTexts(), message.isEmpty() ? QStringList{} : QStringList{message});
    }

    void refusedIntervalDoesNotStartIdleTimer() {
        Polled rig;
        rig.view.texts[ctl::txtTimerSet] = QStringLiteral("10");
        rig.logic.polling().cmdOneM_Click();
        QVERIFY(!rig.logic.polling().Timer2().isActive());
        QCOMPARE(rig.polls(), QStringLiteral("1"));
    }

    void counterWrap_data() {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("after");
        QTest::newRow("linked") << true << "1";
        QTest::newRow("unlinked") << false << "0";
    }
    void counterWrap() {
        QFETCH(bool, linked);
        QFETCH(QString, after);
        Polled rig(false);
        rig.st.CommOK = linked;
        rig.view.texts[ctl::lblCounter] = QStringLiteral("65536");
        rig.logic.polling().Timer2_Timer();
        QCOMPARE(rig.polls(), after);
        if (!linked)
            QVERIFY(rig.far.silent(20));
        else
            QTRY_COMPARE(rig.far.requests.size(), 1);
        // 65535 itself is not wrapped.
        QVERIFY(rig.replyNoLongerDue());
        rig.view.texts[ctl::lblCounter] = QStringLiteral("65535");
        rig.logic.polling().Timer2_Timer();
        QCOMPARE(rig.polls(), linked ? QStringLiteral("65536") : QStringLiteral("65535"));
    }

    // A poll that finds the port closed stops the polls; opening a port resumes them.
    void noPollsWhileUnlinkedThenResume() {
        Polled rig;
        rig.comm.setPortOpen(false);
        rig.view.texts[ctl::txtTimerSet] = QStringLiteral("50");
        rig.logic.polling().cmdOneM_Click();
        QSignalSpy ticks(&rig.logic.polling().Timer2(), &QTimer::timeout);
        QVERIFY(ticks.wait());
        // The tick's poll runs from the event queue, right after the timer's signal.
        QTRY_COMPARE(rig.view.messageTexts().size(), 1);
        QCOMPARE(rig.view.lamp, Lamp::Red);
        QVERIFY(!rig.st.CommOK);
        QCOMPARE(rig.polls(), QStringLiteral("2"));
        QTRY_VERIFY(ticks.size() >= 3);
        QCOMPARE(rig.polls(), QStringLiteral("2"));
        QCOMPARE(rig.view.messageTexts().size(), 1);
        QVERIFY(rig.far.requests.isEmpty());

        rig.choosePort();
        QVERIFY(rig.st.CommOK);
        QTRY_VERIFY(rig.far.requests.size() >= 2);
        QVERIFY(rig.polls().toInt() >= 3);
        rig.logic.polling().cmdStopOnce_Click();
    }

    void emptyDataLengthIsRepaired() {
        Polled rig(false);
        rig.view.texts[ctl::txtDataLength] = QString();
        rig.logic.polling().Timer2_Timer();
        QCOMPARE(rig.view.texts[ctl::txtDataLength], QStringLiteral("1"));
        QTRY_COMPARE(rig.far.requests.size(), 1);
        QCOMPARE(rig.far.requests[0], QByteArray::fromHex("010300000001840A"));
        QCOMPARE(rig.st.RecLen, qint16(7));
        // A numeric count above 7 is not repaired: the read refuses it at every tick.
        QVERIFY(rig.replyNoLongerDue());
        rig.view.texts[ctl::txtDataLength] = QStringLiteral("9");
        rig.logic.polling().Timer2_Timer();
        QCOMPARE(rig.view.texts[ctl::txtDataLength], QStringLiteral("9"));
        QCOMPARE(rig.view.messageTexts().size(), 1);
    }

    void stopKeepsCountersAndLateReplyIsShown() {
        Polled rig(false);
        rig.view.texts[ctl::txtTimerSet] = QStringLiteral("50");
        rig.logic.polling().cmdOneM_Click();
        QTRY_COMPARE(rig.far.requests.size(), 1);
        rig.logic.polling().cmdStopOnce_Click();
        const QString polls = rig.polls();
        QCOMPARE(polls, QStringLiteral("2"));
        QSignalSpy events(&rig.comm, &MSComm::OnComm);
        QVERIFY(rig.far.send(test::kReadReply));
        QVERIFY(events.wait());
        QCOMPARE(rig.polls(), polls);
        QCOMPARE(rig.events(), QStringLiteral("2"));
        QTRY_COMPARE(rig.view.texts[ctl::txtValue(1)], QStringLiteral("123"));
        QVERIFY(rig.far.silent(120)); // no further requests
    }

    // While a message box is open, the ticks that fall meanwhile are held back instead of
    // opening more boxes; polling goes on once it is closed.
    void ticksHeldWhileMessageBoxOpen() {
        Polled rig(false);
        rig.view.texts[ctl::txtTimerSet] = QStringLiteral("50");
        rig.logic.polling().cmdOneM_Click();
        rig.view.texts[ctl::txtStationID] = QStringLiteral("abc");
        int ticksDuringBox = 0;
        rig.view.onMessage = [&](const test::MapView::Message&) {
            rig.view.onMessage = nullptr; // only the first box stays open a while
            QSignalSpy ticks(&rig.logic.polling().Timer2(), &QTimer::timeout);
            QTRY_VERIFY(ticks.size() >= 3); // the timer keeps firing into the open box
            ticksDuringBox = int(ticks.size());
        };
        rig.logic.measurement().comDoOnce_Click(); // the operator's own read opens the box
        QVERIFY(ticksDuringBox >= 3);
        QCOMPARE(rig.view.messageTexts().size(), 1);
        QCOMPARE(rig.polls(), QStringLiteral("1"));
        QTRY_VERIFY(rig.view.messageTexts().size() >= 2);
        QVERIFY(rig.polls().toInt() >= 2);
        rig.logic.polling().cmdStopOnce_Click();
    }

    // Polling faster than the paint pace: every reply is taken, decoded, judged and counted,
    // but a value box is painted at most once a PacedView::kPaintMs, and the last reading
    // within kPaintMs of its reply. At the pace or slower every reading is painted.
    void readingsPaintedAtEyesPace_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("replies");
        QTest::newRow("50 ms") << 50 << 20;
        QTest::newRow("100 ms") << 100 << 8;
        QTest::newRow("200 ms") << 200 << 6;
    }
    void readingsPaintedAtEyesPace() {
        QFETCH(int, interval);
        QFETCH(int, replies);
        PaintRig rig;
        const QString box = ctl::txtValue(0);
        rig.screen.texts[ctl::txtTimerSet] = QString::number(interval);
        rig.logic.polling().cmdOneM_Click();
        const qint64 start = rig.screen.clock.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(rig.valid >= replies, 20 * replies * interval);
        // The sensor falls silent: the last reading answered must come to the screen.
        rig.far.answer = test::FarEnd::noReply;
        QTest::qWait(3 * PacedView::kPaintMs);
        const qint64 lastValidAt = rig.lastValidAt;
        const int valid = rig.valid;
        const qint64 polling = lastValidAt - start;
        rig.logic.polling().cmdStopOnce_Click();

        QCOMPARE(rig.screen.texts[box], fixedPoint(rig.lastValid, 2));
        const QList<qint64>& painted = rig.screen.textSetAt[box];
        QVERIFY2(painted.last() - lastValidAt <= PacedView::kPaintMs + 30,
                 qPrintable(QStringLiteral("%1 ms").arg(painted.last() - lastValidAt)));
        if (interval < PacedView::kPaintMs) {
            // Ten paints a second at most (about one for two replies here): never two within
            // kPaintMs of each other.
            QVERIFY2(painted.size() <= polling / PacedView::kPaintMs + 2,
                     qPrintable(QStringLiteral("%1 paints, %2 replies in %3 ms")
                                    .arg(painted.size())
                                    .arg(valid)
                                    .arg(polling)));
            for (qsizetype i = 1; i < painted.size(); ++i)
                QVERIFY2(painted[i] - painted[i - 1] >= PacedView::kPaintMs - 2,
                         qPrintable(QStringLiteral("%1 ms").arg(painted[i] - painted[i - 1])));
        } else {
            QCOMPARE(painted.size(), valid);
        }
        // Counted and judged, every one.
        QCOMPARE(rig.logic.cycle().stats().valid, quint64(valid));
        QCOMPARE(rig.screen.texts[ctl::lblErrCounter], QString::number(rig.st.RecCount));
        QCOMPARE(rig.screen.texts[ctl::lblCounter], rig.logic.view().text(ctl::lblCounter));
    }

    // The operator's own read while polling fast is painted at once: its values, dump, lamp
    // and verdict are on the screen when it is judged.
    void singleReadDuringFastPollingPaintedAtOnce() {
        PaintRig rig;
        rig.screen.texts[ctl::txtTimerSet] = QStringLiteral("50");
        rig.logic.polling().cmdOneM_Click();
        QTRY_VERIFY_WITH_TIMEOUT(rig.valid >= 4, 5000);
        int reads = 0;
        QObject::connect(
            &rig.logic.cycle(), &Cycle::judged, &rig.logic, [&](const session::Event& event) {
                const client::Result& e = event.result;
                // Not a poll, nor one that the read cut short (judged while the read awaits).
                if (e.poll || !e.judgement.ok() || rig.logic.cycle().awaiting())
                    return;
                ++reads;
                QCOMPARE(rig.screen.texts[ctl::txtValue(0)], fixedPoint(e.view.values.at(0), 2));
                QCOMPARE(rig.screen.texts[ctl::txtState], rig.logic.view().text(ctl::txtState));
                QCOMPARE(rig.screen.lamp, Lamp::Green);
                QVERIFY2(rig.screen.status.startsWith(statusText(e.judgement)),
                         qPrintable(rig.screen.status));
            });
        for (int tries = 0; reads < 3 && tries < 20; ++tries) {
            rig.logic.measurement().comDoOnce_Click();
            const int before = reads;
            QTRY_VERIFY_WITH_TIMEOUT(reads > before || !rig.logic.cycle().awaiting(), 2000);
            QTest::qWait(20);
        }
        QVERIFY(reads >= 3);
        rig.logic.polling().cmdStopOnce_Click();
    }

    // A poll tick between a parameter read and its reply is held: the reply is the
    // parameter's, not cut off and taken for a measurement.
    void pollBetweenParameterReadAndReplyIsHeld() {
        Polled rig(false);
        QSignalSpy events(&rig.comm, &MSComm::OnComm);
        rig.view.texts[ctl::txtsetValue(0)] = QStringLiteral("2.0000");
        rig.logic.parameters().cmdREAD_Click(0);
        QTRY_COMPARE(rig.far.requests.size(), 1);
        rig.st.CommOK = true;
        rig.logic.polling().Timer2_Timer();
        QVERIFY(rig.far.silent(20));
        QCOMPARE(rig.far.requests.size(), 1);
        QCOMPARE(rig.polls(), QStringLiteral("0")); // a held tick is not a poll
        QCOMPARE(rig.logic.cycle().stats().held, 1u);
        QVERIFY(rig.far.send(QByteArray::fromHex("0103022710A3B8")));
        QTRY_COMPARE(events.count(), 1);
        QCOMPARE(rig.view.texts[ctl::txtsetValue(0)], QStringLiteral("1.0000"));
        QCOMPARE(rig.view.texts[ctl::txtValue(0)], QStringLiteral("0"));
        QCOMPARE(rig.st.CmdKind, qint16(2));
    }
};

QTEST_GUILESS_MAIN(tst_polling)
#include "tst_polling.moc"
