// The serial line going away under every operation (the sensor hanging up, the adapter
// pulled out) and coming back: nothing crashes, each operation reports the closed port the
// way it should, a closed port costs nothing while the poll timer runs, and polling picks
// up again by itself once a port is opened.

#include "sim/virtualsensor.h"
#include "tests/support/logicrig.h"
#include "tests/support/sealed.h"
#include "ui/frmmain.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace phcom;

namespace {

using test::sealed;

constexpr quint32 kBlack = 0x000000;
constexpr quint32 kStale = 0x909090;

// The window's logic over a MapView, its serial control on COM1 of a far end that answers
// as the sensor, the port open.
struct Bench : test::LogicRig {
    Bench() {
        view.texts[ctl::txtStationID] = QStringLiteral("1");
        far.serve();
        choosePort();
    }
    ~Bench() { comm.setPortOpen(false); }
    // The line goes away; with `removed` the device itself is gone too. Returns once the
    // tool has seen it.
    bool lose(bool removed) {
        QSignalSpy events(&comm, &MSComm::OnComm);
        if (removed)
            far.ports().unlink(1);
        far.hangUp();
        return events.wait() && events.size() == 1;
    }
    // One measurement read answered and shown.
    bool roundTrip() {
        view.texts[ctl::txtValue(0)] = QString();
        QSignalSpy events(&comm, &MSComm::OnComm);
        logic.measurement().comDoOnce_Click();
        // The lamp turns green and the boxes show the reading once the reply is judged, after
        // the silence that ends it.
        return events.wait() &&
               QTest::qWaitFor([this] { return view.lamp == Lamp::Green; }, 1000) &&
               view.texts[ctl::txtValue(0)] == QLatin1String("7.00");
    }
};

// Socket notifier activations delivered to the serial control's own notifiers: a port that
// keeps polling a dead descriptor shows up here, whatever the speed of the machine.
class NotifierActivity : public QObject {
  public:
    explicit NotifierActivity(QObject* root) : root_(root) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~NotifierActivity() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::SockAct) {
            for (QObject* p = o; p; p = p->parent()) {
                if (p == root_) {
                    ++count;
                    break;
                }
            }
        }
        return false;
    }

  private:
    QObject* root_;
};

} // namespace

class tst_lineloss : public QObject {
    Q_OBJECT

  private slots:
    // Each operation on a line that has gone away, then the line coming back.
    void underEveryOperation_data() {
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("message"); // what the operation shows
        QTest::addColumn<bool>("red");        // the lamp turns red (else stays as it was)
        QTest::addColumn<bool>("commOK");     // CommOK afterwards
        QTest::addColumn<QString>("echo");    // txtCommand afterwards; empty: unchanged
        QTest::addColumn<QString>("frame");   // bytes 0-5 it sends once the line is back
        const struct {
            const char* name;
            QString message;
            bool red;
            bool commOK;
            const char* echo;
            const char* frame;
        } ops[] = {
            {"read", msg::portClosed(), true, false, "", "010300000003"},
            {"cyclic", msg::portClosed(), true, false, "", "010300000003"},
            {"parameter read", msg::portClosed(), true, false, "", "010300050001"},
            {"parameter write", "", true, true, "01 06 0A 05 00 00 9A 13 ", "01060A050000"},
            {"address read", "", true, true, "FA 25 02 00 00 01 99 FE ", "FA2502000001"},
            {"address change", "", true, true, "01 06 0B 00 00 02 0A 2F ", "01060B000002"},
            {"port list", "", false, true, "", ""},
            {"save", msg::settingsSavedPortNotOpen(1), true, false, "", ""},
        };
        for (bool removed : {false, true}) {
            for (const auto& o : ops) {
                QTest::addRow("%s, %s", removed ? "device removed" : "sensor hung up", o.name)
                    << removed << QString::fromLatin1(o.name) << o.message << o.red << o.commOK
                    << QString::fromLatin1(o.echo) << QString::fromLatin1(o.frame);
            }
        }
    }

