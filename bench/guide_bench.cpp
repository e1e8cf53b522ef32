// guide-bench: the commissioning guide as a technician meets it, played by a script offscreen.
// phcom-sim serves a new pseudo-terminal as COM4 at a rate and address the window does not know
// (4800 baud, address 23); the window starts for the first time (no comm.set), offers the guide,
// and the script goes through its eight steps as an operator would: the sensor found, named,
// its address kept, the calibration read, the electrode checked in three buffers that each
// settle within 10 s (the script plays each buffer through the sensor's control input as the
// electrode's voltage approaching the buffer's), a new neutral offset written, the calibration
// read again and the record saved. The window's own settings are left as a first start has them
// (cyclic reading every 1000 ms, the settling rule's defaults).
//
// Prints every action the script had to make (each click and key; typing names and values
// aside), then the operator's time from the first start to the record saved, how much of it
// the electrodes took to settle, and the machine's load beside it. The goal: at most 12 actions
// and under 3 minutes.
//
//   guide-bench --sim build/sim/phcom-sim [--runs N]

#include "bench/benchutil.h"
#include "commissioning/electrodecheck.h"
#include "transport/commset.h"
#include "ui/electrodedialog.h"
#include "ui/frmmain.h"
#include "ui/guidedialog.h"
#include "ui/language.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace phcom;

namespace {

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2)
                                       : QStringLiteral("?");
}

bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The operator: each click counted and named, typing not.
struct Operator {
    QElapsedTimer clock;
    std::vector<std::string> actions;

    bool click(QWidget* in, const char* name, const char* what) {
        auto* b = in ? in->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
        if (!b || !b->isEnabled() || !b->isVisible()) {
            std::fprintf(stderr, "guide-bench: cannot click %s (%s)\n", name, what);
            return false;
        }
        actions.push_back(std::string(what));
        std::printf("  %6.1f s  action %2zu: %s\n", clock.elapsed() / 1000.0, actions.size(), what);
        b->click();
        return true;
    }
    void type(QWidget* in, const char* name, const QString& text) {
        if (auto* e = in->findChild<QLineEdit*>(QString::fromLatin1(name)))
            e->setText(text);
    }
};

// phcom-sim on a new pseudo-terminal linked as COM4 in a ports directory, driven through its
// standard input.
class Sim {
  public:
    bool start(const QString& program, const QString& link) {
        process_.setProgram(program);
        process_.setArguments({QStringLiteral("--link"), link, QStringLiteral("--address"),
                               QStringLiteral("23"), QStringLiteral("--baud"),
                               QStringLiteral("4800"), QStringLiteral("--ph"),
                               QStringLiteral("7")});
        process_.start();
        if (!process_.waitForStarted(5000))
            return false;
        return waitUntil(
            [this] {
                process_.waitForReadyRead(50);
                out_ += process_.readAllStandardOutput();
                return out_.contains("device:");
            },
            10000);
    }
    void command(const std::string& line) {
        process_.write((line + "\n").c_str());
        process_.waitForBytesWritten(1000);
    }
    ~Sim() {
        process_.terminate();
        process_.waitForFinished(3000);
    }

  private:
    QProcess process_;
    QByteArray out_;
};

// The electrode put into a buffer: its pH approaches the buffer's from where it was, with a
// time constant of 2 s (within 0.7 % of the step after 10 s), then stays.
class Electrode : public QObject {
  public:
    explicit Electrode(Sim& sim) : sim_(sim) {
        connect(&timer_, &QTimer::timeout, this, [this] { step(); });
        timer_.setInterval(250);
    }
    void into(double ph) {
        from_ = at_;
        to_ = ph;
        clock_.start();
        sim_.command("hold");
        step();
        timer_.start();
    }

  private:
    void step() {
        const double t = clock_.elapsed() / 1000.0;
        at_ = t >= 10 ? to_ : to_ + (from_ - to_) * std::exp(-t / 2.0);
        char line[32];
        std::snprintf(line, sizeof line, "ph %.2f", at_);
        sim_.command(line);
        if (t >= 10)
            timer_.stop();
    }
    Sim& sim_;
    QTimer timer_;
    QElapsedTimer clock_;
    double from_ = 7, to_ = 7, at_ = 7;
};

template <class T> T* topLevel(const char* name = nullptr) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w);
            t && t->isVisible() && (!name || t->objectName() == QLatin1String(name)))
            return t;
    return nullptr;
}

struct Run {
    bool ok = false;
    int actions = 0;
    double seconds = 0;
    double settling = 0;
};

