// The commissioning guide end to end, as a technician uses it on a sensor of unknown rate and
// address: the virtual sensor answers from address 23 while the window starts on address 1,
// the buffers are played through the sensor's control commands, and the sensor stops
// answering for a moment during the electrode check. The scenario counts the operator's
// clicks (typing the identity and the values aside) and times what the tool does in each step
// (the electrode's settling aside), prints both, and reads the saved record back.

#include "sim/control.h"
#include "tests/e2e/e2ebench.h"
#include "transport/commset.h"
#include "ui/electrodedialog.h"
#include "ui/guidedialog.h"
#include "ui/language.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace phcom;
using namespace phcom::e2e;
using namespace phcom::commissioning;

namespace {

constexpr int kStepWaitMs = 30000;

sim::SensorOptions unknownSensor() {
    sim::SensorOptions o = sensorOptions();
    o.address = 23;
    o.baud = 9600;
    return o;
}

// The operator: every click counted, typing not.
struct Operator {
    GuideDialog* guide = nullptr;
    int clicks = 0;

    bool click(const QString& name) {
        auto* b = guide->findChild<QPushButton*>(name);
        if (!b || !b->isEnabled() || !b->isVisible()) {
            qWarning("cannot click %s: %s", qPrintable(name),
                     !b                ? "none"
                     : !b->isEnabled() ? "disabled"
                                       : "hidden");
            return false;
        }
        ++clicks;
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
    }
    void type(const QString& name, const QString& text) {
        auto* edit = guide->findChild<QLineEdit*>(name);
        QVERIFY2(edit, qPrintable(name));
        edit->clear();
        edit->insert(text); // as typed (keyClicks takes no Chinese)
    }
};

// The texts the tool wrote into a dialog that still hold Chinese: captions, buttons, lists and
// tables (what the operator typed, in the line edits, aside).
QStringList chineseLeft(const QWidget* dialog) {
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    QStringList left;
    auto check = [&left](const QObject* where, const QString& text) {
        if (text.contains(han))
            left << where->objectName() + QLatin1String(": ") + text;
    };
    for (const auto* l : dialog->findChildren<QLabel*>())
        check(l, l->text());
    for (const auto* b : dialog->findChildren<QAbstractButton*>())
        check(b, b->text());
    for (const auto* g : dialog->findChildren<QGroupBox*>())
        check(g, g->title());
    for (const auto* list : dialog->findChildren<QListWidget*>())
        for (int i = 0; i < list->count(); ++i)
            check(list, list->item(i)->text());
    for (const auto* t : dialog->findChildren<QTableWidget*>()) {
        for (int c = 0; c < t->columnCount(); ++c)
            if (const auto* h = t->horizontalHeaderItem(c))
                check(t, h->text());
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (const auto* item = t->item(r, c))
                    check(t, item->text());
    }
    return left;
}

} // namespace

class TestGuide : public QObject {
    Q_OBJECT

  private slots:
    void scenarioFromUnknownSensorToRecord();
    void addressChangedAndVerified();
    void firstStepChoosesTheLine();
};

