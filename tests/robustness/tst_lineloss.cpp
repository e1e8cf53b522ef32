// The serial line going away under every operation (the sensor hanging up, the adapter
// pulled out) and coming back: nothing crashes, each operation reports the closed port the
// way it should, a closed port costs nothing while the poll timer runs, and polling picks
// up again by itself once a port is opened.

#include "commset.h"
#include "formlogic.h"
#include "frmmain.h"
#include "mapview.h"
#include "portsdir.h"
#include "pty.h"
#include "sealed.h"
#include "virtualsensor.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace phcom;

namespace {

const QString kPortClosed = QStringLiteral("打开串口出错，请确定串口是否已被占用");
const QString kSaved = QStringLiteral("串口设置保存成功");
const QByteArray kReply = QByteArray::fromHex("01030602BC007B04D283C8");

using test::sealed;

// The sensor's answers: registers 700, 123, 1234, 10000, ... for a read; the address for
// an address query or change; the request itself for a parameter write.
QByteArray sensorAnswer(const QByteArray& req) {
    const auto at = [&](int i) { return quint8(req[i]); };
    if (at(1) == 3) {
        static const quint16 regs[] = {700, 123, 1234, 10000, 0, 10000, 0, 0};
        QByteArray r;
        r += char(at(0));
        r += char(3);
        r += char(2 * at(5));
        for (int i = 0; i < at(5) && i < 8; ++i) {
            r += char(regs[i] >> 8);
            r += char(regs[i] & 0xFF);
        }
        return sealed(r);
    }
    if (at(1) == 0x25)
        return sealed(QByteArray::fromHex("01250101"));
    if (at(1) == 6 && at(2) == 0x0B) {
        const char n = char(at(5));
        return sealed(QByteArray() + n + char(6) + char(1) + n);
    }
    return req;
}

// The far side of a pseudo-terminal: every 8-byte request is collected and answered.
struct FarEnd {
    sim::Pty pty;
    QList<QByteArray> requests;
    std::function<QByteArray(const QByteArray&)> answer = sensorAnswer;