Run runOnce(const QString& simProgram) {
    Run run;
    QTemporaryDir ports, settings, config, records;
    qputenv("PHCOM_PORTS", ports.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", config.path().toLocal8Bit());
    CommSet::setDirectoryOverride(settings.path()); // no comm.set: a first start
    GuideDialog::setRecordFolder(records.path());
    Sim sim;
    if (!sim.start(simProgram, QDir(ports.path()).filePath(QStringLiteral("COM4")))) {
        std::fprintf(stderr, "guide-bench: phcom-sim did not start\n");
        return run;
    }
    Electrode electrode(sim);

    Operator op;
    op.clock.start();
    frmMain window;
    window.load();
    window.show();
    using O = GuideDialog::Outcome;
    const auto fail = [&](const char* where) {
        std::fprintf(stderr, "guide-bench: stopped at %s\n", where);
        return run;
    };

    // The offer beside the window on a first start.
    if (!waitUntil([] { return topLevel<QDialog>("frmGuideOffer") != nullptr; }, 5000))
        return fail("the offer");
    if (!op.click(topLevel<QDialog>("frmGuideOffer"), "cmdOpenGuide", "打开调试向导"))
        return fail("the offer");
    GuideDialog* guide = nullptr;
    if (!waitUntil([&] { return (guide = topLevel<GuideDialog>()) != nullptr; }, 5000))
        return fail("opening the guide");

    // 1: the line the guide proposes, searched at every rate.
    if (!op.click(guide, "cmdFind", "1 查找传感器") ||
        !waitUntil([&] { return guide->outcome(GuideDialog::Find) != O::Pending; }, 120000) ||
        guide->outcome(GuideDialog::Find) != O::Done)
        return fail("step 1");
    std::printf("            %s\n", qPrintable(guide->resultText(GuideDialog::Find)));
    op.click(guide, "cmdNext", "下一步");

    // 2: who and where (typed), 3: the address kept.
    op.type(guide, "txtSensorModel", QStringLiteral("PH-8012"));
    op.type(guide, "txtSerialNumber", QStringLiteral("SN 2024-0117"));
    op.type(guide, "txtCustomer", QStringLiteral("华东水务"));
    op.type(guide, "txtSite", QStringLiteral("二号沉淀池"));
    op.type(guide, "txtTechnician", QStringLiteral("王工"));
    op.click(guide, "cmdNext", "2 下一步");
    op.click(guide, "cmdSkip", "3 跳过（地址不改）");

    // 4: read by the guide, which leads on to 5.
    if (!waitUntil([&] { return guide->step() == GuideDialog::Electrode; }, 20000))
        return fail("step 4");

    // 5: three buffers, each taken once its readings show it settled.
    const commissioning::ElectrodeCheck& check = guide->electrodeCheck()->check();
    QElapsedTimer settling;
    for (int i = 0; i < 3; ++i) {
        const double ph = i == 0 ? 4.01 : check.currentPh();
        electrode.into(ph);
        settling.start();
        if (!op.click(guide, i == 0 ? "cmdStart" : "cmdMeasure",
                      i == 0 ? "5 开始检查（第一种缓冲液）" : "5 开始测量（下一种缓冲液）"))
            return fail("step 5");
        if (!waitUntil([&] { return int(check.taken().size()) == i + 1; }, 120000))
            return fail("step 5, waiting for the buffer to settle");
        run.settling += settling.elapsed() / 1000.0;
        std::printf("            buffer pH %.2f taken after %.1f s\n", ph,
                    settling.elapsed() / 1000.0);
    }
    if (guide->outcome(GuideDialog::Electrode) != O::Done)
        return fail("step 5's result");
    std::printf("            %s\n", qPrintable(guide->resultText(GuideDialog::Electrode)));
    op.click(guide, "cmdNext", "下一步");

    // 6: a new neutral offset, written and verified.
    op.type(guide, "txtNewValue(1)", QStringLiteral("3"));
    if (!op.click(guide, "cmdWrite", "6 写入并验证") ||
        !waitUntil([&] { return guide->outcome(GuideDialog::Calibrate) != O::Pending; }, 20000) ||
        guide->outcome(GuideDialog::Calibrate) != O::Done)
        return fail("step 6");
    op.click(guide, "cmdNext", "下一步");

    // 7: read again by the guide, which leads on to 8: the record.
    if (!waitUntil([&] { return guide->step() == GuideDialog::MakeRecord; }, 20000))
        return fail("step 7");
    if (!op.click(guide, "cmdSaveRecord", "8 保存记录") ||
        guide->outcome(GuideDialog::MakeRecord) != O::Done)
        return fail("step 8");

    run.ok = true;
    run.actions = int(op.actions.size());
    run.seconds = op.clock.elapsed() / 1000.0;
    guide->close();
    return run;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString simProgram = QStringLiteral("phcom-sim");
    int runs = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--sim")
            simProgram = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::string(argv[i]) == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    language::apply(language::Chinese);
    // A message box would wait for a click the script does not count: say it and close it.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (auto* box = topLevel<QMessageBox>()) {
            std::fprintf(stderr, "guide-bench: a message box: %s\n", qPrintable(box->text()));
            box->accept();
        }
    });
    boxes.start(200);

    int failures = 0;
    for (int r = 0; r < runs; ++r) {
        std::printf("guide run %d (load %s):\n", r + 1, qPrintable(loadAverage()));
        const Run run = runOnce(simProgram);
        if (!run.ok) {
            ++failures;
            continue;
        }
        std::printf("guide: %d actions (goal at most 12), operator's time %.1f s (goal under "
                    "180 s), of which electrodes settling %.1f s; load %s\n",
                    run.actions, run.seconds, run.settling, qPrintable(loadAverage()));
        std::printf("VALUE guide_actions %d count\nVALUE guide_operator_time %.1f s\n", run.actions,
                    run.seconds);
    }
    return failures == 0 ? 0 : 1;
}
