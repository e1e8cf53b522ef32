// One session under the window: the sensor it is with, and what follows when that changes. The
// virtual sensor on COM4 answers at 1, and at 7 and 8 as two more sensors on its bus; the
// same line is reached over the virtual sensor's network gateway as well.

#include "client/finder.h"
#include "sim/gateway.h"
#include "tests/e2e/e2ebench.h"
#include "ui/finderdialog.h"
#include "ui/networkdialog.h"

#include <QCheckBox>
#include <QSpinBox>

using namespace phcom;
using namespace phcom::e2e;

namespace {

constexpr quint32 kBlack = 0x000000;
constexpr quint32 kStale = 0x909090;

sim::SensorOptions threeSensors() {
    sim::SensorOptions o = sensorOptions();
    o.busAddresses = {7, 8};
    o.busPh = {4.0, 10.0};
    return o;
}

quint32 colourOf(Bench& b, int slot) {
    auto* box = b.find<QLineEdit>(ctl::txtValue(slot));
    return box ? box->palette().color(QPalette::Text).rgb() & 0xFFFFFF : 1;
}

// The network dialog's fields set to the gateway, as the operator types them.
void aim(NetworkDialog& network, const sim::Gateway& gateway) {
    network.findChild<QLineEdit*>(QStringLiteral("txtHost"))->setText(QStringLiteral("127.0.0.1"));
    network.findChild<QSpinBox*>(QStringLiteral("spnTcpPort"))->setValue(gateway.port());
    auto* mode = network.findChild<QComboBox*>(QStringLiteral("cboMode"));
    mode->setCurrentIndex(mode->findData("tcp"));
}

// One measurement read from the window at `address`, judged.
bool readAt(Bench& b, int address) {
    QSignalSpy judged(&b.window->logic().cycle(), &Cycle::judged);
    return b.type(ctl::txtStationID, QString::number(address)) && b.click(ctl::comDoOnce) &&
           judged.wait(3000);
}

} // namespace

class tst_e2e_session : public QObject {
    Q_OBJECT
  private slots:
    // To a gateway and back: the values of the sensor before are stale at once and the lamp
    // leaves green; going back to the serial line reopens the port the window came from.
    void targetChange() {
        Bench b(threeSensors());
        QVERIFY(b.start());
        QVERIFY(readAt(b, 1));
        QTRY_COMPARE(b.window->lamp(), Lamp::Green);
        QCOMPARE(b.text(ctl::txtValue(0)), QStringLiteral("7.00"));
        QCOMPARE(colourOf(b, 0), kBlack);

        sim::Gateway gateway(sim::GatewayMode::RtuOverTcp);
        QVERIFY(gateway.start("127.0.0.1", 0, b.sensor->devicePath()));
        NetworkDialog network(*b.window);
        aim(network, gateway);
        QVERIFY(network.connectGateway());
        QCOMPARE(b.window->logic().session().device().target,
                 QString::fromStdString(gateway.url()));
        for (int slot = 0; slot < 3; ++slot)
            QCOMPARE(colourOf(b, slot), kStale);
        QVERIFY(b.window->lamp() != Lamp::Green);
        QVERIFY(readAt(b, 7));
        QTRY_COMPARE(b.window->lamp(), Lamp::Green);
        QCOMPARE(b.text(ctl::txtValue(0)), QStringLiteral("4.00"));

        // The gateway lets go of the line before the window takes it again.
        gateway.stop();
        network.disconnectGateway();
        QVERIFY(b.comm().network().isEmpty());
        QCOMPARE(b.find<QComboBox>(ctl::Combo1)->currentText(), QStringLiteral("COM4"));
        QVERIFY(b.comm().PortOpen());
        QCOMPARE(b.window->logic().session().device().target, QStringLiteral("COM4"));
        QCOMPARE(colourOf(b, 0), kStale);
        QVERIFY(b.window->lamp() != Lamp::Green);
        QVERIFY(readAt(b, 1));
        QTRY_COMPARE(b.window->lamp(), Lamp::Green);
        QCOMPARE(b.text(ctl::txtValue(0)), QStringLiteral("7.00"));
    }

