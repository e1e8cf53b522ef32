// The screenshots of the commissioning guide for docs/, one per step, in Chinese or English
// (docs/guide-<n>-<lang>.png; with a third argument, a suffix for the file names of a run at
// another scale, e.g. "-200" under QT_SCALE_FACTOR=2): the guide driven against the virtual
// sensor on COM1 at address 23, the buffers played through the sensor's control commands, the
// voltage judged as in the field; the electrode check also while it gathers readings, while the
// sensor does not answer and after a minute of drift. The guide opens at the size it takes on
// the screen it is given, so that the pictures show what fits. Leaves the record it saves in
// docs/ (guide-record-<lang>.html and .json) on the run at 100 %. Run under a virtual display:
//
//   cmake --build build-release --target phcom-shot-guide
//   xvfb-run -a -s "-screen 0 1366x768x24" build-release/tools/shots/phcom-shot-guide docs zh
//   QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 1920x1080x24" (the same) docs zh -200

#include "commissioning/electrodecheck.h"
#include "form/controls.h"
#include "session/sessionrecorder.h"
#include "sim/control.h"
#include "ui/electrodedialog.h"
#include "ui/frmmain.h"
#include "ui/guidedialog.h"
#include "ui/language.h"

#include "tools/shots/shotdesk.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <cstdio>
#include <functional>

using namespace phcom;

namespace {

bool waitUntil(const std::function<bool()>& done, int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
        if (done())
            return true;
        shots::waitMs(100);
    }
    return done();
}

void click(QWidget& in, const char* name) {
    if (auto* b = in.findChild<QPushButton*>(QString::fromLatin1(name)))
        b->click();
    else
        std::fprintf(stderr, "guideshot: no %s\n", name);
}

