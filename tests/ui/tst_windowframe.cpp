// The window's frame is sizable, down to the size of its layout, and nothing in it moves; the
// port list opens a port only when the operator chooses an item, never for typed text.

#include "form/controls.h"
#include "tests/support/ptyline.h"
#include "tests/support/settingsdir.h"
#include "ui/frmmain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace phcom;

namespace {
int px(int twips) {
    return qRound(twips * QGuiApplication::primaryScreen()->logicalDotsPerInch() / 1440.0);
}
} // namespace

class tst_windowframe : public QObject {
    Q_OBJECT
  private slots:
    void sizable() {
        test::SettingsDirGuard settings;
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QSize layout(px(12510), px(9795));
        QCOMPARE(w.size(), layout);
        QCOMPARE(w.minimumSize(), layout);
        const Qt::WindowFlags flags = w.windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

        QHash<QWidget*, QRect> before;
        for (QWidget* c : w.findChildren<QWidget*>())
            before.insert(c, c->geometry());
        w.resize(layout * 3 / 2);
        QCOMPARE(w.size(), layout * 3 / 2);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(it.key()->geometry(), it.value());
        w.resize(layout / 2);
        QCOMPARE(w.size(), layout);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(it.key()->geometry(), it.value());
    }

    // A saved port that does not open at start-up: the port list shows none as chosen.
    void startUpWithAPortThatDoesNotOpen() {
        test::SettingsDirGuard settings;
        QVERIFY(settings.writeCommSet("2,19200\r\n"));
        test::PtyLine line; // COM2 is not linked
        QVERIFY(line.link(1));
        frmMain w;
        w.load();
        auto* ports = w.findChild<QComboBox*>(ctl::Combo1);
        QCOMPARE(ports->currentIndex(), -1);
        QCOMPARE(ports->currentText(), QString());
        QVERIFY(!w.state().CommOK);
        QVERIFY(w.findChild<QLabel*>(ctl::lblStatus)->text().contains(QStringLiteral("COM2")));
    }

    // Typing a port's name into the list and pressing Enter, or leaving the list, opens
    // nothing; an item chosen with the keys does; a save with typed text that is not the item
    // selected asks for a port.
    void typingIntoThePortListOpensNothing() {
        test::SettingsDirGuard settings;
        test::PtyLine line;
        QVERIFY(line.link(2));
        frmMain w;
        QStringList messages;
        w.setMessageSink([&](const QString& text, const QString&, MsgIcon) { messages << text; });
        w.load();
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* ports = w.findChild<QComboBox*>(ctl::Combo1);
        QVERIFY(ports);

        ports->setFocus();
        ports->lineEdit()->clear();
        QTest::keyClicks(ports, QStringLiteral("COM2"));
        QTest::keyClick(ports, Qt::Key_Return);
        QVERIFY(!w.comm().PortOpen());
        QCOMPARE(int(w.state().CommNum), 0);

        ports->lineEdit()->clear();
        QTest::keyClicks(ports, QStringLiteral("com2"));
        w.findChild<QLineEdit*>(ctl::txtTimerSet)->setFocus();
        QTRY_VERIFY(!ports->hasFocus());
        QVERIFY(!w.comm().PortOpen());
        QCOMPARE(messages, QStringList());

        // Choosing an item still opens it.
        w.setListIndex(ctl::Combo1, 0);
        QTest::keyClick(ports, Qt::Key_Down);
        QCOMPARE(ports->currentIndex(), 1);
        QVERIFY(w.comm().PortOpen());
        QCOMPARE(int(w.state().CommNum), 2);

        ports->lineEdit()->setText(QStringLiteral("COM2x"));
        QTest::mouseClick(w.findChild<QPushButton*>(ctl::cmdCom), Qt::LeftButton);
        QCOMPARE(messages, QStringList{msg::choosePort()});
        QCOMPARE(settings.commSet(), QByteArray("<missing>"));
    }
};

QTEST_MAIN(tst_windowframe)
#include "tst_windowframe.moc"
