#include "tests/support/logicrig.h"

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
        QCOMPARE(rig.view.texts[ctl::txtValue(0)], QStringLiteral("7.00"));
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
        QCOMPARE(rig.view.messageTexts().size(), 1);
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
        QCOMPARE(rig.view.texts[ctl::txtValue(1)], QStringLiteral("123"));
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
