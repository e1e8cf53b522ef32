// The screenshots of a window working over a network gateway, for docs/: three virtual sensors
// on one line (pH 7, 4 and 10 at addresses 1, 5 and 9) behind phcom-sim's own Modbus TCP
// gateway; the connection dialog connected (network.png), the window after reading through it,
// the gateway named in its status line (network-window.png), and the finder having
// found all three, the second chosen (finder-bus.png). Run under a virtual display:
//
//   cmake --build build-release --target phcom-shot-network
//   xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-network docs

#include "sim/gateway.h"
#include "ui/finderdialog.h"
#include "ui/frmmain.h"
#include "ui/networkdialog.h"

#include "tools/shots/shotdesk.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <cstdio>

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); // the dialog's remembered fields
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));

    phcom::sim::SensorOptions bus;
    bus.busAddresses = {5, 9};
    bus.busPh = {4.0, 10.0};
    phcom::shots::Desk desk;
    if (!desk.start("networkshot", bus))
        return 1;
    phcom::sim::Gateway gateway(phcom::sim::GatewayMode::ModbusTcp);
    if (!gateway.start("127.0.0.1", 5020, desk.sensor->devicePath()) &&
        !gateway.start("127.0.0.1", 0, desk.sensor->devicePath())) {
        std::fprintf(stderr, "networkshot: %s\n", gateway.lastError().c_str());
        return 1;
    }

    phcom::frmMain window;
    window.load();
    window.show();
    phcom::shots::waitMs(500);

    phcom::NetworkDialog network(window);
    network.findChild<QLineEdit*>(QStringLiteral("txtHost"))->setText(QStringLiteral("127.0.0.1"));
    network.findChild<QSpinBox*>(QStringLiteral("spnTcpPort"))->setValue(gateway.port());
    network.show();
    if (!network.connectGateway()) {
        std::fprintf(stderr, "networkshot: %s\n", qPrintable(network.stateText()));
        return 1;
    }
    phcom::shots::waitMs(300);
    bool ok = phcom::shots::save(network, out, QStringLiteral("network.png"));
    network.close();

    window.logic().polling().cmdOneM_Click();
    phcom::shots::waitMs(2500);
    // Connecting again stops the polling and says in the status line what the window is on;
    // the readings stay in their boxes. (The caption names the gateway too, but a widget's
    // picture has no caption.)
    network.connectGateway();
    phcom::shots::waitMs(300);
    ok = phcom::shots::save(window, out, QStringLiteral("network-window.png")) && ok;

    phcom::FinderDialog finder(window);
    finder.findChild<QCheckBox*>(QStringLiteral("chkFindAll"))->setChecked(true);
    finder.findChild<QSpinBox*>(QStringLiteral("spnLastAddress"))->setValue(12);
    finder.show();
    QEventLoop done;
    QObject::connect(&finder.finder(), &phcom::client::Finder::finished, &done, &QEventLoop::quit);
    if (!finder.startSearch())
        return 1;
    done.exec();
    finder.findChild<QListWidget*>(QStringLiteral("lstFound"))->setCurrentRow(1);
    phcom::shots::waitMs(300);
    ok = phcom::shots::save(finder, out, QStringLiteral("finder-bus.png")) && ok;
    return ok ? 0 : 1;
}
