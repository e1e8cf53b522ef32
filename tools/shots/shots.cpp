// Screenshots of the window (in Chinese and in English) and its tool windows for docs/, taken
// against the virtual sensor: run under a virtual display with tools/shots.sh.

#include "app/simulation.h"
#include "ui/finderdialog.h"
#include "ui/frmmain.h"
#include "ui/language.h"
#include "ui/linesettings.h"
#include "ui/trafficwindow.h"

#include "tools/shots/shotdesk.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The line settings chosen here stay out of the user's own settings file.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    phcom::language::apply(phcom::language::Chinese); // before the first window, as main() does
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));

    phcom::Simulation simulation;
    QString error;
    if (!simulation.start(&error)) {
        std::fprintf(stderr, "shots: %s\n", qPrintable(error));
        return 1;
    }
    phcom::frmMain window;
    window.load();
    simulation.attach(window);
    window.show();
    phcom::shots::waitMs(2500);
    bool ok = phcom::shots::save(window, out, QStringLiteral("window.png"));

    phcom::TrafficWindow& traffic = window.trafficWindow();
    traffic.show();
    phcom::shots::waitMs(800);
    ok = phcom::shots::save(traffic, out, QStringLiteral("traffic.png")) && ok;
    traffic.hide();

    phcom::FinderDialog finder(window);
    finder.show();
    QEventLoop searching;
    QObject::connect(&finder.finder(), &phcom::client::Finder::finished, &searching,
                     &QEventLoop::quit);
    if (finder.startSearch())
        searching.exec();
    phcom::shots::waitMs(300);
    ok = phcom::shots::save(finder, out, QStringLiteral("finder.png")) && ok;
    finder.hide();

    // Two stop bits chosen and applied.
    phcom::LineSettingsDialog line(window);
    line.show();
    auto* stopBits = line.findChild<QComboBox*>(QStringLiteral("cboStopBits"));
    stopBits->setCurrentIndex(stopBits->findData(QStringLiteral("2")));
    line.apply();
    phcom::shots::waitMs(300);
    ok = phcom::shots::save(line, out, QStringLiteral("line-settings.png")) && ok;
    stopBits->setCurrentIndex(stopBits->findData(QStringLiteral("1")));
    line.apply();
    line.hide();

    phcom::language::apply(phcom::language::English);
    window.logic().measurement().comDoOnce_Click(); // a reading in English, status line too
    phcom::shots::waitMs(1500);
    ok = phcom::shots::save(window, out, QStringLiteral("window-en.png")) && ok;
    return ok ? 0 : 1;
}