    // The trend keeps the readings of each sensor apart: serial address 1, then the gateway's
    // 7 and 8, each a part of its own, none drawn into another's line or statistics.
    void devicesApartInTheTrend() {
        Bench b(threeSensors());
        QVERIFY(b.start());
        for (int i = 0; i < 2; ++i)
            QVERIFY(readAt(b, 1));
        sim::Gateway gateway(sim::GatewayMode::RtuOverTcp);
        QVERIFY(gateway.start("127.0.0.1", 0, b.sensor->devicePath()));
        NetworkDialog network(*b.window);
        aim(network, gateway);
        QVERIFY(network.connectGateway());
        for (int address : {7, 7, 8, 8, 8})
            QVERIFY(readAt(b, address));
        const SessionTrend& trend = b.window->logic().session().trend();
        QStringList parts;
        for (int i = 0; i < trend.partCount(); ++i) {
            const auto& part = trend.part(i);
            const auto ph =
                part.store.stats(analysis::Channel::Ph, analysis::IndexRange{0, part.store.size()});
            parts << QStringLiteral("%1/%2 n=%3 pH %4..%5")
                         .arg(part.device.target.startsWith(u"tcp") ? "tcp" : part.device.target)
                         .arg(part.device.address)
                         .arg(part.store.size())
                         .arg(ph ? ph->min : -1, 0, 'f', 2)
                         .arg(ph ? ph->max : -1, 0, 'f', 2);
        }
        QCOMPARE(parts, (QStringList{"COM4/1 n=2 pH 7.00..7.00", "tcp/7 n=2 pH 4.00..4.00",
                                     "tcp/8 n=3 pH 10.00..10.00"}));
    }

    // A search's probes are its own: whatever they bring back (here a sensor at 7 with
    // another pH) reaches neither the window's boxes nor its reply dump, counters or trend.
    void probesStayOutOfTheWindow() {
        Bench b(threeSensors());
        QVERIFY(b.start());
        QVERIFY(readAt(b, 1));
        QTRY_COMPARE(b.window->lamp(), Lamp::Green);
        const QString dump = b.text(ctl::txtState);
        const QString events = b.text(ctl::lblErrCounter);
        FinderDialog finder(*b.window);
        finder.findChild<QCheckBox*>(QStringLiteral("chkAllRates"))->setChecked(false);
        finder.findChild<QCheckBox*>(QStringLiteral("chkFindAll"))->setChecked(true);
        finder.findChild<QSpinBox*>(QStringLiteral("spnLastAddress"))->setValue(8);
        QSignalSpy finished(&finder.finder(), &client::Finder::finished);
        QVERIFY(finder.startSearch());
        QVERIFY(finished.wait(20000));
        QSet<int> found;
        for (const auto& f : finder.finder().results())
            found << f.address;
        QCOMPARE(found, (QSet<int>{1, 7, 8}));
        Bench::settle();
        QCOMPARE(b.text(ctl::txtValue(0)), QStringLiteral("7.00"));
        QCOMPARE(b.text(ctl::txtState), dump);
        QCOMPARE(b.text(ctl::lblErrCounter), events);
        QCOMPARE(b.window->logic().session().trend().store().size(), std::size_t(1));
        QCOMPARE(b.window->logic().session().device().address, 1);
    }

    // What another front end (the guide, a tool window) confirms over the link shows in the
    // window's boxes: a calibration row written, the sensor's new address.
    void othersConfirmedWritesShow() {
        Bench b(threeSensors());
        QVERIFY(b.start());
        QVERIFY(readAt(b, 1));
        client::SensorClient& link = b.comm().link();
        QSignalSpy done(&link, &client::SensorClient::finished);
        QObject other;
        const client::Send how{&other, 0, client::WhenBusy::Queue};
        QVERIFY2(link.writeParameter(1, 0, 1.2345, how), qPrintable(link.errorString()));
        QVERIFY(done.wait(3000));
        QTRY_COMPARE(b.text(ctl::txtsetValue(0)), QStringLiteral("1.2345"));
        QVERIFY2(link.changeAddress(1, 12, how), qPrintable(link.errorString()));
        QVERIFY(done.wait(3000));
        QTRY_COMPARE(b.text(ctl::txtStationID), QStringLiteral("12"));
        QCOMPARE(b.window->logic().session().device().address, 12);
        QVERIFY(readAt(b, 12));
        QTRY_COMPARE(b.window->lamp(), Lamp::Green);
    }
};

QTEST_MAIN(tst_e2e_session)
#include "tst_e2e_session.moc"
