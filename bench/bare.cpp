// bench-bare: the floor for start-up time and memory, a Qt Widgets program that shows one
// empty window and does nothing else.
//
//   bench-bare --startup     print "SHOWN <ns>" at the window's first paint, then exit
//   bench-bare --hold MS     show the window, run the event loop MS milliseconds, then print
//                            its peak resident set (VmHWM) and exit
//   --chinese                with either: the window shows one line of Chinese in the CJK face
//                            the tool uses for its labels (what a first Chinese text costs)

#include "bench/benchutil.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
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
    bool chinese = false;
    int holdMs = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--startup") == 0)
            startup = true;
        else if (std::strcmp(argv[i], "--chinese") == 0)
            chinese = true;
        else if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc)
            holdMs = std::atoi(argv[++i]);
    }
    QApplication app(argc, argv);
    QWidget window;
    window.resize(800, 600);
    if (chinese) {
        auto* label = new QLabel(QString::fromUtf8("pH 传感器 Modbus RTU 调试工具"), &window);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPointSize(9);
        label->setFont(font);
        label->move(8, 8);
    }
    ShownProbe probe(startup);
    window.installEventFilter(&probe);
    window.show();
    if (holdMs >= 0) {
        QTimer::singleShot(holdMs, &app, [chinese] {
            const std::string name = chinese ? "bare_chinese" : "bare";
            bench::printValue(name + ".peak_rss", double(bench::statusKb("VmHWM")), "kB");
            bench::printValue(name + ".rss", double(bench::statusKb("VmRSS")), "kB");
            bench::printValue(name + ".rss_anon", double(bench::statusKb("RssAnon")), "kB");
            QCoreApplication::quit();
        });
    }
    return app.exec();
}
