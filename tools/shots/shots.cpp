// Screenshots of the window (in Chinese and in English) and its tool windows for docs/, taken
// against the virtual sensor: run under a virtual display with tools/shots.sh.

#include "app/simulation.h"
#include "ui/finderdialog.h"
#include "ui/frmmain.h"
#include "ui/language.h"
#include "ui/trafficwindow.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

namespace {

void waitMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QWidget& w, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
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
    waitMs(2500);
    bool ok = save(window, out, QStringLiteral("window.png"));

    phcom::TrafficWindow& traffic = window.trafficWindow();
    traffic.show();
    waitMs(800);
    ok = save(traffic, out, QStringLiteral("traffic.png")) && ok;
    traffic.hide();

    phcom::FinderDialog finder(window);
    finder.show();
    QEventLoop searching;
    QObject::connect(&finder.finder(), &phcom::client::Finder::finished, &searching,
                     &QEventLoop::quit);
    if (finder.startSearch())
        searching.exec();
    waitMs(300);
    ok = save(finder, out, QStringLiteral("finder.png")) && ok;
    finder.hide();

    phcom::language::apply(phcom::language::English);
    window.logic().measurement().comDoOnce_Click(); // a reading in English, status line too
    waitMs(1500);
    ok = save(window, out, QStringLiteral("window-en.png")) && ok;
    return ok ? 0 : 1;
}
