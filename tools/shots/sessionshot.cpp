// The screenshots of one session with several sensors, for docs/: the window right after it
// went from the serial sensor at address 1 to a network gateway with two more sensors behind
// it (its values greyed as stale,
// the lamp no longer green: session-target.png), and the trend window after readings of the
// serial sensor and of two sensors behind the gateway, each kept apart and chosen in its list
// (trend-devices.png, its list open over the chart: trend-devices-list.png). Run under a
// virtual display:
//
//   cmake --build build-release --target phcom-shot-session
//   xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-session docs

#include "form/controls.h"
#include "sim/gateway.h"
#include "ui/frmmain.h"
#include "ui/networkdialog.h"
#include "ui/trendtools.h"
#include "ui/trendwindow.h"

#include "tools/shots/shotdesk.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <cstdio>

namespace {
// Polls `address` for `ms`, as the operator does with 循环 and 停止.
void pollAt(phcom::frmMain& window, int address, int ms) {
    window.setText(phcom::ctl::txtStationID, QString::number(address));
    window.setText(phcom::ctl::txtTimerSet, QStringLiteral("200"));
    window.logic().polling().cmdOneM_Click();
    phcom::shots::waitMs(ms);
    window.logic().polling().cmdStopOnce_Click();
    phcom::shots::waitMs(300);
}
} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));

    // The serial sensor at address 1 on COM1, and a line of its own behind the gateway with
    // two sensors at 7 and 8.
    phcom::shots::Desk desk;
    if (!desk.start("sessionshot"))
        return 1;
    phcom::sim::SensorOptions far;
    far.address = 7;
    far.solutionPh = 4.0;
    far.busAddresses = {8};
    far.busPh = {10.0};
    phcom::sim::VirtualSensor behind(far);
    if (!behind.start()) {
        std::fprintf(stderr, "sessionshot: %s\n", behind.lastError().c_str());
        return 1;
    }
    phcom::sim::Gateway gateway(phcom::sim::GatewayMode::RtuOverTcp);
    if (!gateway.start("127.0.0.1", 0, behind.devicePath())) {
        std::fprintf(stderr, "sessionshot: %s\n", gateway.lastError().c_str());
        return 1;
    }

    phcom::frmMain window;
    window.load();
    window.show();
    phcom::shots::waitMs(500);
    pollAt(window, 1, 4000);

    phcom::NetworkDialog network(window);
    network.findChild<QLineEdit*>(QStringLiteral("txtHost"))->setText(QStringLiteral("127.0.0.1"));
    network.findChild<QSpinBox*>(QStringLiteral("spnTcpPort"))->setValue(gateway.port());
    auto* mode = network.findChild<QComboBox*>(QStringLiteral("cboMode"));
    mode->setCurrentIndex(mode->findData("tcp"));
    if (!network.connectGateway()) {
        std::fprintf(stderr, "sessionshot: %s\n", qPrintable(network.stateText()));
        return 1;
    }
    phcom::shots::waitMs(300);
    bool ok = phcom::shots::save(window, out, QStringLiteral("session-target.png"));

    pollAt(window, 7, 4000);
    pollAt(window, 8, 4000);
    phcom::TrendWindow& trend = phcom::trendTools(window)->trendWindow();
    trend.resize(900, 640);
    trend.show();
    phcom::shots::waitMs(1500);
    ok = phcom::shots::save(trend, out, QStringLiteral("trend-devices.png")) && ok;
    auto* devices = trend.findChild<QComboBox*>(QStringLiteral("cboDevice"));
    devices->showPopup();
    phcom::shots::waitMs(400);
    // The list opens around the current item, above the window's top where it must.
    const QRect area = QRect(trend.mapToGlobal(QPoint(0, 0)), trend.frameSize())
                           .adjusted(0, -80, 0, 0)
                           .intersected(trend.screen()->geometry());
    ok = phcom::shots::grabScreen(trend, area, out, QStringLiteral("trend-devices-list.png")) && ok;
    return ok ? 0 : 1;
}
