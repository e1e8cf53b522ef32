#include <QProcess>
#include <QTest>

// phcom started where there is no display says so in one line and ends with status 1,
// instead of the toolkit's abort.
class tst_nodisplay : public QObject {
    Q_OBJECT
  private slots:
    void noDisplay() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        QProcess phcom;
        phcom.setProcessEnvironment(env);
        phcom.start(QStringLiteral(PHCOM_EXE), {});
        QVERIFY(phcom.waitForFinished());
        QCOMPARE(phcom.exitStatus(), QProcess::NormalExit);
        QCOMPARE(phcom.exitCode(), 1);
        QCOMPARE(phcom.readAllStandardError(),
                 QByteArray("phcom: no display found (DISPLAY is not set); run it on a desktop, "
                            "or headless under xvfb-run: xvfb-run phcom\n"));
        QCOMPARE(phcom.readAllStandardOutput(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(tst_nodisplay)
#include "tst_nodisplay.moc"