void TestGuide::scenarioFromUnknownSensorToRecord() {
    QVERIFY(language::apply(language::Chinese)); // before the first window, as main() does
    QTemporaryDir records;
    GuideDialog::setRecordFolder(records.path());
    Bench b(unknownSensor());
    QVERIFY(b.start());

    QAction* open = b.window->toolsMenu()->findChild<QAction*>(QStringLiteral("actGuide"));
    QVERIFY(open);
    open->trigger();
    auto* guide = b.window->findChild<GuideDialog*>(QStringLiteral("frmGuide"));
    QVERIFY(guide && guide->isVisible());
    // A buffer's readings judged over 2 s at the shortest (the window reads once a second).
    guide->findChild<QSpinBox*>(QStringLiteral("spnMinSeconds"))->setValue(2);
    Operator op{guide};
    QList<QPair<QString, qint64>> times;
    QElapsedTimer clock;
    const auto waitFor = [&](int step) {
        QTRY_VERIFY_WITH_TIMEOUT(guide->outcome(step) != GuideDialog::Outcome::Pending,
                                 kStepWaitMs);
    };

    // 1: the window's port offered, the sensor found there at its own rate and address,
    // applied and saved; the result stays until the operator moves on.
    auto* line = guide->findChild<QComboBox*>(QStringLiteral("cboLine"));
    QVERIFY(line);
    QCOMPARE(line->currentData().toInt(), Bench::kPort);
    clock.start();
    QVERIFY(op.click(QStringLiteral("cmdFind")));
    waitFor(GuideDialog::Find);
    times << qMakePair(QStringLiteral("find"), clock.elapsed());
    QCOMPARE(guide->outcome(GuideDialog::Find), GuideDialog::Outcome::Done);
    QCOMPARE(b.text(ctl::txtStationID), QStringLiteral("23"));
    // (A pseudo-terminal carries any rate: the first the finder tries is the one it finds.)
    const int rate = b.comm().link().baud();
    QVERIFY(guide->resultText(GuideDialog::Find).contains(QString::number(rate)));
    QFile commSet(CommSet::writePath());
    QVERIFY(commSet.open(QIODevice::ReadOnly));
    QCOMPARE(commSet.readAll(), QStringLiteral("4,%1\r\n").arg(rate).toLatin1());
    QVERIFY(b.messages.isEmpty()); // the step says it, no box to close
    QTest::qWait(200);
    QCOMPARE(guide->step(), int(GuideDialog::Find));
    QVERIFY(op.click(QStringLiteral("cmdNext")));

    // 2: who and where.
    op.type(QStringLiteral("txtSensorModel"), QStringLiteral("PH-8012"));
    op.type(QStringLiteral("txtSerialNumber"), QStringLiteral("SN 2024-0117"));
    op.type(QStringLiteral("txtCustomer"), QStringLiteral("华东水务"));
    op.type(QStringLiteral("txtSite"), QStringLiteral("二号沉淀池"));
    op.type(QStringLiteral("txtTechnician"), QStringLiteral("王工"));
    QVERIFY(op.click(QStringLiteral("cmdNext")));

    // 3: the sensor moved to address 5, confirmed, read back there; the window follows it.
    guide->findChild<QSpinBox*>(QStringLiteral("spnNewAddress"))->setValue(5);
    QVERIFY(op.click(QStringLiteral("cmdChangeAddress")));
    waitFor(GuideDialog::Address);
    QCOMPARE(guide->outcome(GuideDialog::Address), GuideDialog::Outcome::Done);
    QCOMPARE(b.sensor->address(), 5);
    QTRY_COMPARE(b.text(ctl::txtStationID), QStringLiteral("5"));
    QVERIFY(op.click(QStringLiteral("cmdNext")));

    // 4: the calibration read by the guide on entering the step, which leads on once read.
    clock.restart();
    waitFor(GuideDialog::CalibrationStart);
    times << qMakePair(QStringLiteral("calibration before"), clock.elapsed());
    QCOMPARE(guide->outcome(GuideDialog::CalibrationStart), GuideDialog::Outcome::Done);

    // 5: the three usual buffers, each played on the sensor's control input; one click starts
    // the check and the first buffer's reading. The sensor stops answering while the first is
    // measured, and the check says so and waits for it.
    QTRY_COMPARE(guide->step(), int(GuideDialog::Electrode));
    guide->findChild<QLineEdit*>(QStringLiteral("txtBufferLot(0)"))->setText("B4-2311");
    guide->findChild<QLineEdit*>(QStringLiteral("txtBufferLot(1)"))->setText("B7-2309");
    guide->findChild<QLineEdit*>(QStringLiteral("txtBufferLot(2)"))->setText("B9-2310");
    const ElectrodeCheck& check = guide->electrodeCheck()->check();
    qint64 settling = 0;
    for (const char* ph : {"4.01", "6.86", "9.18"}) {
        QVERIFY(sim::control(*b.sensor, "hold").starts_with("ok"));
        QVERIFY(sim::control(*b.sensor, std::string("ph ") + ph).starts_with("ok"));
        const size_t before = check.taken().size();
        clock.restart();
        QVERIFY(op.click(before == 0 ? QStringLiteral("cmdStart") : QStringLiteral("cmdMeasure")));
        QCOMPARE(check.phase(), CheckPhase::Measuring);
        if (before == 0) {
            QVERIFY(sim::control(*b.sensor, "fault no-reply 4").starts_with("ok"));
            QTRY_VERIFY_WITH_TIMEOUT(check.linkIsDown(), kStepWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!check.linkIsDown(), kStepWaitMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(check.taken().size() == before + 1, kStepWaitMs);
        settling += clock.elapsed();
    }
    QCOMPARE(check.phase(), CheckPhase::Done);
    QCOMPARE(guide->outcome(GuideDialog::Electrode), GuideDialog::Outcome::Done);
    QCOMPARE(check.linkLosses().size(), size_t(1));
    // The slope and verdict stay in sight until the operator moves on.
    QTest::qWait(200);
    QCOMPARE(guide->step(), int(GuideDialog::Electrode));
    QVERIFY(op.click(QStringLiteral("cmdNext")));

    // 6: a new neutral offset, written, echoed and read back.
    QCOMPARE(guide->step(), int(GuideDialog::Calibrate));
    op.type(QStringLiteral("txtNewValue(1)"), QStringLiteral("3"));
    clock.restart();
    QVERIFY(op.click(QStringLiteral("cmdWrite")));
    waitFor(GuideDialog::Calibrate);
    times << qMakePair(QStringLiteral("calibration write"), clock.elapsed());
    QCOMPARE(guide->outcome(GuideDialog::Calibrate), GuideDialog::Outcome::Done);
    QCOMPARE(int(b.sensor->reg(5)), 3);
    QVERIFY(op.click(QStringLiteral("cmdNext")));

    // 7: read again on its own, the change shown, and on to the record.
    clock.restart();
    waitFor(GuideDialog::CalibrationEnd);
    times << qMakePair(QStringLiteral("calibration after"), clock.elapsed());
    QCOMPARE(guide->outcome(GuideDialog::CalibrationEnd), GuideDialog::Outcome::Done);

    // 8: the record.
    QTRY_COMPARE(guide->step(), int(GuideDialog::MakeRecord));
    clock.restart();
    QVERIFY(op.click(QStringLiteral("cmdSaveRecord")));
    times << qMakePair(QStringLiteral("record"), clock.elapsed());
    QCOMPARE(guide->outcome(GuideDialog::MakeRecord), GuideDialog::Outcome::Done);

    qint64 toolMs = 0;
    for (const auto& [step, ms] : times) {
        qInfo("guide: %-20s %6lld ms", qPrintable(step), ms);
        toolMs += ms;
    }
    qInfo("guide: tool time %lld ms, electrode settling %lld ms, operator clicks %d", toolMs,
          settling, op.clicks);
    QVERIFY2(op.clicks <= 12, qPrintable(QString::number(op.clicks)));
    QVERIFY2(toolMs < 30000, qPrintable(QString::number(toolMs)));

    // The JSON saved beside the page, read back.
    QFile json(guide->savedJson());
    QVERIFY(json.open(QIODevice::ReadOnly));
    QString error;
    const auto record = recordFromJson(json.readAll(), &error);
    QVERIFY2(record, qPrintable(error));
    QCOMPARE(record->identity,
             (Identity{"PH-8012", "SN 2024-0117", "华东水务", "二号沉淀池", "王工"}));
    QCOMPARE(record->port, QStringLiteral("COM4"));
    QCOMPARE(record->portDevice, QString::fromStdString(b.sensor->devicePath()));
    QCOMPARE(record->baudRate, rate);
    QCOMPARE(portText(*record),
             QStringLiteral("COM4 = %1, %2 8N1").arg(record->portDevice).arg(rate));
    QCOMPARE(record->addressBefore, std::optional<int>(23));
    const Calibration start{{10000, 0, 10000}};
    const Calibration end{{10000, 3, 10000}};
    QCOMPARE(record->calibrationStart, start);
    QCOMPARE(record->calibrationEnd, end);
    // The address change and the offset, each confirmed and verified.
    std::vector<WriteEntry> guideWrites;
    for (const WriteEntry& w : record->writes) {
        if (w.readBack)
            guideWrites.push_back(w);
    }
    QCOMPARE(record->addressAfter, std::optional<int>(5));
    QCOMPARE(guideWrites.size(), size_t(2));
    QCOMPARE(guideWrites[0].parameter, Parameter::Address);
    QCOMPARE(guideWrites[0].readBack, std::optional<int>(5));
    QCOMPARE(guideWrites[1].parameter, Parameter::NeutralOffset);
    QCOMPARE(guideWrites[1].registerValue, 3);
    QCOMPARE(guideWrites[1].reply, ReplyVerdict::Confirmed);
    QCOMPARE(guideWrites[1].readBack, std::optional<int>(3));
    QCOMPARE(record->electrodeChecks.size(), size_t(1));
    const ElectrodeCheckRecord& c = record->electrodeChecks.front();
    QCOMPARE(c.lots, (std::vector<QString>{"B4-2311", "B7-2309", "B9-2310"}));
    QVERIFY(c.outcome.result);
    QCOMPARE(c.outcome.result->verdict, Verdict::Good);
    QVERIFY(record->linkEvents.size() >= 2);
    QCOMPARE(record->linkEvents.front().kind, LinkEventKind::Lost);
    QCOMPARE(record->linkEvents.back().kind, LinkEventKind::Back);
    QVERIFY(QFile::exists(guide->savedHtml()));
    // One document number, in the JSON, the page and the files' names.
    static const QRegularExpression number(QStringLiteral("^PHC-\\d{8}-\\d{6}-SN2024-0117$"));
    QVERIFY2(record->documentNumber.contains(number), qPrintable(record->documentNumber));
    QVERIFY(QFileInfo(guide->savedHtml()).fileName().contains(record->documentNumber));
    QVERIFY(QFileInfo(guide->savedJson()).fileName().contains(record->documentNumber));
    QFile page(guide->savedHtml());
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(page.readAll()).contains(record->documentNumber));

    // Switched to English at the end, every step's result, the steps and the electrode check
    // within (its table and its verdict) speak English; back in Chinese, Chinese again.
    const QString calibrated = guide->resultText(GuideDialog::Calibrate);
    QVERIFY(language::apply(language::English));
    QCoreApplication::sendPostedEvents();
    QStringList left = chineseLeft(guide);
    for (int step = 0; step < GuideDialog::StepCount; ++step)
        if (guide->resultText(step).contains(QRegularExpression(QStringLiteral("\\p{Han}"))))
            left << QStringLiteral("result %1: %2").arg(step).arg(guide->resultText(step));
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1String("; "))));
    QVERIFY(guide->resultText(GuideDialog::Calibrate) != calibrated);
    QVERIFY(language::apply(language::Chinese));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(guide->resultText(GuideDialog::Calibrate), calibrated);
    GuideDialog::setRecordFolder({});
}

