// The window's sensor finder, driven against the virtual sensor: the search runs on the
// window's own link (no port hand-off), the sensor is found, and applying it sets the station
// address and the rate the window then reads with. And the window over a network gateway
// (phcom-sim's own, in either mode) with three sensors on its line: readings, calibration and
// an address change through it, the finder listing all three and applying the one chosen,
// and a COM port chosen leaving the gateway.

#include "../e2e/e2ebench.h"
#include "sim/gateway.h"
#include "ui/finderdialog.h"
#include "ui/networkdialog.h"

#include <QCheckBox>
#include <QListWidget>
#include <QSpinBox>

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

        dialog.show();
        dialog.applyFound();
        QVERIFY(!dialog.isVisible()); // applied: the dialog is done
        QCOMPARE(b.text(ctl::txtStationID), QStringLiteral("35"));
        QCOMPARE(b.text(ctl::Combo2), QStringLiteral("4800"));
        QCOMPARE(b.comm().Settings(), QStringLiteral("4800,N,8,1"));

        QSignalSpy judged(&b.window->logic().cycle(), &Cycle::judged);
        QVERIFY(b.click(ctl::comDoOnce));
        QVERIFY(judged.wait(3000));
        QTRY_COMPARE(b.window->lamp(), Lamp::Green);
        QCOMPARE(b.text(ctl::txtValue(0)), QStringLiteral("7.00"));
    }

    void overANetworkGateway_data() {
        QTest::addColumn<bool>("mbap");
        QTest::newRow("modbus tcp") << true;
        QTest::newRow("rtu over tcp") << false;
    }
    void overANetworkGateway() {
        QFETCH(bool, mbap);
        sim::SensorOptions options = e2e::sensorOptions();
        options.busAddresses = {5, 9};
        options.busPh = {4.0, 10.0};
        e2e::Bench b(options);
        QVERIFY(b.start());
        sim::Gateway gateway(mbap ? sim::GatewayMode::ModbusTcp : sim::GatewayMode::RtuOverTcp);
        QVERIFY(gateway.start("127.0.0.1", 0, b.sensor->devicePath()));

        NetworkDialog network(*b.window);
        network.findChild<QLineEdit*>(QStringLiteral("txtHost"))
            ->setText(QStringLiteral("127.0.0.1"));
        network.findChild<QSpinBox*>(QStringLiteral("spnTcpPort"))->setValue(gateway.port());
        auto* mode = network.findChild<QComboBox*>(QStringLiteral("cboMode"));
        mode->setCurrentIndex(mode->findData(mbap ? "mbap" : "tcp"));
        QCOMPARE(network.target(), QString::fromStdString(gateway.url()));
        QVERIFY(network.connectGateway());
        QCOMPARE(b.comm().network(), QString::fromStdString(gateway.url()));
        QVERIFY(b.window->windowTitle().contains(b.comm().network()));
        QVERIFY(b.text(ctl::lblStatus).contains(b.comm().network()));

        // A reading, a calibration row and an address change, through the gateway.
        QSignalSpy judged(&b.window->logic().cycle(), &Cycle::judged);
        QVERIFY(b.click(ctl::comDoOnce));
        QVERIFY(judged.wait(3000));
        QCOMPARE(b.text(ctl::txtValue(0)), QStringLiteral("7.00"));
        QVERIFY(b.click(ctl::cmdREAD(0)));
        QVERIFY(QTest::qWaitFor(
            [&] { return b.text(ctl::txtsetValue(0)) == QLatin1String("1.0000"); }));
        QVERIFY(b.type(ctl::txtSetID(0), QStringLiteral("9")));
        QVERIFY(b.type(ctl::txtSetID(1), QStringLiteral("12")));
        QVERIFY(b.click(ctl::cmdChangeID));
        QVERIFY(QTest::qWaitFor([&] {
            const auto all = b.sensor->addresses();
            return std::find(all.begin(), all.end(), 12) != all.end();
        }));

        // The finder on the gateway: all three, and the one chosen applied.
        FinderDialog finder(*b.window);
        finder.findChild<QCheckBox*>(QStringLiteral("chkFindAll"))->setChecked(true);
        finder.findChild<QSpinBox*>(QStringLiteral("spnLastAddress"))->setValue(15);
        QSignalSpy finished(&finder.finder(), &client::Finder::finished);
        QVERIFY(finder.startSearch());
        QVERIFY(finished.wait(20000));
        auto* list = finder.findChild<QListWidget*>(QStringLiteral("lstFound"));
        QList<int> addresses;
        for (const auto& f : finder.finder().results()) {
            addresses << f.address;
            QCOMPARE(f.rate, 0);
        }
        QCOMPARE(addresses, (QList<int>{1, 5, 12}));
        QCOMPARE(list->count(), 3);
        list->setCurrentRow(1);
        finder.applyFound();
        QCOMPARE(b.text(ctl::txtStationID), QStringLiteral("5"));
        QVERIFY(b.click(ctl::comDoOnce));
        QVERIFY(judged.wait(3000));
        QCOMPARE(b.text(ctl::txtValue(0)), QStringLiteral("4.00"));

        // A COM port chosen leaves the gateway.
        QVERIFY(b.choosePort(e2e::Bench::kPort));
        QVERIFY(b.comm().network().isEmpty());
        QVERIFY(!b.window->windowTitle().contains(QString::fromStdString(gateway.url())));
    }
};

QTEST_MAIN(tst_finderdialog)
#include "tst_finderdialog.moc"
