// The window's sensor finder, driven once against the virtual sensor: the search runs on the
// window's own link (no port hand-off), the sensor is found, and applying it sets the station
// address and the rate the window then reads with.

#include "../e2e/e2ebench.h"
#include "ui/finderdialog.h"

#include <QSignalSpy>
#include <QTest>

using namespace phcom;

class tst_finderdialog : public QObject {
    Q_OBJECT
  private slots:
    void findApplyAndRead() {
        sim::SensorOptions options = e2e::sensorOptions();
        options.address = 35;
        e2e::Bench b(options);
        QVERIFY(b.start());
        QVERIFY(b.comm().PortOpen());

        FinderDialog dialog(*b.window);
        QSignalSpy finished(&dialog.finder(), &client::Finder::finished);
        QSignalSpy sent(&b.comm().link(), &client::SensorClient::traffic);
        const QString device = b.comm().devicePath();
        QVERIFY(dialog.startSearch());
        QVERIFY(b.comm().PortOpen()); // the window keeps its port
        QVERIFY(finished.wait(10000));
        QVERIFY(!sent.isEmpty()); // the search went over the window's link
        QCOMPARE(b.comm().devicePath(), device);
        QCOMPARE(finished.first().first().toBool(), false);
        // A pseudo-terminal carries bytes at any rate: the first rate tried finds it.
        QCOMPARE(dialog.resultText(), QStringLiteral("找到传感器：4800 波特，地址 35"));
        QVERIFY(b.comm().PortOpen());
        QCOMPARE(b.comm().Settings(), QStringLiteral("19200,N,8,1")); // the window's rate, kept

        dialog.applyFound();
        QCOMPARE(b.text(ctl::txtStationID), QStringLiteral("35"));
        QCOMPARE(b.text(ctl::Combo2), QStringLiteral("4800"));
        QCOMPARE(b.comm().Settings(), QStringLiteral("4800,N,8,1"));

        QSignalSpy judged(&b.window->logic().cycle(), &Cycle::judged);
        QVERIFY(b.click(ctl::comDoOnce));
        QVERIFY(judged.wait(3000));
        QTRY_COMPARE(b.window->lamp(), Lamp::Green);
        QCOMPARE(b.text(ctl::txtValue(0)), QStringLiteral("7.00"));
    }
};

QTEST_MAIN(tst_finderdialog)
#include "tst_finderdialog.moc"