    FarEnd() {
        if (!pty.open())
            return;
        notifier_ = std::make_unique<QSocketNotifier>(pty.master, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char buf[256];
            const ssize_t n = ::read(pty.master, buf, sizeof buf);
            if (n <= 0) {
                notifier_->setEnabled(false);
                return;
            }
            pending_.append(buf, n);
            while (pending_.size() >= 8) {
                requests << pending_.left(8);
                pending_.remove(0, 8);
                if (answer)
                    send(answer(requests.last()));
            }
        });
    }
    QString path() const { return QString::fromStdString(pty.slavePath); }
    bool send(const QByteArray& bytes) {
        return ::write(pty.master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // The sensor's side goes away; the tool's side sees a hang-up.
    void hangUp() {
        notifier_.reset();
        pty.closeMaster();
    }

  private:
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray pending_;
};

// The window's logic over a MapView, its serial control on COM1 of a temporary port map.
struct Bench {
    QTemporaryDir settings;
    test::PortsDir ports;
    FormState st;
    test::MapView view;
    MSComm comm;
    FormLogic logic{st, view, comm};
    std::unique_ptr<FarEnd> far;

    Bench() {
        CommSet::setDirectoryOverride(settings.path());
        view.texts["txtStationID"] = QStringLiteral("1");
        plugIn();
        choosePort();
    }
    ~Bench() {
        comm.setPortOpen(false);
        CommSet::setDirectoryOverride(QString());
    }
    // A (new) sensor line as COM1.
    void plugIn() {
        far = std::make_unique<FarEnd>();
        ports.link(1, far->path());
    }
    void choosePort() {
        view.setListIndex(QStringLiteral("Combo1"), 0);
        logic.ports().Combo1_Click();
    }
    // The line goes away; with `removed` the device itself is gone too. Returns once the
    // tool has seen it.
    bool lose(bool removed) {
        QSignalSpy events(&comm, &MSComm::OnComm);
        if (removed)
            ports.unlink(1);
        far->hangUp();
        return events.wait() && events.size() == 1;
    }
    // One measurement read answered and shown.
    bool roundTrip() {
        view.texts["txtValue(0)"] = QString();
        QSignalSpy events(&comm, &MSComm::OnComm);
        logic.measurement().comDoOnce_Click();
        return events.wait() && view.texts["txtValue(0)"] == QLatin1String("7.00") &&
               view.lamp == Lamp::Green;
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
            const char* message;
            bool red;
            bool commOK;
            const char* echo;
            const char* frame;
        } ops[] = {
            {"read", "打开串口出错，请确定串口是否已被占用", true, false, "", "010300000003"},
            {"cyclic", "打开串口出错，请确定串口是否已被占用", true, false, "", "010300000003"},
            {"parameter read", "打开串口出错，请确定串口是否已被占用", true, false, "",
             "010300050001"},
            {"parameter write", "", true, true, "01 06 0A 05 00 00 9A 13 ", "01060A050000"},
            {"address read", "", true, true, "FA 25 02 00 00 01 99 FE ", "FA2502000001"},
            {"address change", "", true, true, "01 06 0B 00 00 02 0A 2F ", "01060B000002"},
            {"port list", "", false, true, "", ""},
            {"save", "串口设置保存成功", false, true, "", ""},
        };
        for (bool removed : {false, true}) {
            for (const auto& o : ops) {
                QTest::addRow("%s, %s", removed ? "device removed" : "sensor hung up", o.name)
                    << removed << QString::fromLatin1(o.name) << QString::fromUtf8(o.message)
                    << o.red << o.commOK << QString::fromLatin1(o.echo)
                    << QString::fromLatin1(o.frame);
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
            b.view.texts["txtTimerSet"] = QStringLiteral("60000"); // ticks are given by hand
            b.logic.polling().cmdOneM_Click();
            QVERIFY(b.logic.polling().Timer2().isActive());
        }
        b.view.texts["txtSetID(1)"] = QStringLiteral("2");
        const QString echoBefore = b.view.texts["txtCommand"];
        const QString dumpBefore = b.view.texts["txtState"];
        const qint32 eventsBefore = b.st.RecCount;

        // The loss itself is one communication event: counted, nothing else.
        QVERIFY(b.lose(removed));
        QVERIFY(!b.comm.PortOpen());
        QVERIFY(b.comm.CommEvent() != MSComm::comEvReceive);
        QCOMPARE(b.st.RecCount, eventsBefore + 1);
        QCOMPARE(b.view.texts["lblErrCounter"], QString::number(eventsBefore + 1));
        QCOMPARE(b.view.texts["txtState"], dumpBefore);
        QCOMPARE(b.view.lamp, Lamp::Green);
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
                b.view.setListIndex(QStringLiteral("Combo2"), 3);
                b.logic.ports().cmdCom_Click();
            }
        };
        runOp();
        QCOMPARE(b.view.messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(b.view.lamp, red ? Lamp::Red : Lamp::Green);
        QCOMPARE(b.st.CommOK, commOK);
        QCOMPARE(b.view.texts["txtCommand"], echo.isEmpty() ? echoBefore : echo);
        QVERIFY(!b.comm.PortOpen());
        if (op == QLatin1String("parameter read"))
            QCOMPARE(b.st.ParamIndex, qint16(1));
        if (message == kPortClosed)
            QCOMPARE(b.view.texts["txtState"], QString());
        if (op == QLatin1String("save")) {
            QFile set(QDir(b.settings.path()).filePath(QStringLiteral("comm.set")));
            QVERIFY(set.open(QIODevice::ReadOnly));
            QCOMPARE(set.readAll(), QByteArray("1,19200\r\n"));
        }
        if (cyclic) {
            QCOMPARE(b.view.texts["lblCounter"], QStringLiteral("2"));
            // From now on the ticks neither count nor poll nor report.
            b.logic.polling().Timer2_Timer();
            b.logic.polling().Timer2_Timer();
            QCOMPARE(b.view.texts["lblCounter"], QStringLiteral("2"));
            QCOMPARE(b.view.messages.size(), 1);
            QVERIFY(b.logic.polling().Timer2().isActive());
        }
        if (!red) {
            // The handlers that open the port go on silently; the next request reports.
            b.view.messages.clear();
            b.logic.measurement().comDoOnce_Click();
            QCOMPARE(b.view.messageTexts(), QStringList{kPortClosed});
            QCOMPARE(b.view.lamp, Lamp::Red);
            QVERIFY(!b.st.CommOK);
        }

        // The line comes back: a port is chosen again (or saved) and everything works,
        // cyclic reading included, without a new start.
        b.plugIn();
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
            QCOMPARE(b.far->requests.value(0).toHex(' '),
                     sealed(QByteArray::fromHex(frame.toLatin1())).toHex(' '));
            QCOMPARE(b.view.lamp, Lamp::Green);
        }
        if (cyclic)
            QCOMPARE(b.view.texts["lblCounter"], QStringLiteral("3"));
        QVERIFY(b.roundTrip());
        QCOMPARE(b.view.messageTexts(),
                 op == QLatin1String("save") ? QStringList{kSaved} : QStringList());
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
        b.far->answer = nullptr;
        for (const char* box : {"txtValue(0)", "txtsetValue(0)", "txtSetID(0)", "txtStationID"})
            b.view.texts[box] = QStringLiteral("7");
        const QMap<QString, QString> watched = {{"txtValue(0)", "7"},
                                                {"txtsetValue(0)", "7"},
                                                {"txtSetID(0)", "7"},
                                                {"txtStationID", "7"}};
        if (op == QLatin1String("read"))
            b.logic.measurement().comDoOnce_Click();
        else if (op == QLatin1String("parameter read"))
            b.logic.parameters().cmdREAD_Click(0);
        else
            b.logic.address().cmdReadAdd_Click();
        QTRY_COMPARE(b.far->requests.size(), 1);
        const Lamp waiting = b.view.lamp;
        const QByteArray reply = sensorAnswer(b.far->requests[0]);
        QVERIFY(b.far->send(reply.left(part)));
        QTRY_COMPARE(b.comm.InBufferCount(), part); // taken in by the tool, no event yet
        const qint32 eventsBefore = b.st.RecCount;

        QSignalSpy events(&b.comm, &MSComm::OnComm);
        b.far->hangUp();
        QVERIFY(events.wait());
        QCoreApplication::processEvents();
        QCOMPARE(events.size(), 1);
        QVERIFY(b.comm.CommEvent() != MSComm::comEvReceive);
        QVERIFY(!b.comm.PortOpen());
        QCOMPARE(b.st.RecCount, eventsBefore + 1);
        QCOMPARE(b.view.texts["txtState"], QString());
        QCOMPARE(b.view.lamp, waiting);
        for (auto it = watched.begin(); it != watched.end(); ++it)
            QCOMPARE(b.view.texts[it.key()], it.value());

        b.logic.measurement().comDoOnce_Click();
        QCOMPARE(b.view.messageTexts(), QStringList{kPortClosed});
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
        b.far->hangUp();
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
        QCOMPARE(b.view.messageTexts(), QStringList{kPortClosed});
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
        b.view.texts["txtTimerSet"] = QStringLiteral("50");
        b.logic.polling().cmdOneM_Click();
        QTRY_VERIFY(b.far->requests.size() >= 2 && b.view.texts["txtValue(0)"] == "7.00");
        QVERIFY(activity.count > 0); // the count sees the port while it is alive

        QVERIFY(b.lose(removed));
        QTRY_COMPARE(b.view.messageTexts(), QStringList{kPortClosed});
        QVERIFY(!b.st.CommOK);
        QCOMPARE(b.view.lamp, Lamp::Red);
        const QString polls = b.view.texts["lblCounter"];

        ticks.clear();
        events.clear();
        activity.count = 0;
        QTRY_VERIFY(ticks.size() >= 5);
        QCOMPARE(activity.count, 0);
        QCOMPARE(events.size(), 0);
        QCOMPARE(b.view.messages.size(), 1);
        QCOMPARE(b.view.texts["lblCounter"], polls);
        QVERIFY(b.logic.polling().Timer2().isActive());

        b.plugIn();
        b.choosePort();
        QTRY_VERIFY(b.far->requests.size() >= 2 && b.st.RecCount > 1);
        QVERIFY(b.view.texts["lblCounter"].toInt() > polls.toInt());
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
        QTemporaryDir settings;
        CommSet::setDirectoryOverride(settings.path());
        QFile set(QDir(settings.path()).filePath(QStringLiteral("comm.set")));
        QVERIFY(set.open(QIODevice::WriteOnly));
        set.write("1,19200\r\n");
        set.close();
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
            auto* interval = w.findChild<QLineEdit*>(QStringLiteral("txtTimerSet"));
            interval->selectAll();
            QTest::keyClicks(interval, QStringLiteral("50"));
            QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cmdOneM")), Qt::LeftButton);
            QTRY_VERIFY(sensor.counters().replies >= 2);
            QTRY_COMPARE(w.text(QStringLiteral("txtValue(0)")), QStringLiteral("7.00"));

            if (asFault)
                sensor.injectOnce(sim::Fault::HangUp);
            else
                sensor.hangUp();
            QTRY_COMPARE(messages, QStringList{kPortClosed});
            QCOMPARE(w.lamp(), Lamp::Red);
            QVERIFY(!w.state().CommOK);
            const auto requests = sensor.counters().requests;
            const QString polls = w.text(QStringLiteral("lblCounter"));
            QSignalSpy ticks(&w.logic().polling().Timer2(), &QTimer::timeout);
            QTRY_VERIFY(ticks.size() >= 3);
            QCOMPARE(messages.size(), 1);
            QCOMPARE(w.text(QStringLiteral("lblCounter")), polls);
            QCOMPARE(sensor.counters().requests, requests);

            QVERIFY(!sensor.reconnect().empty());
            auto* list = w.findChild<QComboBox*>(QStringLiteral("Combo1"));
            w.setListIndex(QStringLiteral("Combo1"), 1);
            QTest::keyClick(list, Qt::Key_Up); // the operator picks COM1 again
            QCOMPARE(list->currentIndex(), 0);
            QVERIFY(w.state().CommOK);
            QTRY_VERIFY(sensor.counters().requests >= requests + 2); // no new start needed
            QTRY_COMPARE(w.lamp(), Lamp::Green);
            QVERIFY(w.text(QStringLiteral("lblCounter")).toInt() > polls.toInt());
            QCOMPARE(messages.size(), 1);
        }
        sensor.stop();
        CommSet::setDirectoryOverride(QString());
    }
};

QTEST_MAIN(tst_lineloss)
#include "tst_lineloss.moc"