    void underEveryOperation() {
        QFETCH(bool, removed);
        QFETCH(QString, op);
        QFETCH(QString, message);
        QFETCH(bool, red);
        QFETCH(bool, commOK);
        QFETCH(QString, echo);
        QFETCH(QString, frame);

        Bench b;
        QVERIFY(b.comm.PortOpen());
        QVERIFY(b.roundTrip());
        const bool cyclic = op == QLatin1String("cyclic");
        if (cyclic) {
            b.view.texts[ctl::txtTimerSet] = QStringLiteral("60000"); // ticks are given by hand
            b.logic.polling().cmdOneM_Click();
            QVERIFY(b.logic.polling().Timer2().isActive());
        }
        b.view.texts[ctl::txtSetID(1)] = QStringLiteral("2");
        const QString echoBefore = b.view.texts[ctl::txtCommand];
        const QString dumpBefore = b.view.texts[ctl::txtState];
        const qint32 eventsBefore = b.st.RecCount;

        // The loss itself is one communication event: counted, the dump left; the lamp turns
        // red and the status line says the device is gone.
        QVERIFY(b.lose(removed));
        QVERIFY(!b.comm.PortOpen());
        QVERIFY(b.comm.CommEvent() != MSComm::comEvReceive);
        QCOMPARE(b.st.RecCount, eventsBefore + 1);
        QCOMPARE(b.view.texts[ctl::lblErrCounter], QString::number(eventsBefore + 1));
        QCOMPARE(b.view.texts[ctl::txtState], dumpBefore);
        QCOMPARE(b.view.lamp, Lamp::Red);
        QVERIFY2(b.view.status.startsWith(QStringLiteral("串口设备已断开：")),
                 qPrintable(b.view.status));
        QVERIFY(b.st.CommOK);

        b.view.messages.clear();
        const auto runOp = [&] {
            if (op == QLatin1String("read"))
                b.logic.measurement().comDoOnce_Click();
            else if (cyclic)
                b.logic.polling().Timer2_Timer();
            else if (op == QLatin1String("parameter read"))
                b.logic.parameters().cmdREAD_Click(1);
            else if (op == QLatin1String("parameter write"))
                b.logic.parameters().cmdSet_Click(1);
            else if (op == QLatin1String("address read"))
                b.logic.address().cmdReadAdd_Click();
            else if (op == QLatin1String("address change"))
                b.logic.address().cmdChangeID_Click();
            else if (op == QLatin1String("port list"))
                b.choosePort();
            else if (op == QLatin1String("save")) {
                b.view.setListIndex(ctl::Combo2, 3);
                b.logic.ports().cmdCom_Click();
            }
        };
        const qsizetype lampsBefore = b.view.lampHistory.size();
        runOp();
        QCOMPARE(b.view.messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        // Red since the loss; the operations that find the port closed bring it to the front
        // again.
        QCOMPARE(b.view.lamp, Lamp::Red);
        QCOMPARE(b.view.lampHistory.size() > lampsBefore, red);
        QCOMPARE(b.st.CommOK, commOK);
        QCOMPARE(b.view.texts[ctl::txtCommand], echo.isEmpty() ? echoBefore : echo);
        QVERIFY(!b.comm.PortOpen());
        if (op == QLatin1String("parameter read"))
            QCOMPARE(b.st.ParamIndex, qint16(1));
        if (message == msg::portClosed())
            QCOMPARE(b.view.texts[ctl::txtState], QString());
        if (op == QLatin1String("save"))
            QCOMPARE(b.settings.commSet(), QByteArray("1,19200\r\n"));
        if (cyclic) {
            QCOMPARE(b.view.texts[ctl::lblCounter], QStringLiteral("2"));
            // From now on the ticks neither count nor poll nor report.
            b.logic.polling().Timer2_Timer();
            b.logic.polling().Timer2_Timer();
            QCOMPARE(b.view.texts[ctl::lblCounter], QStringLiteral("2"));
            QCOMPARE(b.view.messages.size(), 1);
            QVERIFY(b.logic.polling().Timer2().isActive());
        }
        if (!red) {
            // The handlers that open the port go on silently; the next request reports.
            b.view.messages.clear();
            b.logic.measurement().comDoOnce_Click();
            QCOMPARE(b.view.messageTexts(), QStringList{msg::portClosed()});
            QCOMPARE(b.view.lamp, Lamp::Red);
            QVERIFY(!b.st.CommOK);
        }

        // The line comes back: a port is chosen again (or saved) and everything works,
        // cyclic reading included, without a new start.
        QVERIFY(b.far.plugIn());
        b.view.messages.clear();
        if (op == QLatin1String("save"))
            runOp();
        else
            b.choosePort();
        QVERIFY(b.comm.PortOpen());
        QVERIFY(b.st.CommOK);
        if (!frame.isEmpty()) {
            QSignalSpy events(&b.comm, &MSComm::OnComm);
            runOp();
            QVERIFY(events.wait());
            QCOMPARE(b.far.requests.value(0).toHex(' '),
                     sealed(QByteArray::fromHex(frame.toLatin1())).toHex(' '));
            QTRY_COMPARE(b.view.lamp, Lamp::Green);
        }
        if (cyclic)
            QCOMPARE(b.view.texts[ctl::lblCounter], QStringLiteral("3"));
        QVERIFY(b.roundTrip());
        QCOMPARE(b.view.messageTexts(),
                 op == QLatin1String("save") ? QStringList{msg::settingsSaved()} : QStringList());
        b.logic.polling().cmdStopOnce_Click();
    }

    // The line goes away halfway through a reply: the half already taken in is neither
    // shown nor decoded, the loss is counted, and the next request reports the port.
    void hangUpWithinReply_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("part"); // reply bytes that arrive before the hang-up
        QTest::newRow("measurement, 5 of 11") << "read" << 5;
        QTest::newRow("measurement, 10 of 11") << "read" << 10;
        QTest::newRow("parameter read, 6 of 7") << "parameter read" << 6;
        QTest::newRow("address read, 3 of 6") << "address read" << 3;
    }
    void hangUpWithinReply() {
        QFETCH(QString, op);
        QFETCH(int, part);
        Bench b;
        b.far.listen();
        b.far.sensor.address = 7; // the address box below
        const QStringList watched = {ctl::txtValue(0), ctl::txtsetValue(0), ctl::txtSetID(0),
                                     ctl::txtStationID};
        for (const QString& box : watched)
            b.view.texts[box] = QStringLiteral("7");
        if (op == QLatin1String("read"))
            b.logic.measurement().comDoOnce_Click();
        else if (op == QLatin1String("parameter read"))
            b.logic.parameters().cmdREAD_Click(0);
        else
            b.logic.address().cmdReadAdd_Click();
        QTRY_COMPARE(b.far.requests.size(), 1);
        const Lamp waiting = b.view.lamp;
        const QByteArray reply = b.far.sensorAnswer(b.far.requests[0]);
        QVERIFY(b.far.send(reply.left(part)));
        QTRY_COMPARE(b.comm.InBufferCount(), part); // taken in by the tool, no event yet
        const qint32 eventsBefore = b.st.RecCount;

        QSignalSpy events(&b.comm, &MSComm::OnComm);
        b.far.hangUp();
        QVERIFY(events.wait());
        QCoreApplication::processEvents();
        QCOMPARE(events.size(), 1);
        QVERIFY(b.comm.CommEvent() != MSComm::comEvReceive);
        QVERIFY(!b.comm.PortOpen());
        QCOMPARE(b.st.RecCount, eventsBefore + 1);
        QCOMPARE(b.view.texts[ctl::txtState], QString());
        // The request that the loss cut short is judged at once: no whole reply, red lamp.
        QVERIFY(waiting != Lamp::Red);
        QCOMPARE(b.view.lamp, Lamp::Red);
        for (const QString& box : watched)
            QCOMPARE(b.view.texts[box], QStringLiteral("7"));

        b.logic.measurement().comDoOnce_Click();
        QCOMPARE(b.view.messageTexts(), QStringList{msg::portClosed()});
        QCOMPARE(b.view.lamp, Lamp::Red);
        QVERIFY(!b.st.CommOK);
    }