// The address changed by the guide counts once the sensor answers at the new one; the guide's
// later requests go there, and the record keeps the change with its read-back.
void TestGuide::addressChangedAndVerified() {
    Bench b(unknownSensor());
    QVERIFY(b.start());
    b.window->toolsMenu()->findChild<QAction*>(QStringLiteral("actGuide"))->trigger();
    auto* guide = b.window->findChild<GuideDialog*>(QStringLiteral("frmGuide"));
    QVERIFY(guide);
    Operator op{guide};
    QVERIFY(op.click(QStringLiteral("cmdFind")));
    QTRY_VERIFY_WITH_TIMEOUT(guide->outcome(GuideDialog::Find) == GuideDialog::Outcome::Done,
                             kStepWaitMs);
    guide->goTo(GuideDialog::Address);
    QCOMPARE(guide->findChild<QLabel*>(QStringLiteral("lblCurrentAddress"))->text(),
             QStringLiteral("23"));
    guide->findChild<QSpinBox*>(QStringLiteral("spnNewAddress"))->setValue(5);
    QVERIFY(op.click(QStringLiteral("cmdChangeAddress")));
    QTRY_VERIFY_WITH_TIMEOUT(guide->outcome(GuideDialog::Address) != GuideDialog::Outcome::Pending,
                             kStepWaitMs);
    QCOMPARE(guide->outcome(GuideDialog::Address), GuideDialog::Outcome::Done);
    QCOMPARE(b.sensor->address(), 5);
    QCOMPARE(guide->findChild<QLabel*>(QStringLiteral("lblCurrentAddress"))->text(),
             QStringLiteral("5"));
    QCOMPARE(guide->step(), int(GuideDialog::Address)); // the result stays in sight

    // The calibration is read at the new address.
    QVERIFY(op.click(QStringLiteral("cmdNext")));
    QTRY_VERIFY_WITH_TIMEOUT(guide->outcome(GuideDialog::CalibrationStart) !=
                                 GuideDialog::Outcome::Pending,
                             kStepWaitMs);
    QCOMPARE(guide->outcome(GuideDialog::CalibrationStart), GuideDialog::Outcome::Done);
    QCOMPARE(b.lastExchange().request.front(), std::uint8_t(5));
    QTRY_COMPARE(guide->step(), int(GuideDialog::Electrode));

    const Record record = guide->record();
    QCOMPARE(record.addressBefore, std::optional<int>(23));
    QCOMPARE(record.addressAfter, std::optional<int>(5));
    const auto change = std::find_if(record.writes.begin(), record.writes.end(),
                                     [](const WriteEntry& w) { return w.readBack.has_value(); });
    QVERIFY(change != record.writes.end());
    QCOMPARE(change->parameter, Parameter::Address);
    QCOMPARE(change->registerValue, 5);
    QCOMPARE(change->readBack, std::optional<int>(5));
}

