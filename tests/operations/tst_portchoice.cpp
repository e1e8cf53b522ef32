// The port and rate as the window shows, runs and saves them: the rate list shows what runs,
// a port that does not open is reported as such, a save is read back at the next start,
// text typed into the port list is not a choice, and the port list marks the ports present.

#include "operations/portsetup.h"
#include "tests/support/mapview.h"
#include "tests/support/ptyline.h"
#include "tests/support/readonly.h"
#include "tests/support/settingsdir.h"

#include <QScopeGuard>
#include <QTest>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace phcom;
using phcom::test::MapView;
using phcom::test::PtyLine;
using phcom::test::ReadOnly;

Q_DECLARE_METATYPE(MSComm::OpenFailure)

namespace {

// Start-up and the port handlers on a MapView, with COM4 a pseudo-terminal.
struct Start {
    FormState st;
    MapView view;
    MSComm comm;
    PortSetup setup{st, view, comm};
};

struct Rig : Start {
    test::SettingsDirGuard settings;
    PtyLine line;
    MSComm other; // another program, when it holds COM4

    Rig() { line.link(4); }
    // COM4 held by another program, or gone.
    bool spoil(bool busy) {
        if (busy)
            return line.open(other, 4);
        line.ports().unlink(4);
        return true;
    }
};

// The port list's marks and tooltips: which items are marked present, and each item's tooltip.
QList<bool> marks(const MapView& view) {
    QList<bool> out = view.present.value(ctl::Combo1);
    out.resize(view.listCount(ctl::Combo1));
    return out;
}
QList<bool> marked(std::initializer_list<int> ports) {
    QList<bool> out(16, false);
    for (int port : ports)
        out[port - 1] = true;
    return out;
}
QString tip(const MapView& view, int port) {
    return view.toolTips.value(ctl::Combo1).value(port - 1);
}

} // namespace

class tst_portchoice : public QObject {
    Q_OBJECT
  private slots:
    // Without usable settings the port runs at 9600: the rate list shows it and a save
    // without another choice stores it.
    void rateListShowsTheRateThatRuns_data() {
        QTest::addColumn<QByteArray>("file"); // null: none (the first run)
        QTest::newRow("first run") << QByteArray();
        QTest::newRow("unusable comm.set") << QByteArray("abc\r\n");
        QTest::newRow("port refused") << QByteArray("0,19200\r\n");
    }
    void rateListShowsTheRateThatRuns() {
        QFETCH(QByteArray, file);
        Rig rig;
        if (!file.isNull())
            QVERIFY(rig.settings.writeCommSet(file));
        rig.setup.Form_Load();
        QCOMPARE(rig.view.listIndex(ctl::Combo2), 1);
        QCOMPARE(rig.view.text(ctl::Combo2), QStringLiteral("9600"));
        rig.view.setListIndex(ctl::Combo1, 3);
        rig.setup.Combo1_Click();
        QVERIFY(rig.comm.PortOpen());
        QCOMPARE(rig.comm.Settings(), QStringLiteral("9600,N,8,1"));
        rig.setup.cmdCom_Click();
        QCOMPARE(rig.settings.commSet(), QByteArray("4,9600\r\n"));
        QCOMPARE(rig.comm.Settings(), QStringLiteral("9600,N,8,1"));
    }

    // Save with a port that does not open: the file is saved and the box says so, but also
    // that the port did not open; the status line says why; no link, red lamp.
    void saveWithAPortThatDoesNotOpen_data() {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("why");
        QTest::newRow("missing") << false << "没有对应的设备";
        QTest::newRow("held by another program") << true << "正被其他程序占用";
    }
    void saveWithAPortThatDoesNotOpen() {
        QFETCH(bool, busy);
        QFETCH(QString, why);
        Rig rig;
        QVERIFY(rig.spoil(busy));
        rig.view.setListIndex(ctl::Combo1, 3);
        rig.view.setListIndex(ctl::Combo2, 1);
        rig.view.lamp = Lamp::Green;
        rig.setup.cmdCom_Click();
        QVERIFY(!rig.comm.PortOpen());
        QCOMPARE(rig.settings.commSet(), QByteArray("4,9600\r\n"));
        QCOMPARE(rig.view.messageTexts(), QStringList{msg::settingsSavedPortNotOpen(4)});
        QCOMPARE(rig.view.messages[0].icon, MsgIcon::Exclamation);
        QCOMPARE(rig.view.messages[0].title, msg::titleSystemNotice());
        QVERIFY(!rig.st.CommOK);
        QCOMPARE(rig.view.lamp, Lamp::Red);
        QCOMPARE(rig.view.statusTone, Tone::Bad);
        QVERIFY2(rig.view.status.contains(QStringLiteral("COM4")) && rig.view.status.contains(why),
                 qPrintable(rig.view.status));
    }