    // The line is already dead when an operation runs but the tool has not been told yet:
    // the write fails, the port closes and the loss is reported once; the next read says so.
    void lossNotSeenYet_data() {
        QTest::addColumn<QString>("op");
        QTest::newRow("read") << "read";
        QTest::newRow("parameter write") << "parameter write";
        QTest::newRow("address read") << "address read";
    }
    void lossNotSeenYet() {
        QFETCH(QString, op);
        Bench b;
        QSignalSpy events(&b.comm, &MSComm::OnComm);
        b.far.hangUp();
        if (op == QLatin1String("read"))
            b.logic.measurement().comDoOnce_Click();
        else if (op == QLatin1String("parameter write"))
            b.logic.parameters().cmdSet_Click(0);
        else
            b.logic.address().cmdReadAdd_Click();
        QVERIFY(b.view.messages.isEmpty());
        QVERIFY(events.wait());
        QCoreApplication::processEvents();
        QCOMPARE(events.size(), 1);
        QVERIFY(!b.comm.PortOpen());
        b.logic.measurement().comDoOnce_Click();
        QCOMPARE(b.view.messageTexts(), QStringList{msg::portClosed()});
        QVERIFY(!b.st.CommOK);
    }

    // Cyclic reading at 50 ms when the line goes away: one poll reports the closed port,
    // and from then on the ticks go by without a request, an event, a message or any
    // activity on the serial control's descriptors. A port chosen again resumes polling.
    void closedPortUnderRunningTimer_data() {
        QTest::addColumn<bool>("removed");
        QTest::newRow("sensor hung up") << false;
        QTest::newRow("device removed") << true;
    }
    void closedPortUnderRunningTimer() {
        QFETCH(bool, removed);
        Bench b;
        NotifierActivity activity(&b.comm);
        QSignalSpy ticks(&b.logic.polling().Timer2(), &QTimer::timeout);
        QSignalSpy events(&b.comm, &MSComm::OnComm);
        b.view.texts[ctl::txtTimerSet] = QStringLiteral("50");
        b.logic.polling().cmdOneM_Click();
        QTRY_VERIFY(b.far.requests.size() >= 2 && b.view.texts[ctl::txtValue(0)] == "7.00");
        QVERIFY(activity.count > 0); // the count sees the port while it is alive

        QVERIFY(b.lose(removed));
        QTRY_COMPARE(b.view.messageTexts(), QStringList{msg::portClosed()});
        QVERIFY(!b.st.CommOK);
        QCOMPARE(b.view.lamp, Lamp::Red);
        const QString polls = b.view.texts[ctl::lblCounter];

        ticks.clear();
        events.clear();
        activity.count = 0;
        QTRY_VERIFY(ticks.size() >= 5);
        QCOMPARE(activity.count, 0);
        QCOMPARE(events.size(), 0);
        QCOMPARE(b.view.messages.size(), 1);
        QCOMPARE(b.view.texts[ctl::lblCounter], polls);
        QVERIFY(b.logic.polling().Timer2().isActive());

        QVERIFY(b.far.plugIn());
        b.choosePort();
        QTRY_VERIFY(b.far.requests.size() >= 2 && b.st.RecCount > 1);
        QVERIFY(b.view.texts[ctl::lblCounter].toInt() > polls.toInt());
        QCOMPARE(b.view.messages.size(), 1);
        b.logic.polling().cmdStopOnce_Click();
    }