// A first start: no saved port, the window on COM1 where no device is. The guide, opened from
// the offer, proposes the port where a device is, opens it in the window, finds the sensor
// there at its rate and address and saves the port and rate. Opened again after a search that
// failed, it starts from what the window has now, not from that search's words.
void TestGuide::firstStepChoosesTheLine() {
    QVERIFY(language::apply(language::Chinese));
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); // the offer not turned off here
    Bench b(unknownSensor(), QByteArray());
    QVERIFY(b.start());
    QVERIFY(!b.comm().PortOpen() || b.comm().CommPort() != Bench::kPort);
    QDialog* offer = nullptr;
    QTRY_VERIFY((offer = b.window->findChild<QDialog*>(QStringLiteral("frmGuideOffer"))));
    QTest::mouseClick(offer->findChild<QPushButton*>(QStringLiteral("cmdOpenGuide")),
                      Qt::LeftButton);
    GuideDialog* guide = nullptr;
    QTRY_VERIFY((guide = b.window->findChild<GuideDialog*>(QStringLiteral("frmGuide"))) &&
                guide->isVisible());
    auto* line = guide->findChild<QComboBox*>(QStringLiteral("cboLine"));
    QCOMPARE(line->count(), 1); // the one port with a device behind it
    QCOMPARE(line->currentData().toInt(), Bench::kPort);
    QVERIFY(line->currentText().contains(QStringLiteral("COM4")));

    // The sensor's device gone: the search fails and says what to do.
    b.sensor->stop();
    Operator op{guide};
    QVERIFY(op.click(QStringLiteral("cmdFind")));
    QTRY_VERIFY_WITH_TIMEOUT(guide->outcome(GuideDialog::Find) != GuideDialog::Outcome::Pending,
                             120000);
    QCOMPARE(guide->outcome(GuideDialog::Find), GuideDialog::Outcome::Failed);
    QVERIFY2(guide->resultText(GuideDialog::Find).contains(QStringLiteral("请")),
             qPrintable(guide->resultText(GuideDialog::Find))); // says what to do
    guide->close();

    // Back, and the guide opened again from the tools menu: nothing of the failed search.
    QVERIFY(b.sensor->start());
    b.window->toolsMenu()->findChild<QAction*>(QStringLiteral("actGuide"))->trigger();
    QTRY_VERIFY(guide->isVisible());
    QCOMPARE(guide->outcome(GuideDialog::Find), GuideDialog::Outcome::Pending);
    QVERIFY(guide->resultText(GuideDialog::Find).isEmpty());
    QVERIFY2(guide->findChild<QLabel*>(QStringLiteral("lblFindPort"))->text().contains("COM4"),
             qPrintable(guide->findChild<QLabel*>(QStringLiteral("lblFindPort"))->text()));

    QVERIFY(op.click(QStringLiteral("cmdFind")));
    QTRY_VERIFY_WITH_TIMEOUT(guide->outcome(GuideDialog::Find) != GuideDialog::Outcome::Pending,
                             kStepWaitMs);
    QCOMPARE(guide->outcome(GuideDialog::Find), GuideDialog::Outcome::Done);
    QVERIFY(b.comm().PortOpen());
    QCOMPARE(b.comm().CommPort(), Bench::kPort);
    QCOMPARE(b.text(ctl::txtStationID), QStringLiteral("23"));
    const int rate = b.comm().link().baud();
    QVERIFY(guide->resultText(GuideDialog::Find).contains(QStringLiteral("COM4")));
    QFile commSet(CommSet::writePath());
    QVERIFY(commSet.open(QIODevice::ReadOnly));
    QCOMPARE(commSet.readAll(), QStringLiteral("4,%1\r\n").arg(rate).toLatin1());
    QVERIFY(b.messages.isEmpty()); // no box: the step says it
    qunsetenv("XDG_CONFIG_HOME");
}

QTEST_MAIN(TestGuide)
#include "tst_e2e_guide.moc"
