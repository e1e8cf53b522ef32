#include "operations/portsetup.h"
#include "tests/support/mapview.h"
#include "tests/support/ptyline.h"
#include "tests/support/settingsdir.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>

using namespace phcom;
using phcom::test::MapView;
using phcom::test::PtyLine;

namespace {
// Start-up on a MapView, with comm.set in a temporary directory and COM4 a pseudo-terminal.
struct Rig {
    test::SettingsDirGuard settingsDir;
    FormState st;
    MapView view;
    MSComm comm;
    PtyLine line;
    PortSetup setup{st, view, comm};

    Rig() { line.link(4); }

    void writeSettings(const QByteArray& text) { QVERIFY(settingsDir.writeCommSet(text)); }
    QByteArray settings() const { return settingsDir.commSet(); }
    // The line's terminal settings as the port left them: speed and 8N1.
    QString lineSettings() {
        termios tio{};
        if (tcgetattr(line.pty().slave, &tio) != 0)
            return QStringLiteral("?");
        const speed_t speed = cfgetospeed(&tio);
        const int rate = speed == B2400    ? 2400
                         : speed == B4800  ? 4800
                         : speed == B9600  ? 9600
                         : speed == B19200 ? 19200
                                           : -1;
        const bool eightN1 =
            (tio.c_cflag & CSIZE) == CS8 && !(tio.c_cflag & PARENB) && !(tio.c_cflag & CSTOPB);
        return QStringLiteral("%1,%2").arg(rate).arg(eightN1 ? "8N1" : "other");
    }
    int selected(const QString& list) { return view.listIndex(list); }
};
} // namespace

