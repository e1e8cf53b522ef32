// The line's parity and stop bits in the window ("串口参数"): what the operator chooses is
// what the port is set to, it is kept for the next start, and a framing the port does not
// take is said and changes nothing. The pseudo-terminal's own settings are read back, so the
// check is on what the line really is.

#include "tests/e2e/e2ebench.h"
#include "ui/language.h"
#include "ui/linesettings.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace phcom;
using namespace phcom::e2e;

namespace {

// The stop bits and parity the terminal under `device` is set to now: "8N2", "8E1".
QString terminalFraming(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("<cannot open>");
    termios t{};
    const bool ok = ::tcgetattr(fd, &t) == 0;
    ::close(fd);
    if (!ok)
        return QStringLiteral("<no settings>");
    const QChar parity = !(t.c_cflag & PARENB) ? u'N' : (t.c_cflag & PARODD) ? u'O' : u'E';
    return QStringLiteral("8%1%2").arg(parity).arg(t.c_cflag & CSTOPB ? 2 : 1);
}

LineSettingsDialog* openDialog(Bench& b) {
    QAction* entry = b.window->toolsMenu()->findChild<QAction*>(QStringLiteral("actLineSettings"));
    if (!entry)
        return nullptr;
    entry->trigger();
    return b.window->findChild<LineSettingsDialog*>();
}

void choose(LineSettingsDialog* d, const QString& parity, const QString& stopBits) {
    auto* p = d->findChild<QComboBox*>(QStringLiteral("cboParity"));
    auto* s = d->findChild<QComboBox*>(QStringLiteral("cboStopBits"));
    p->setCurrentIndex(p->findData(parity));
    s->setCurrentIndex(s->findData(stopBits));
}

QString status(Bench& b) {
    return b.find<QLabel>(ctl::lblStatus)->text();
}

} // namespace

class TestLine : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(language::apply(language::Chinese));
    }
    void init() { QFile::remove(language::settingsFile()); }
    void cleanupTestCase() { QFile::remove(language::settingsFile()); }

    // Two stop bits chosen: the line takes them at once, readings go on, and the next start
    // opens the port with them; the rate list's changes keep them.
    void chosenFramingIsUsedAndKept() {
        Bench b;
        QVERIFY(b.start());
        QCOMPARE(terminalFraming(b.sensor->devicePath()), QStringLiteral("8N1"));
        LineSettingsDialog* d = openDialog(b);
        QVERIFY(d && d->isVisible());
        choose(d, QStringLiteral("N"), QStringLiteral("2"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdApplyLine")),
                          Qt::LeftButton);
        QCOMPARE(terminalFraming(b.sensor->devicePath()), QStringLiteral("8N2"));
        QCOMPARE(b.comm().Settings(), QStringLiteral("19200,N,8,2"));
        QVERIFY2(status(b).contains(QStringLiteral("8N2")), qPrintable(status(b)));
        QVERIFY(b.click(ctl::comDoOnce));
        QTRY_COMPARE(b.text(ctl::txtValue(0)), QStringLiteral("7.00"));
        QCOMPARE(QSettings(language::settingsFile(), QSettings::IniFormat)
                     .value(QStringLiteral("line/framing"))
                     .toString(),
                 QStringLiteral("N,8,2"));

        // The next start.
        b.window.reset();
        QVERIFY(b.start());
        QCOMPARE(b.comm().Settings(), QStringLiteral("19200,N,8,2"));
        QCOMPARE(terminalFraming(b.sensor->devicePath()), QStringLiteral("8N2"));
        d = openDialog(b);
        QCOMPARE(d->chosen(), QStringLiteral("8N2"));
    }

    // A pseudo-terminal takes no parity, as some adapters do not: even parity is refused,
    // said in the status line and the dialog, and the port and the saved choice stay.
    void framingThePortRefuses() {
        Bench b;
        QVERIFY(b.start());
        LineSettingsDialog* d = openDialog(b);
        QVERIFY(d);
        choose(d, QStringLiteral("E"), QStringLiteral("1"));
        QVERIFY(!d->apply());
        QCOMPARE(b.comm().Settings(), QStringLiteral("19200,N,8,1"));
        QCOMPARE(terminalFraming(b.sensor->devicePath()), QStringLiteral("8N1"));
        QVERIFY2(status(b).contains(QStringLiteral("8E1")) && status(b).contains("8N1"),
                 qPrintable(status(b)));
        QCOMPARE(d->chosen(), QStringLiteral("8N1")); // the dialog shows what the line is
        QVERIFY(!QSettings(language::settingsFile(), QSettings::IniFormat)
                     .contains(QStringLiteral("line/framing")));
        QVERIFY(b.click(ctl::comDoOnce));
        QTRY_COMPARE(b.text(ctl::txtValue(0)), QStringLiteral("7.00"));
    }

    // A damaged entry in the settings file leaves 8N1.
    void damagedEntryLeaves8N1() {
        QSettings(language::settingsFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("line/framing"), QStringLiteral("X,9,3"));
        Bench b;
        QVERIFY(b.start());
        QCOMPARE(b.comm().Settings(), QStringLiteral("19200,N,8,1"));
    }
};

QTEST_MAIN(TestLine)
#include "tst_e2e_line.moc"
