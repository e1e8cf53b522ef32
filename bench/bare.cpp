// bench-bare: the floor for start-up time and memory, a Qt Widgets program that shows one
// empty window and does nothing else.
//
//   bench-bare --startup     print "SHOWN <ns>" at the window's first paint, then exit
//   bench-bare --hold MS     show the window, run the event loop MS milliseconds, then print
//                            its peak resident set (VmHWM) and exit

#include "benchutil.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstring>

namespace {

// Reports the first paint of the window, then quits when asked to.
class ShownProbe : public QObject {
  public:
    explicit ShownProbe(bool quit) : quit_(quit) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!done_ && e->type() == QEvent::Paint) {
            done_ = true;
            std::printf("SHOWN %lld\n", static_cast<long long>(bench::nowNs()));
            std::fflush(stdout);
            if (quit_)
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(o, e);
    }

  private:
    bool quit_;
    bool done_ = false;
};

} // namespace

int main(int argc, char** argv) {
    bool startup = false;
    int holdMs = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--startup") == 0)
            startup = true;
        else if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc)
            holdMs = std::atoi(argv[++i]);
    }
    QApplication app(argc, argv);
    QWidget window;
    window.resize(800, 600);
    ShownProbe probe(startup);
    window.installEventFilter(&probe);
    window.show();
    if (holdMs >= 0) {
        QTimer::singleShot(holdMs, &app, [] {
            bench::printValue("bare.peak_rss", double(bench::statusKb("VmHWM")), "kB");
            bench::printValue("bare.rss", double(bench::statusKb("VmRSS")), "kB");
            bench::printValue("bare.rss_anon", double(bench::statusKb("RssAnon")), "kB");
            QCoreApplication::quit();
        });
    }
    return app.exec();
}