    // The whole window against the virtual sensor: polling through a hang-up (asked for,
    // or as the sensor's fault after a request), the red lamp, and polling again after the
    // sensor's line comes back and the operator picks COM1 in the port list.
    void windowPollsThroughHangUp_data() {
        QTest::addColumn<bool>("asFault");
        QTest::newRow("hangUp()") << false;
        QTest::newRow("hang-up fault") << true;
    }
    void windowPollsThroughHangUp() {
        QFETCH(bool, asFault);
        test::SettingsDirGuard settings;
        QVERIFY(settings.writeCommSet("1,19200\r\n"));
        test::PortsDir ports;
        sim::SensorOptions options;
        options.linkPath = ports.entry(1).toStdString();
        options.pacing = false;
        options.frozen = true;
        sim::VirtualSensor sensor(options);
        QVERIFY(sensor.start());

        QStringList messages;
        {
            frmMain w;
            w.setMessageSink([&](const QString& t, const QString&, MsgIcon) { messages << t; });
            w.load();
            w.show();
            QVERIFY(w.comm().PortOpen());
            auto* interval = w.findChild<QLineEdit*>(ctl::txtTimerSet);
            interval->selectAll();
            QTest::keyClicks(interval, QStringLiteral("50"));
            QTest::mouseClick(w.findChild<QPushButton*>(ctl::cmdOneM), Qt::LeftButton);
            QTRY_VERIFY(sensor.counters().replies >= 2);
            QTRY_COMPARE(w.text(ctl::txtValue(0)), QStringLiteral("7.00"));

            if (asFault)
                sensor.injectOnce(sim::Fault::HangUp);
            else
                sensor.hangUp();
            QTRY_COMPARE(messages, QStringList{msg::portClosed()});
            QCOMPARE(w.lamp(), Lamp::Red);
            QVERIFY(!w.state().CommOK);
            const auto requests = sensor.counters().requests;
            const QString polls = w.text(ctl::lblCounter);
            QSignalSpy ticks(&w.logic().polling().Timer2(), &QTimer::timeout);
            QTRY_VERIFY(ticks.size() >= 3);
            QCOMPARE(messages.size(), 1);
            QCOMPARE(w.text(ctl::lblCounter), polls);
            QCOMPARE(sensor.counters().requests, requests);

            QVERIFY(!sensor.reconnect().empty());
            auto* list = w.findChild<QComboBox*>(ctl::Combo1);
            w.setListIndex(ctl::Combo1, 1);
            QTest::keyClick(list, Qt::Key_Up); // the operator picks COM1 again
            QCOMPARE(list->currentIndex(), 0);
            QVERIFY(w.state().CommOK);
            QTRY_VERIFY(sensor.counters().requests >= requests + 2); // no new start needed
            QTRY_COMPARE(w.lamp(), Lamp::Green);
            QVERIFY(w.text(ctl::lblCounter).toInt() > polls.toInt());
            QCOMPARE(messages.size(), 1);
        }
        sensor.stop();
    }