class tst_startup : public QObject {
    Q_OBJECT
  private slots:
    void load_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("port");     // selected item, -1 none
        QTest::addColumn<int>("rateItem"); // selected item, -1 none
        QTest::addColumn<QString>("line"); // the terminal's settings when open
        QTest::newRow("4,19200") << QByteArray("4,19200\r\n") << 3 << 3 << "19200,8N1";
        QTest::newRow("rate 0 runs at 9600") << QByteArray("4,0\r\n") << 3 << 1 << "9600,8N1";
        QTest::newRow("blanks") << QByteArray("  4 , 4800") << 3 << 0 << "4800,8N1";
        QTest::newRow("separate lines") << QByteArray("4\r\n9600\r\n") << 3 << 1 << "9600,8N1";
        QTest::newRow("blank separated") << QByteArray("4 19200\n") << 3 << 3 << "19200,8N1";
        QTest::newRow("port 20 has no item") << QByteArray("20,9600\r\n") << -1 << 1 << "";
        // A line rate the list does not hold: used, with no rate chosen in the list.
        QTest::newRow("rate 2400") << QByteArray("4,2400\r\n") << 3 << -1 << "2400,8N1";
    }
    void load() {
        QFETCH(QByteArray, file);
        QFETCH(int, port);
        QFETCH(int, rateItem);
        QFETCH(QString, line);
        Rig rig;
        rig.writeSettings(file);
        rig.view.texts[ctl::txtStationID] = QStringLiteral("2");
        rig.setup.Form_Load();
        QVERIFY(rig.view.messages.isEmpty());
        QCOMPARE(rig.view.texts[ctl::txtStationID], QStringLiteral("1"));
        QCOMPARE(rig.selected(ctl::Combo1), port);
        QCOMPARE(rig.selected(ctl::Combo2), rateItem);
        QCOMPARE(rig.comm.PortOpen(), port >= 0);
        QCOMPARE(rig.st.CommOK, port >= 0);
        QCOMPARE(rig.comm.RThreshold(), 1);
        QVERIFY(rig.view.lampHistory.isEmpty()); // the lamp stays red
        if (port >= 0)
            QCOMPARE(rig.lineSettings(), line);
        QCOMPARE(rig.settings(), file); // never rewritten by start-up
    }

    void firstRunHasNoMessage() {
        Rig rig;
        rig.setup.Form_Load();
        QVERIFY(rig.view.messages.isEmpty());
        QCOMPARE(rig.selected(ctl::Combo1), -1);
        QVERIFY(!rig.comm.PortOpen());
        QVERIFY(!rig.st.CommOK);
        QCOMPARE(rig.view.texts[ctl::txtStationID], QStringLiteral("1"));
        // Choosing a port and saving then works and creates the file.
        rig.view.setListIndex(ctl::Combo1, 3);
        rig.view.setListIndex(ctl::Combo2, 3);
        rig.setup.cmdCom_Click();
        QCOMPARE(rig.view.messageTexts(), QStringList{msg::settingsSaved()});
        QCOMPARE(rig.settings(), QByteArray("4,19200\r\n"));
        QVERIFY(rig.comm.PortOpen());
    }

    // A damaged comm.set is named as such, with what is wrong with it; nothing of it is used
    // (a rate no serial line uses would otherwise open the port at 1 baud). A port the
    // serial layer refuses is the port's fault, not the file's.
    void unusableFile_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("what"); // in the message; empty for the port's own message
        const QString notNumbers = QStringLiteral("不是“端口号,波特率”两个数字");
        QTest::newRow("empty") << QByteArray() << notNumbers;
        QTest::newRow("letters") << QByteArray("abc\r\n") << notNumbers;
        QTest::newRow("one number") << QByteArray("4\r\n") << notNumbers;
        QTest::newRow("port beyond 16 bits") << QByteArray("70000,9600\r\n") << notNumbers;
        QTest::newRow("rate beyond 16 bits") << QByteArray("4,115200\r\n") << notNumbers;
        QTest::newRow("decimal") << QByteArray("4.5,9600\r\n") << notNumbers;
        QTest::newRow("semicolon") << QByteArray("9;19200\r\n") << notNumbers;
        QTest::newRow("binary") << QByteArray("\x00\xFF\x01,\x02", 5) << notNumbers;
        QTest::newRow("port 0") << QByteArray("0,9600\r\n") << QStringLiteral("端口号 0 无效");
        QTest::newRow("negative port") << QByteArray("-4,9600\r\n") << QStringLiteral("端口号 -4");
        QTest::newRow("rate 1") << QByteArray("4,1\r\n") << QStringLiteral("波特率 1 不是");
        QTest::newRow("negative rate") << QByteArray("4,-1\r\n") << QStringLiteral("波特率 -1");
        QTest::newRow("huge file")
            << QByteArray("4,19200\r\n") + QByteArray(1 << 20, ' ') << QStringLiteral("文件过大");
        QTest::newRow("a FIFO, never waited on")
            << QByteArray("<fifo>") << QStringLiteral("命名管道（FIFO）");
        QTest::newRow("port 300 refused by the serial layer")
            << QByteArray("300,9600\r\n") << QString();
    }
    void unusableFile() {
        QFETCH(QByteArray, file);
        QFETCH(QString, what);
        Rig rig;
        if (file == "<fifo>")
            QVERIFY(::mkfifo(QFile::encodeName(rig.settingsDir.commSetPath()).constData(), 0600) ==
                    0);
        else
            rig.writeSettings(file);
        rig.setup.Form_Load();
        QCOMPARE(rig.view.messages.size(), 1);
        const QString message = rig.view.messages[0].text;
        if (what.isEmpty()) {
            QCOMPARE(message, msg::portCannotOpen(300));
        } else {
            QVERIFY2(message.contains(what), qPrintable(message));
            QVERIFY2(message.contains(rig.settingsDir.commSetPath()), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("已损坏")), qPrintable(message));
        }
        QCOMPARE(rig.view.messages[0].title, msg::titleStartupError());
        QCOMPARE(rig.selected(ctl::Combo1), -1);
        QVERIFY(!rig.comm.PortOpen());
        QVERIFY(!rig.st.CommOK);
        // The operator can still choose a port; it opens at 9600 until a rate is saved.
        rig.view.setListIndex(ctl::Combo1, 3);
        rig.setup.Combo1_Click();
        QVERIFY(rig.comm.PortOpen());
        QCOMPARE(rig.lineSettings(), QStringLiteral("9600,8N1"));
        // A save replaces the damaged file (a FIFO too) with a good one.
        rig.setup.cmdCom_Click();
        QCOMPARE(rig.settings(), QByteArray("4,9600\r\n"));
    }

    // comm.set as a symbolic link (to a file an attacker wants overwritten): a save puts a
    // file of its own in the link's place, readable by the user only, and leaves the
    // link's target as it was.
    void saveReplacesASymbolicLink() {
        Rig rig;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("precious"));
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("keep me\n") == 8);
        }
        QVERIFY(QFile::link(target, rig.settingsDir.commSetPath()));
        const mode_t before = ::umask(0);
        rig.view.setListIndex(ctl::Combo1, 3);
        rig.view.setListIndex(ctl::Combo2, 3);
        rig.setup.cmdCom_Click();
        ::umask(before);
        QCOMPARE(rig.view.messageTexts(), QStringList{msg::settingsSaved()});
        QVERIFY(!QFileInfo(rig.settingsDir.commSetPath()).isSymLink());
        QCOMPARE(rig.settings(), QByteArray("4,19200\r\n"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me\n"));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(rig.settingsDir.commSetPath()).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    void portClickKeepsTheOldRate() {
        Rig rig;
        rig.writeSettings("4,19200\r\n");
        rig.setup.Form_Load();
        rig.view.setListIndex(ctl::Combo2, 0); // 4800, not applied by a click
        rig.setup.Combo1_Click();
        QVERIFY(rig.comm.PortOpen());
        QCOMPARE(rig.lineSettings(), QStringLiteral("19200,8N1"));
        rig.setup.cmdCom_Click(); // the save button applies it
        QCOMPARE(rig.lineSettings(), QStringLiteral("4800,8N1"));
        QCOMPARE(rig.settings(), QByteArray("4,4800\r\n"));
    }

    void noPortSelected() {
        Rig rig;
        rig.setup.Combo1_Click();
        rig.setup.cmdCom_Click();
        QCOMPARE(rig.view.messageTexts(), (QStringList{msg::choosePort(), msg::choosePort()}));
        QCOMPARE(rig.view.messages[0].title, msg::appTitle());
        QVERIFY(!rig.st.CommOK);
        QCOMPARE(rig.settings(), QByteArray("<missing>"));
    }

    void saveWithoutRateStores4800AndReopensEachTime() {
        Rig rig;
        rig.setup.Form_Load();
        rig.view.setListIndex(ctl::Combo2, -1); // no rate chosen
        rig.view.setListIndex(ctl::Combo1, 3);
        rig.setup.cmdCom_Click();
        QCOMPARE(rig.settings(), QByteArray("4,4800\r\n"));
        QCOMPARE(rig.view.messages.last().title, msg::titleSystemNotice());
        // Bytes waiting from before the save are gone after the reopen's arming.
        rig.setup.cmdCom_Click();
        QVERIFY(rig.comm.PortOpen());
        QCOMPARE(rig.settings(), QByteArray("4,4800\r\n"));
        QCOMPARE(rig.view.messageTexts(),
                 (QStringList{msg::settingsSaved(), msg::settingsSaved()}));
    }

    // A port that is missing or held elsewhere: the settings are saved all the same, and the
    // box says that the port did not open; no link.
    void saveMissingOrBusyPort_data() {
        QTest::addColumn<bool>("busy");
        QTest::newRow("missing") << false;
        QTest::newRow("held by another program") << true;
    }
    void saveMissingOrBusyPort() {
        QFETCH(bool, busy);
        Rig rig;
        MSComm other;
        if (busy)
            QVERIFY(rig.line.open(other, 4));
        else
            rig.line.ports().unlink(4);
        rig.view.setListIndex(ctl::Combo1, 3);
        rig.view.setListIndex(ctl::Combo2, 1);
        rig.setup.cmdCom_Click();
        QVERIFY(!rig.comm.PortOpen());
        QVERIFY(!rig.st.CommOK);
        QCOMPARE(rig.settings(), QByteArray("4,9600\r\n"));
        QCOMPARE(rig.view.messageTexts(), QStringList{msg::settingsSavedPortNotOpen(4)});
    }

    // A file that cannot be written is not reported as saved, and the old one survives.
    void unwritableSettingsFile() {
        Rig rig;
        rig.writeSettings("3,9600\r\n");
        rig.view.setListIndex(ctl::Combo1, 3);
        rig.view.setListIndex(ctl::Combo2, 3);
        // Even root cannot write past the file size limit.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit tiny = old;
        tiny.rlim_cur = 2;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        rig.setup.cmdCom_Click();
        setrlimit(RLIMIT_FSIZE, &old);
        QCOMPARE(rig.view.messages.size(), 1);
        QVERIFY(rig.view.messages[0].text.startsWith(msg::settingsNotSaved(QString())));
        QCOMPARE(rig.view.messages[0].icon, MsgIcon::Exclamation);
        QCOMPARE(rig.settings(), QByteArray("3,9600\r\n"));
    }

    void toolTipsNameTheDevices() {
        Rig rig;
        rig.setup.Form_Load();
        const QStringList tips = rig.view.toolTips.value(ctl::Combo1);
        QCOMPARE(tips.size(), 16);
        QVERIFY2(tips[3].contains(QStringLiteral("COM4")), qPrintable(tips[3]));
        QVERIFY(tips[3] != tips[4]); // COM5 has no device here
    }
};

QTEST_GUILESS_MAIN(tst_startup)
#include "tst_portsetup.moc"
