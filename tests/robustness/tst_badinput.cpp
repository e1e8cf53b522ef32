// Hostile text in every box the operator can type into: each operation that reads the box
// either refuses it with its own message or passes over the value that does not fit, and
// nothing ever reaches the line that is not a sound 8-byte frame carrying bytes the boxes
// really hold.

#include "tests/support/logicrig.h"
#include "tests/support/sealed.h"
#include "ui/frmmain.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <memory>

using namespace phcom;
using phcom::test::LogicRig;

namespace {

// The address query: sent after every operation as a marker, so that "nothing was sent"
// is seen as "the marker came next" rather than as a silence of some length.
const QByteArray kMarker = QByteArray::fromHex("FA2502000001"
                                               "99FE");

using test::sealed;
bool soundFrame(const QByteArray& f) {
    return f.size() == 8 && sealed(f.left(6)) == f;
}
QString echoOf(const QByteArray& frame) {
    QString out;
    for (char ch : frame)
        out += QStringLiteral("%1 ").arg(quint8(ch), 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

// What an operation is expected to do with the box's text:
//   "msg:TEXT"     its message box, and nothing sent or changed;
//   "frame:HEX"    the frame with these bytes 0 to 5 sent (CRC added here);
//   "interval:N"   cyclic reading started at N ms;
//   "shown"/"kept" the measurement decoder did or did not fill the value boxes.
enum Kind { NotNumeric, Huge, NegHuge, Sixty };

struct Input {
    const char* name;
    QString text;
    Kind kind;
};

QList<Input> inputs() {
    return {
        {"empty", QString(), NotNumeric},
        {"blanks", QStringLiteral("   "), NotNumeric},
        {"letters", QStringLiteral("abc"), NotNumeric},
        {"digits then letters", QStringLiteral("12abc"), NotNumeric},
        {"1e308", QStringLiteral("1e308"), Huge},
        {"-1e308", QStringLiteral("-1e308"), NegHuge},
        {"nan", QStringLiteral("nan"), NotNumeric},
        {"inf", QStringLiteral("inf"), NotNumeric},
        {"500 digits", QString(500, QLatin1Char('9')), NotNumeric},
        {"NUL after digit", QStringLiteral("1") + QChar(0), NotNumeric},
        {"control characters",
         QStringLiteral("\x01"
                        "5\x1b"),
         NotNumeric},
        {"CR LF after digit", QStringLiteral("5\r\n"), NotNumeric},
        {"right-to-left mark", QStringLiteral("\u200F12"), NotNumeric},
        {"right-to-left override", QStringLiteral("\u202E12\u202C"), NotNumeric},
        {"full-width digits", QStringLiteral("１２"), NotNumeric},
        {"tabs around 60", QStringLiteral("\t60\t"), Sixty}, // blanks around a number
    };
}

struct BoxCase {
    QString box;
    QStringList ops;
    // Outcomes by Kind, one per operation.
    std::array<QStringList, 4> outcomes;
};

QString boxed(const QString& text) {
    return QStringLiteral("msg:") + text;
}

QList<BoxCase> boxCases() {
    // Defaults after start-up: address 1, function 3, start 0, count 3, row 0 "1.0000",
    // row 1 "0.00", row 2 "1", current and new address 1.
    return {
        {ctl::txtStationID,
         {"read", "pread0", "pwrite0", "addressRead"},
         {{
             {boxed(msg::stationIdFormat()), "frame:000300040001", boxed(msg::stationIdFormat()),
              "frame:FA2502000001"},
             {"frame:000300000003", "frame:000300040001", boxed(msg::stationIdFormat()),
              "frame:FA2502000001"},
             {"frame:000300000003", "frame:000300040001", boxed(msg::stationIdFormat()),
              "frame:FA2502000001"},
             {"frame:3C0300000003", "frame:3C0300040001", "frame:3C060A042710",
              "frame:FA2502000001"},
         }}},
        {ctl::txtFunID,
         {"read", "pread1"},
         {{
             {boxed(msg::functionFormat()), "frame:010000050001"},
             {"frame:010000000003", "frame:010000050001"},
             {"frame:010000000003", "frame:010000050001"},
             {"frame:013C00000003", "frame:013C00050001"},
         }}},
        {ctl::txtStartID,
         {"read", "pread2", "decode"},
         {{
             {boxed(msg::startAddressFormat()), "frame:010300000001", "shown"},
             {"frame:010300000003", "frame:010300000001", "kept"},
             {"frame:010300000003", "frame:010300000001", "kept"},
             {"frame:0103003C0003", "frame:010300420001", "kept"},
         }}},
        {ctl::txtDataLength,
         {"read", "tick"},
         {{
             {boxed(msg::dataLengthFormat()),
              "frame:010300000001"}, // the tick repairs the box to "1"
             {boxed(msg::dataLengthRange()), boxed(msg::dataLengthRange())},
             {"frame:010300000000", "frame:010300000000"}, // passes "> 7", byte 5 left 0
             {boxed(msg::dataLengthRange()), boxed(msg::dataLengthRange())},
         }}},
        {ctl::txtTimerSet,
         {"start"},
         {{
             {boxed(msg::timerFormat())},
             {boxed(msg::timerRange())},
             {boxed(msg::timerRange())},
             {"interval:60"},
         }}},
        {ctl::txtsetValue(0),
         {"pwrite0"},
         {{
             {boxed(msg::valueWrong())},
             {boxed(msg::valueWrong())},
             {boxed(msg::valueWrong())},
             {boxed(msg::valueWrong())}, // 600000 does not fit the register: refused, never wrapped
         }}},
        {ctl::txtsetValue(1),
         {"pwrite1"},
         {{
             {boxed(msg::valueWrong())},
             {boxed(msg::valueWrong())},
             {boxed(msg::valueWrong())},
             {"frame:01060A05003C"},
         }}},
        {ctl::txtsetValue(2),
         {"pwrite2"},
         {{
             {boxed(msg::valueWrong())},
             {boxed(msg::valueWrong())},
             {boxed(msg::valueWrong())},
             {boxed(msg::valueWrong())},
         }}},
        // A current address that does not fit a byte, and a negative new one, are refused
        // with a range message (this tool's choice of the two).
        {ctl::txtSetID(0),
         {"change"},
         {{
             {boxed(msg::currentAddressFormat())},
             {boxed(msg::currentAddressRange())},
             {boxed(msg::currentAddressRange())},
             {"frame:3C060B000001"},
         }}},
        {ctl::txtSetID(1),
         {"change"},
         {{
             {boxed(msg::targetAddressFormat())},
             {boxed(msg::targetAddressRange())},
             {boxed(msg::targetAddressRange())},
             {boxed(msg::targetAddressRange())},
         }}},
    };
}

// The operator's side of the rig: one operation by name.
void run(LogicRig& rig, const QString& op) {
    const int row = op.right(1).toInt();
    if (op == QLatin1String("read"))
        rig.logic.measurement().comDoOnce_Click();
    else if (op.startsWith(QLatin1String("pread")))
        rig.logic.parameters().cmdREAD_Click(row);
    else if (op.startsWith(QLatin1String("pwrite")))
        rig.logic.parameters().cmdSet_Click(row);
    else if (op == QLatin1String("addressRead"))
        rig.logic.address().cmdReadAdd_Click();
    else if (op == QLatin1String("change"))
        rig.logic.address().cmdChangeID_Click();
    else if (op == QLatin1String("tick"))
        rig.logic.polling().Timer2_Timer();
    else if (op == QLatin1String("start"))
        rig.logic.polling().cmdOneM_Click();
}

// Kind and reply threshold a sent frame must leave behind.
struct Armed {
    qint16 kind;
    int threshold;
    Lamp lamp;
};
Armed armedBy(const QString& op, const QByteArray& frame) {
    if (op == QLatin1String("read") || op == QLatin1String("tick"))
        return {1, 2 * quint8(frame[5]) + 5, Lamp::Yellow};
    if (op.startsWith(QLatin1String("pread")))
        return {2, 7, Lamp::Yellow};
    if (op.startsWith(QLatin1String("pwrite")))
        return {3, 6, Lamp::Yellow};
    return {5, 6, Lamp::Yellow};
}

// The real window on COM1, a far end that collects what is written and never answers.
struct Window {
    test::SettingsDirGuard settings;
    test::FarEnd far;
    QStringList messages;
    std::unique_ptr<frmMain> w; // closes its port before the line goes away

    Window() {
        settings.writeCommSet("1,19200\r\n");
        far.link(1);
        far.listen();
        w = std::make_unique<frmMain>();
        w->setMessageSink(
            [this](const QString& text, const QString&, MsgIcon) { messages << text; });
        w->load();
        w->show();
    }
    QByteArray wire() const { return far.requests.join(); }
    template <class T = QWidget> T* widget(const QString& name) { return w->findChild<T*>(name); }
};

} // namespace

class tst_badinput : public QObject {
    Q_OBJECT

  private slots:
    void everyBox_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<QStringList>("outcomes");
        for (const BoxCase& c : boxCases()) {
            for (const Input& in : inputs()) {
                QTest::addRow("%s %s", qPrintable(c.box), in.name)
                    << c.box << in.text << (in.kind != NotNumeric) << c.ops << c.outcomes[in.kind];
            }
        }
    }

    void everyBox() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QFETCH(QStringList, ops);
        QFETCH(QStringList, outcomes);
        QCOMPARE(ops.size(), outcomes.size());

        LogicRig rig;
        rig.view.texts[ctl::txtStationID] = QStringLiteral("1"); // as start-up leaves it
        rig.far.listen();
        rig.choosePort();
        QVERIFY(rig.comm.PortOpen());

        for (int i = 0; i < ops.size(); ++i) {
            const QString& op = ops[i];
            const QString& outcome = outcomes[i];
            const QString where = op + QLatin1String(": ") + outcome;
            if (op == QLatin1String("tick")) {
                // A tick is held while the last request's reply is still due: nothing
                // answers on this line, so let that request's timeout pass first.
                QDeadlineTimer deadline(2000);
                while (rig.logic.cycle().awaiting() && !deadline.hasExpired())
                    QTest::qWait(5);
            }
            rig.view.messages.clear();
            rig.view.texts[ctl::txtCommand] = QStringLiteral("previous echo");
            const qsizetype sentBefore = rig.far.requests.size();
            const qsizetype lampsBefore = rig.view.lampHistory.size();
            const qint16 kindBefore = rig.st.CmdKind;
            const int thresholdBefore = rig.comm.RThreshold();

            if (op == QLatin1String("decode")) {
                // The decoder reads the start box again when the reply comes.
                rig.view.texts[box] = QStringLiteral("0");
                rig.logic.measurement().comDoOnce_Click();
                for (int slot = 0; slot < 3; ++slot)
                    rig.view.texts[ctl::txtValue(slot)] = QStringLiteral("-");
                rig.view.texts[box] = text;
                QSignalSpy events(&rig.comm, &MSComm::OnComm);
                QVERIFY(rig.far.send(test::kReadReply));
                QVERIFY2(events.wait(), qPrintable(where));
                // Painted once the reply is judged, after the silence that ends it.
                QTRY_COMPARE(rig.view.lamp, Lamp::Green);
                const QStringList shown = {rig.view.texts[ctl::txtValue(0)],
                                           rig.view.texts[ctl::txtValue(1)],
                                           rig.view.texts[ctl::txtValue(2)]};
                const QStringList expected = outcome == QLatin1String("shown")
                                                 ? QStringList{"7.00", "123", "1234"}
                                                 : QStringList{"-", "-", "-"};
                QCOMPARE(shown, expected);
            } else {
                rig.view.texts[box] = text;
                run(rig, op);
            }

            // What the operation left behind, before the marker moves the state on.
            if (outcome.startsWith(QLatin1String("msg:"))) {
                QCOMPARE(rig.st.CmdKind, kindBefore);
                QCOMPARE(rig.comm.RThreshold(), thresholdBefore);
                QCOMPARE(rig.view.texts[ctl::txtCommand], QStringLiteral("previous echo"));
                QCOMPARE(rig.view.lampHistory.size(), lampsBefore);
                QVERIFY(!rig.logic.polling().Timer2().isActive());
            } else if (outcome.startsWith(QLatin1String("frame:"))) {
                const QByteArray frame = sealed(QByteArray::fromHex(outcome.mid(6).toLatin1()));
                const Armed armed = armedBy(op, frame);
                QCOMPARE(rig.st.CmdKind, armed.kind);
                QCOMPARE(rig.comm.RThreshold(), armed.threshold);
                QCOMPARE(rig.view.lamp, armed.lamp);
                QCOMPARE(rig.view.texts[ctl::txtCommand], echoOf(frame));
            } else if (outcome.startsWith(QLatin1String("interval:"))) {
                QVERIFY(rig.logic.polling().Timer2().isActive());
                QCOMPARE(rig.logic.polling().Timer2().interval(), outcome.mid(9).toInt());
                QCOMPARE(rig.view.texts[ctl::lblCounter], QStringLiteral("1"));
            }

            // The marker shows where this operation's output ends.
            const qsizetype markers = rig.far.requests.count(kMarker) + 1 +
                                      (outcome == QLatin1String("frame:FA2502000001"));
            rig.logic.address().cmdReadAdd_Click();
            QTRY_VERIFY2(rig.far.requests.count(kMarker) == markers &&
                             rig.far.requests.last() == kMarker,
                         qPrintable(where));
            QList<QByteArray> sent = rig.far.requests.mid(sentBefore);
            sent.removeLast();

            if (outcome.startsWith(QLatin1String("msg:"))) {
                QCOMPARE(rig.view.messageTexts(), QStringList{outcome.mid(4)});
                QVERIFY2(sent.isEmpty(), qPrintable(where));
            } else if (outcome.startsWith(QLatin1String("frame:"))) {
                QVERIFY2(rig.view.messages.isEmpty(), qPrintable(where));
                const QByteArray expected = sealed(QByteArray::fromHex(outcome.mid(6).toLatin1()));
                QCOMPARE(sent, QList<QByteArray>{expected});
            } else if (outcome.startsWith(QLatin1String("interval:"))) {
                QVERIFY2(rig.view.messages.isEmpty(), qPrintable(where));
                QVERIFY(sent.isEmpty());
            } else {
                QCOMPARE(sent.size(), 1); // the decode case's own read
            }
            // A tick repairs a data length that is not a number, and nothing else.
            if (op == QLatin1String("tick"))
                QCOMPARE(rig.view.texts[box], numeric ? text : QStringLiteral("1"));
            rig.logic.polling().cmdStopOnce_Click();
        }

        for (const QByteArray& f : rig.far.requests)
            QVERIFY2(soundFrame(f), f.toHex(' ').constData());
    }