    // Polling when the line goes away and a new one comes on the same COM port: the loss in
    // words, the boxes greyed, one message box for the loss, lines in the traffic view, and
    // polls again by themselves once the device is back.
    void lostAndBackWhilePolling() {
        Bench b;
        b.view.texts[ctl::txtTimerSet] = QStringLiteral("50");
        b.logic.polling().cmdOneM_Click();
        QTRY_VERIFY(b.far.requests.size() >= 2 && b.view.texts[ctl::txtValue(0)] == "7.00");
        QCOMPARE(b.view.colors.value(ctl::txtValue(0)), kBlack);

        b.far.hangUp();
        QTRY_VERIFY2(b.view.status.startsWith(QStringLiteral("串口设备已断开：")),
                     qPrintable(b.view.status));
        QCOMPARE(b.view.lamp, Lamp::Red);
        for (int slot = 0; slot < 4; ++slot)
            QCOMPARE(b.view.colors.value(ctl::txtValue(slot)), kStale);
        QTRY_COMPARE(b.view.messageTexts(), QStringList{msg::portClosed()});

        QVERIFY(b.far.plugIn());
        QTRY_VERIFY2(b.view.status.startsWith(QStringLiteral("串口设备已恢复，已重新打开：")) ||
                         b.far.requests.size() >= 2,
                     qPrintable(b.view.status));
        QTRY_VERIFY(b.far.requests.size() >= 2); // polls again, nobody clicked
        QTRY_COMPARE(b.view.colors.value(ctl::txtValue(0)), kBlack);
        QCOMPARE(b.view.messageTexts(), QStringList{msg::portClosed()}); // once per loss
        QVERIFY(b.comm.PortOpen());

        QStringList events;
        for (const TrafficEntry& e : b.logic.cycle().traffic().entries())
            if (e.kind == TrafficEntry::Kind::Event)
                events << e.verdict.section(QStringLiteral("："), 0, 0);
        QCOMPARE(events,
                 (QStringList{QStringLiteral("串口已打开"), QStringLiteral("串口设备已断开"),
                              QStringLiteral("串口设备已恢复，已重新打开")}));
        b.logic.polling().cmdStopOnce_Click();
    }

