// Why the serial control could not open a port: no device, a device held by another program,
// one this user may not open, settings the device refuses.

#include "operations/mscomm.h"
#include "tests/support/ptyline.h"

#include <QFile>
#include <QLockFile>
#include <QTest>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using phcom::MSComm;
using Failure = MSComm::OpenFailure;
using phcom::test::PtyLine;

Q_DECLARE_METATYPE(MSComm::OpenFailure)

class tst_openfailure : public QObject {
    Q_OBJECT
  private slots:
    void reason_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<Failure>("reason");
        QTest::addColumn<bool>("namesDevice"); // the error names the device tried
        QTest::newRow("no entry for the port") << "unlinked" << Failure::NoDevice << false;
        QTest::newRow("link to a device that is gone") << "dangling" << Failure::NoDevice << false;
        QTest::newRow("another control holds it") << "control" << Failure::Busy << true;
        QTest::newRow("another program's lock") << "flock" << Failure::Busy << true;
        QTest::newRow("parity a pseudo-terminal cannot keep")
            << "parity" << Failure::SettingsRefused << true;
    }
    void reason() {
        QFETCH(QString, situation);
        QFETCH(Failure, reason);
        QFETCH(bool, namesDevice);
        PtyLine line;
        QVERIFY(line.link(1));
        MSComm other;
        QString settings = QStringLiteral("9600,N,8,1");
        if (situation == QLatin1String("unlinked"))
            line.ports().unlink(1);
        else if (situation == QLatin1String("dangling"))
            QVERIFY(line.ports().link(1, line.ports().path() + QStringLiteral("/ttyGone")));
        else if (situation == QLatin1String("control"))
            QVERIFY(line.open(other, 1));
        else if (situation == QLatin1String("flock"))
            QCOMPARE(::flock(line.pty().slave, LOCK_EX | LOCK_NB), 0);
        else if (situation == QLatin1String("parity"))
            settings = QStringLiteral("9600,E,8,1");

        MSComm com;
        QVERIFY(com.setCommPort(1));
        QVERIFY(com.setSettings(settings));
        QVERIFY(!com.setPortOpen(true));
        QVERIFY(!com.PortOpen());
        const MSComm::OpenError& error = com.lastOpenError();
        QCOMPARE(error.reason, reason);
        QCOMPARE(!error.device.isEmpty(), namesDevice);

        // Once the cause is gone, the port opens and the failure is forgotten.
        other.setPortOpen(false);
        ::flock(line.pty().slave, LOCK_UN);
        QVERIFY(line.link(1));
        QVERIFY(com.setSettings(QStringLiteral("9600,N,8,1")));
        QVERIFY(com.setPortOpen(true));
        QCOMPARE(com.lastOpenError().reason, Failure::None);
    }

    // Another program that holds QSerialPort's lock file (named after the device) but no
    // lock on the device itself: busy, not a question of permissions.
    void qtLockFileHeldElsewhere() {
        PtyLine line;
        MSComm com;
        QVERIFY(line.open(com, 1));
        // Where QSerialPort keeps its lock file: found while it holds it.
        QString lockPath;
        const QString name = QStringLiteral("LCK..") + line.device().mid(5).replace(u'/', u'_');
        for (const char* dir : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                "/tmp", "/run/lock", "/var/tmp"}) {
            const QString path = QString::fromLatin1(dir) + u'/' + name;
            if (QFile::exists(path)) {
                lockPath = path;
                break;
            }
        }
        if (lockPath.isEmpty())
            QSKIP("QSerialPort keeps no lock file where this test looks for one");
        QVERIFY(com.setPortOpen(false));
        QVERIFY(!QFile::exists(lockPath));

        QLockFile held(lockPath);
        QVERIFY(held.tryLock(0));
        QVERIFY(!com.setPortOpen(true));
        QCOMPARE(com.lastOpenError().reason, Failure::Busy);
        held.unlock();
        QVERIFY(com.setPortOpen(true));
    }

    // A device this user may not open. Root may open any, so the attempt runs in a child
    // process that gives up root first.
    void permissionDenied() {
        PtyLine line;
        QVERIFY(line.link(1));
        // The user of the child must reach the device through the ports directory.
        QVERIFY(QFile::setPermissions(line.ports().path(), QFile::ReadOwner | QFile::WriteOwner |
                                                               QFile::ExeOwner | QFile::ReadOther |
                                                               QFile::ExeOther));
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            bool dropped = true;
            if (::geteuid() == 0)
                dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
            else
                dropped = ::chmod(line.device().toLocal8Bit().constData(), 0) == 0;
            if (!dropped)
                ::_exit(100);
            MSComm com;
            com.setCommPort(1);
            const bool opened = com.setPortOpen(true);
            ::_exit(opened ? 101 : int(com.lastOpenError().reason));
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), int(Failure::PermissionDenied));
    }
};

QTEST_GUILESS_MAIN(tst_openfailure)
#include "tst_openfailure.moc"