    // Typed into the window's own boxes. A QLineEdit drops control characters typed as
    // keys, but takes the right-to-left marks and full-width digits, and keeps whatever
    // is pasted, NUL and line ends included.
    void typedIntoWindow_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("how"); // keys, events (key events carrying text), paste
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("held"); // what the box holds afterwards
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("outcome");
        const QString nulSeven = QStringLiteral("7") + QChar(0);
        QTest::newRow("letters") << ctl::txtStationID << "keys"
                                 << "abc"
                                 << "abc" << ctl::comDoOnce << boxed(msg::stationIdFormat());
        QTest::newRow("1e308, single read") << ctl::txtStationID << "keys"
                                            << "1e308"
                                            << "1e308" << ctl::comDoOnce << "frame:000300000003";
        QTest::newRow("1e308, parameter write")
            << ctl::txtStationID << "keys"
            << "1e308"
            << "1e308" << ctl::cmdSet(0) << boxed(msg::stationIdFormat());
        QTest::newRow("control keys dropped") << ctl::txtStationID << "events"
                                              << QStringLiteral("\x01"
                                                                "7") +
                                                     QChar(0) + QStringLiteral("\x1b\x7f")
                                              << "7" << ctl::comDoOnce << "frame:070300000003";
        QTest::newRow("NUL pasted") << ctl::txtStationID << "paste" << nulSeven << nulSeven
                                    << ctl::comDoOnce << boxed(msg::stationIdFormat());
        QTest::newRow("CR LF pasted") << ctl::txtsetValue(1) << "paste"
                                      << "5\r\n"
                                      << "5\r\n"
                                      << ctl::cmdSet(1) << boxed(msg::valueWrong());
        QTest::newRow("500 digits")
            << ctl::txtDataLength << "keys" << QString(500, QLatin1Char('9'))
            << QString(500, QLatin1Char('9')) << ctl::comDoOnce << boxed(msg::dataLengthFormat());
        QTest::newRow("right-to-left mark")
            << ctl::txtFunID << "events" << QStringLiteral("\u200F3") << QStringLiteral("\u200F3")
            << ctl::comDoOnce << boxed(msg::functionFormat());
        QTest::newRow("right-to-left override")
            << ctl::txtStartID << "events" << QStringLiteral("\u202E12\u202C")
            << QStringLiteral("\u202E12\u202C") << ctl::comDoOnce
            << boxed(msg::startAddressFormat());
        QTest::newRow("full-width digits")
            << ctl::txtSetID(1) << "events" << QStringLiteral("１２") << QStringLiteral("１２")
            << ctl::cmdChangeID << boxed(msg::targetAddressFormat());
        QTest::newRow("-1e308 interval") << ctl::txtTimerSet << "keys"
                                         << "-1e308"
                                         << "-1e308" << ctl::cmdOneM << boxed(msg::timerRange());
    }
    void typedIntoWindow() {
        QFETCH(QString, box);
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QString, held);
        QFETCH(QString, button);
        QFETCH(QString, outcome);
        Window win;
        QVERIFY(win.w->comm().PortOpen());
        auto* edit = win.widget<QLineEdit>(box);
        QVERIFY(edit);

        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        if (how == QLatin1String("keys")) {
            QTest::keyClicks(edit, typed);
        } else if (how == QLatin1String("events")) {
            for (QChar c : typed)
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        } else {
            QGuiApplication::clipboard()->setText(typed);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        }
        QCOMPARE(edit->text(), held);

        QTest::mouseClick(win.widget<QPushButton>(button), Qt::LeftButton);
        if (outcome.startsWith(QLatin1String("msg:")))
            QCOMPARE(win.messages, QStringList{outcome.mid(4)});
        else
            QCOMPARE(win.messages, QStringList());
        QVERIFY(!win.w->logic().polling().Timer2().isActive());

        QTest::mouseClick(win.widget<QPushButton>(ctl::cmdReadAdd), Qt::LeftButton);
        QTRY_VERIFY(win.wire().endsWith(kMarker));
        const QByteArray expected =
            outcome.startsWith(QLatin1String("frame:"))
                ? sealed(QByteArray::fromHex(outcome.mid(6).toLatin1())) + kMarker
                : kMarker;
        QCOMPARE(win.wire().toHex(' '), expected.toHex(' '));
    }
};

QTEST_MAIN(tst_badinput)
#include "tst_badinput.moc"