    // The line goes while polling and the box that says so stays on screen: once the device is
    // back the polls resume under the box, the counters move, the boxes and the lamp say the
    // readings are live again.
    void recoversUnderTheLossBox() {
        Bench b;
        b.view.texts[ctl::txtTimerSet] = QStringLiteral("50");
        b.logic.polling().cmdOneM_Click();
        QTRY_VERIFY(b.far.requests.size() >= 2 && b.view.texts[ctl::txtValue(0)] == "7.00");
        bool resumed = false;
        QString countBefore, countAfter;
        Lamp lamp = Lamp::Red;
        quint32 colour = kStale;
        bool shown = false;
        b.view.onMessage = [&](const test::MapView::Message& m) {
            if (m.text != msg::portClosed() || std::exchange(shown, true))
                return;
            if (!b.far.plugIn())
                return;
            countBefore = b.view.texts[ctl::lblCounter];
            const qsizetype at = b.far.requests.size();
            resumed = QTest::qWaitFor(
                [&] {
                    return b.far.requests.size() >= at + 3 && b.view.lamp == Lamp::Green &&
                           b.view.colors.value(ctl::txtValue(0)) == kBlack;
                },
                10000);
            countAfter = b.view.texts[ctl::lblCounter];
            lamp = b.view.lamp;
            colour = b.view.colors.value(ctl::txtValue(0));
        };
        b.far.hangUp();
        QTRY_COMPARE(b.view.messageTexts(), QStringList{msg::portClosed()});
        b.view.onMessage = nullptr;
        QVERIFY2(resumed, qPrintable(b.view.status));
        QVERIFY2(countAfter.toInt() > countBefore.toInt(),
                 qPrintable(countBefore + QLatin1String(" -> ") + countAfter));
        QCOMPARE(lamp, Lamp::Green);
        QCOMPARE(colour, kBlack);
        b.logic.polling().cmdStopOnce_Click();
    }