    // Start-up with a saved port that does not open: no port shown as chosen, no link, and the
    // status line says why; the rate is still the saved one.
    void startUpWithAPortThatDoesNotOpen_data() { saveWithAPortThatDoesNotOpen_data(); }
    void startUpWithAPortThatDoesNotOpen() {
        QFETCH(bool, busy);
        QFETCH(QString, why);
        Rig rig;
        QVERIFY(rig.settings.writeCommSet("4,19200\r\n"));
        QVERIFY(rig.spoil(busy));
        rig.setup.Form_Load();
        QVERIFY(!rig.comm.PortOpen());
        QCOMPARE(rig.view.listIndex(ctl::Combo1), -1);
        QCOMPARE(rig.view.listIndex(ctl::Combo2), 3);
        QVERIFY(!rig.st.CommOK);
        QVERIFY(rig.view.messages.isEmpty());
        QCOMPARE(rig.view.statusTone, Tone::Bad);
        QVERIFY2(rig.view.status.contains(why), qPrintable(rig.view.status));
    }

    // A comm.set beside the program that cannot be written (an installed copy, a read-only
    // file) does not hide the one a save wrote to the user's configuration directory.
    void aSaveIsReadBack_data() {
        QTest::addColumn<bool>("directory"); // else the file is the read-only one
        QTest::newRow("read-only directory") << true;
        QTest::newRow("read-only file") << false;
    }
    void aSaveIsReadBack() {
        QFETCH(bool, directory);
        QTemporaryDir beside;
        QTemporaryDir config;
        const QString shipped = beside.filePath(QStringLiteral("comm.set"));
        {
            QFile file(shipped);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("3,9600\r\n") == 8);
        }
        CommSet::setDirectoryOverride(beside.path(), config.path());
        const auto restore = qScopeGuard([] { CommSet::setDirectoryOverride(QString()); });
        ReadOnly readOnly(directory ? beside.path() : shipped);
        if (!readOnly.ok())
            QSKIP("this file system cannot make a file read-only for this user");
        PtyLine line;
        QVERIFY(line.link(4));
        {
            Start first;
            first.setup.Form_Load();
            QCOMPARE(first.view.listIndex(ctl::Combo2), 1); // what the shipped file says
            first.view.setListIndex(ctl::Combo1, 3);
            first.view.setListIndex(ctl::Combo2, 3);
            first.setup.cmdCom_Click();
            QCOMPARE(first.view.messageTexts(), QStringList{msg::settingsSaved()});
        }
        Start next;
        next.setup.Form_Load();
        QCOMPARE(next.view.listIndex(ctl::Combo1), 3);
        QCOMPARE(next.view.listIndex(ctl::Combo2), 3);
        QVERIFY(next.comm.PortOpen());
        QFile file(shipped);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("3,9600\r\n"));
    }

    // Text typed into the port list that is not the item selected chooses nothing.
    void typedTextIsNotAChoice_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("no item") << "COM9x";
        QTest::newRow("another item") << "COM5";
        QTest::newRow("a blank before") << " COM4";
        QTest::newRow("empty") << "";
    }
    void typedTextIsNotAChoice() {
        QFETCH(QString, typed);
        Rig rig;
        rig.view.setListIndex(ctl::Combo1, 3);
        rig.view.setListIndex(ctl::Combo2, 1);
        rig.view.texts[ctl::Combo1] = typed;
        rig.setup.cmdCom_Click();
        QCOMPARE(rig.view.messageTexts(), QStringList{msg::choosePort()});
        QVERIFY(!rig.comm.PortOpen());
        QCOMPARE(rig.settings.commSet(), QByteArray("<missing>"));
    }

    // The marks follow the port map: an entry added to PHCOM_PORTS marks its item, one
    // removed, or a link whose device has gone, unmarks it, each at the next refresh; the
    // tooltips name the device or say that there is none.
    void marksFollowThePortMap() {
        Rig rig; // COM4 a pseudo-terminal
        rig.setup.Form_Load();
        QCOMPARE(marks(rig.view), marked({4}));
        QCOMPARE(tip(rig.view, 4), QStringLiteral("COM4 → ") + rig.line.device());
        QCOMPARE(tip(rig.view, 7), msg::noDevice(QStringLiteral("COM7")));

        test::PortsDir& ports = rig.line.ports();
        sim::Pty other;
        QVERIFY(other.open());
        const QString otherDevice = QString::fromStdString(other.slavePath);
        QVERIFY(ports.link(7, otherDevice));
        QVERIFY(ports.link(9, ports.path() + QStringLiteral("/gone")));
        QCOMPARE(marks(rig.view), marked({4})); // until the list is refreshed
        rig.setup.refreshPortList();
        QCOMPARE(marks(rig.view), marked({4, 7}));
        QCOMPARE(tip(rig.view, 7), QStringLiteral("COM7 → ") + otherDevice);
        QCOMPARE(tip(rig.view, 9),
                 msg::noDevice(QStringLiteral("COM9 → ") + ports.path() + QStringLiteral("/gone")));

        ports.unlink(4);
        other.close(); // COM7's link stays, its device goes
        rig.setup.refreshPortList();
        QCOMPARE(marks(rig.view), marked({}));
        QCOMPARE(tip(rig.view, 4), msg::noDevice(QStringLiteral("COM4")));
        QCOMPARE(tip(rig.view, 7), msg::noDevice(QStringLiteral("COM7 → ") + otherDevice));
    }

    // After start-up the port list follows the devices by itself: a device that comes or
    // goes, in PHCOM_PORTS or where its links point, is marked or unmarked shortly after,
    // with no refresh asked for.
    void marksFollowTheDevicesByThemselves() {
        Rig rig;
        rig.setup.Form_Load();
        QCOMPARE(marks(rig.view), marked({4}));
        test::PortsDir& ports = rig.line.ports();

        sim::Pty other;
        QVERIFY(other.open());
        QVERIFY(ports.link(12, QString::fromStdString(other.slavePath)));
        QTRY_COMPARE(marks(rig.view), marked({4, 12}));
        QVERIFY(tip(rig.view, 12).contains(QString::fromStdString(other.slavePath)));

        ports.unlink(4);
        QTRY_COMPARE(marks(rig.view), marked({12}));
        other.close(); // the link stays behind the vanished device
        QTRY_COMPARE(marks(rig.view), marked({}));
        QVERIFY(other.open());
        QVERIFY(ports.link(12, QString::fromStdString(other.slavePath)));
        QTRY_COMPARE(marks(rig.view), marked({12}));
    }

    // The status line's reason names the port and the device, and for a device this user may
    // not open, how to get the right to.
    void reasons_data() {
        QTest::addColumn<MSComm::OpenFailure>("reason");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QStringList>("says");
        using F = MSComm::OpenFailure;
        const QString dev = QStringLiteral("/dev/ttyUSB0");
        QTest::newRow("no device")
            << F::NoDevice << QString() << QString() << QStringList{"没有对应的设备"};
        QTest::newRow("busy") << F::Busy << dev << QString() << QStringList{dev, "占用"};
        QTest::newRow("permission")
            << F::PermissionDenied << dev << QString()
            << QStringList{dev, "权限", "dialout", "sudo usermod -aG dialout $USER", "重新登录"};
        QTest::newRow("settings") << F::SettingsRefused << dev << QString()
                                  << QStringList{dev, "19200,N,8,1"};
        // The system's reason in the window's words.
        QTest::newRow("other") << F::Other << dev << QString::fromLocal8Bit(std::strerror(EIO))
                               << QStringList{dev, "输入输出错误"};
    }
    void reasons() {
        QFETCH(MSComm::OpenFailure, reason);
        QFETCH(QString, device);
        QFETCH(QString, detail);
        QFETCH(QStringList, says);
        const QString text =
            openFailureText(4, {reason, device, detail}, QStringLiteral("19200,N,8,1"));
        QVERIFY2(text.startsWith(QStringLiteral("串口端口COM4无法打开")), qPrintable(text));
        for (const QString& part : says)
            QVERIFY2(text.contains(part), qPrintable(text + QStringLiteral(" / ") + part));
    }
};

QTEST_GUILESS_MAIN(tst_portchoice)
#include "tst_portchoice.moc"