void type(QWidget& in, const char* name, const QString& text) {
    if (auto* e = in.findChild<QLineEdit*>(QString::fromLatin1(name)))
        e->setText(text);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));
    const QString lang = argc > 2 ? QString::fromLocal8Bit(argv[2]) : language::Chinese;
    const QString scale = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    language::apply(lang);
    const bool zh = lang == language::Chinese;

    shots::Desk desk;
    if (!desk.start("guideshot"))
        return 1;
    sim::VirtualSensor& sensor = *desk.sensor;
    sensor.setAddress(23);
    QTemporaryDir records;
    GuideDialog::setRecordFolder(records.path());
    // As on `phcom --simulate`: the electrode step offers "模拟：放入缓冲液".
    GuideDialog::setBufferPlayer([&sensor](double ph) {
        sim::control(sensor, "hold");
        sim::control(sensor, "ph " + std::to_string(ph));
    });

    // A message box the window opens is read and closed by the operator (and named here).
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                std::fprintf(stderr, "guideshot: closed box: %s\n", qPrintable(box->text()));
                box->accept();
            }
    });
    closer.start(500);

    frmMain window;
    window.load();
    window.show();
    shots::waitMs(500);

    GuideDialog guide(window, window.findChild<SessionRecorder*>(QStringLiteral("sessionRecorder")),
                      &window);
    guide.show();
    guide.move(0, 0);
    const auto shot = [&](int n, const char* extra = "") {
        shots::waitMs(400);
        return shots::save(
            guide, out, QStringLiteral("guide-%1%2-%3%4.png").arg(n).arg(extra).arg(lang, scale));
    };
    const auto outcome = [&](int step) { return guide.outcome(step); };
    using O = GuideDialog::Outcome;

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::fprintf(stderr, "guideshot: finding\n");
    click(guide, "cmdFind");
    waitUntil([&] { return outcome(GuideDialog::Find) != O::Pending; }, 60000);
    shot(1);

    guide.goTo(GuideDialog::Identify);
    type(guide, "txtSensorModel", QStringLiteral("PH-8012"));
    type(guide, "txtSerialNumber", QStringLiteral("SN 2024-0117"));
    type(guide, "txtCustomer", zh ? QStringLiteral("华东水务") : QStringLiteral("East Water"));
    type(guide, "txtSite", zh ? QStringLiteral("二号沉淀池") : QStringLiteral("Settling tank 2"));
    type(guide, "txtTechnician", zh ? QStringLiteral("王工") : QStringLiteral("Wang"));
    guide.findChild<QPlainTextEdit*>(QStringLiteral("txtNotes"))
        ->setPlainText(zh ? QStringLiteral("新装传感器，电缆 15 m。")
                          : QStringLiteral("New sensor, 15 m cable."));
    shot(2);

    // The address is changed last (step 3's picture is taken then): the window's cyclic
    // reading, which the electrode check uses, stays on the address it found.
    guide.goTo(GuideDialog::CalibrationStart);
    waitUntil([&] { return outcome(GuideDialog::CalibrationStart) != O::Pending; }, 10000);
    guide.goTo(GuideDialog::CalibrationStart);
    shot(4);

    guide.goTo(GuideDialog::Electrode);
    const commissioning::ElectrodeCheck& check = guide.electrodeCheck()->check();
    type(guide, "txtBufferLot(0)", QStringLiteral("B4-2311"));
    type(guide, "txtBufferLot(1)", QStringLiteral("B6-2309"));
    type(guide, "txtBufferLot(2)", QStringLiteral("B9-2302"));
    shot(5, "a");
    // The first buffer, with an electrode that drifts: after a minute the check says what to do.
    sim::control(sensor, "release");
    sim::control(sensor, "ph 4.01");
    sim::control(sensor, "drift -0.05");
    click(guide, "cmdStart");
    shots::waitMs(5000);
    shot(5, "b"); // gathering readings
    shots::waitMs(58000);
    shot(5, "e"); // a minute without settling: the advice
    sim::control(sensor, "hold");
    sim::control(sensor, "ph 4.01");
    sim::control(sensor, "fault no-reply 6");
    waitUntil([&] { return check.linkIsDown(); }, 15000);
    shot(5, "c"); // the sensor does not answer
    waitUntil([&] { return !check.linkIsDown(); }, 15000);
    waitUntil([&] { return check.taken().size() == 1; }, 90000);
    for (int i = 1; i < 3; ++i) {
        click(guide, "cmdPlayBuffer");
        waitUntil([&] { return int(check.taken().size()) == i + 1; }, 90000);
    }
    shots::waitMs(500);
    shot(5, "d");
    if (zh && scale.isEmpty()) // the electrode check as the tools menu opens it is the same panel
        shots::save(*guide.electrodeCheck(), out, QStringLiteral("electrode.png"));

    guide.goTo(GuideDialog::Calibrate);
    type(guide, "txtNewValue(1)", QStringLiteral("3"));
    click(guide, "cmdWrite");
    waitUntil([&] { return outcome(GuideDialog::Calibrate) != O::Pending; }, 10000);
    shot(6);

    guide.goTo(GuideDialog::CalibrationEnd);
    waitUntil([&] { return outcome(GuideDialog::CalibrationEnd) != O::Pending; }, 10000);
    guide.goTo(GuideDialog::CalibrationEnd);
    shot(7);

    guide.goTo(GuideDialog::Address);
    guide.findChild<QSpinBox*>(QStringLiteral("spnNewAddress"))->setValue(5);
    click(guide, "cmdChangeAddress");
    waitUntil([&] { return outcome(GuideDialog::Address) != O::Pending; }, 10000);
    shot(3);

    guide.goTo(GuideDialog::MakeRecord);
    click(guide, "cmdSaveRecord");
    shot(8);
    if (!scale.isEmpty())
        return 0;
    for (const QString& from : {guide.savedHtml(), guide.savedJson()}) {
        const QString to =
            out.filePath(QStringLiteral("guide-record-%1.%2").arg(lang, QFileInfo(from).suffix()));
        QFile::remove(to);
        if (!QFile::copy(from, to))
            std::fprintf(stderr, "guideshot: cannot copy %s\n", qPrintable(from));
    }
    return 0;
}