    // A sensor that stops answering: after three requests in a row without an answer the
    // status line says so, with the count, and the boxes are greyed.
    void notAnswering() {
        Bench b;
        QVERIFY(b.roundTrip());
        for (int k = 0; k < 6; ++k)
            b.far.reply(QByteArray()); // six requests get nothing
        QSignalSpy states(&b.comm.link(), &client::SensorClient::linkChanged);
        b.view.texts[ctl::txtTimerSet] = QStringLiteral("50");
        b.logic.polling().cmdOneM_Click();
        QTRY_VERIFY2(b.view.status.startsWith(QStringLiteral("传感器无应答（连续 ")),
                     qPrintable(b.view.status));
        const auto first = states.first().first().value<client::LinkStatus>();
        QCOMPARE(first.state, client::LinkState::NotAnswering);
        QCOMPARE(first.missedInRow, 3);
        QCOMPARE(b.view.colors.value(ctl::txtValue(0)), kStale);
        // Red for each request left unanswered (yellow again while the next one waits).
        QVERIFY(b.view.lampHistory.contains(Lamp::Red));
        // The seventh request is answered: the sensor is back, the traffic view says so.
        QTRY_COMPARE(b.view.colors.value(ctl::txtValue(0)), kBlack);
        // (Said once the reply is judged, after the silence that ends it.)
        QVERIFY(QTest::qWaitFor([&b] {
            const auto& entries = b.logic.cycle().traffic().entries();
            return std::any_of(entries.begin(), entries.end(), [](const TrafficEntry& e) {
                return e.verdict == QStringLiteral("传感器恢复应答");
            });
        }));
        b.logic.polling().cmdStopOnce_Click();
    }

    // A message box on screen holds nothing up: the polls go on reaching the sensor while the
    // operator reads it, and a poll puts no second box over it.
    void pollingGoesOnUnderAMessageBox() {
        Bench b;
        b.view.texts[ctl::txtTimerSet] = QStringLiteral("50");
        b.logic.polling().cmdOneM_Click();
        QTRY_VERIFY(b.far.requests.size() >= 1);
        qsizetype during = 0;
        b.view.onMessage = [&](const test::MapView::Message&) {
            b.view.onMessage = nullptr;
            const qsizetype at = b.far.requests.size();
            QTRY_VERIFY(b.far.requests.size() >= at + 3);
            during = b.far.requests.size() - at;
        };
        b.view.texts[ctl::txtSetID(1)] = QStringLiteral("x"); // the operator's own mistake
        b.logic.address().cmdChangeID_Click();
        QVERIFY(during >= 3);
        QCOMPARE(b.view.messageTexts(), QStringList{msg::targetAddressFormat()});
        b.logic.polling().cmdStopOnce_Click();
    }

    // The result of the operator's read stays in the status line while polling goes on, and
    // the polling state comes back once it has been in sight long enough.
    void operatorResultStaysInSight() {
        Bench b;
        b.view.texts[ctl::txtTimerSet] = QStringLiteral("50");
        b.logic.polling().cmdOneM_Click();
        QTRY_VERIFY(b.far.requests.size() >= 2);
        b.logic.parameters().cmdREAD_Click(0);
        QTRY_VERIFY2(b.view.status.startsWith(QStringLiteral("读出 ")), qPrintable(b.view.status));
        QVERIFY2(b.view.status.endsWith(QStringLiteral(" = 1.0000")), qPrintable(b.view.status));
        const QString result = b.view.status;
        const qsizetype polls = b.far.requests.size();
        QElapsedTimer shown;
        shown.start();
        QTRY_VERIFY(shown.elapsed() >= 2000);
        QVERIFY(b.far.requests.size() >= polls + 10); // polling went on meanwhile
        QCOMPARE(b.view.status, result);
        QTRY_VERIFY_WITH_TIMEOUT(b.view.status.startsWith(QStringLiteral("应答正确")),
                                 Cycle::kResultHoldMs);
        bool logged = false;
        for (const TrafficEntry& e : b.logic.cycle().traffic().entries())
            logged = logged || (e.kind == TrafficEntry::Kind::Event && e.verdict == result);
        QVERIFY(logged);
        b.logic.polling().cmdStopOnce_Click();
    }
};

QTEST_MAIN(tst_lineloss)
#include "tst_lineloss.moc"
