// The electrode check dialog, opened from the tools menu and driven as an operator would,
// against the virtual sensor: its model puts the electrode voltage on the Nernst slope
// (59.16 mV/pH) around a bias of 500 mV, so the slope and offset the check finds are known.

#include "tests/e2e/e2ebench.h"
#include "tests/e2e/linkloss.h"
#include "ui/electrodedialog.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace phcom;
using namespace phcom::e2e;
using namespace phcom::commissioning;

Q_DECLARE_METATYPE(Verdict)

namespace {

constexpr int kBufferWaitMs = 20000;

QString prompt(double ph) {
    return QStringLiteral("请将电极放入缓冲液 pH %1").arg(ph, 0, 'f', 2);
}

// Opens the check from the tools menu: the dialog shown.
ElectrodeDialog* openCheck(Bench& b) {
    QAction* action =
        b.window->toolsMenu()->findChild<QAction*>(QStringLiteral("actElectrodeCheck"));
    if (!action)
        return nullptr;
    action->trigger();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<ElectrodeDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

template <class T> T* child(QWidget* dialog, const QString& name) {
    return dialog->findChild<T*>(name);
}

QString labelText(QWidget* dialog, const QString& name) {
    auto* l = child<QLabel>(dialog, name);
    return l ? l->text() : QStringLiteral("<no %1>").arg(name);
}

bool click(QWidget* dialog, const QString& name) {
    auto* button = child<QPushButton>(dialog, name);
    if (!button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// Names the buffers in the setup: their number, then each pH typed over the box's text.
bool chooseBuffers(QWidget* dialog, const QList<double>& phs) {
    child<QComboBox>(dialog, QStringLiteral("cboBufferCount"))->setCurrentIndex(phs.size() == 3);
    for (int slot = 0; slot < phs.size(); ++slot) {
        auto* box = child<QComboBox>(dialog, QStringLiteral("cboBuffer(%1)").arg(slot));
        QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
        if (!std::isnan(phs[slot]))
            QTest::keyClicks(box->lineEdit(), QString::number(phs[slot], 'f', 2));
    }
    return true;
}

// The seconds of readings the stability says it has gathered in this buffer; -1 when it says
// something else.
int gatheredSeconds(QWidget* dialog) {
    static const QRegularExpression gathered(QStringLiteral("^收集数据 (\\d+)/"));
    const QRegularExpressionMatch m =
        gathered.match(labelText(dialog, QStringLiteral("lblStability")));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool onlyReads(const Bench& b) {
    for (const sim::Exchange& ex : b.sensor->log()) {
        if (ex.request.size() > 1 && ex.request[1] != 0x03)
            return false;
    }
    return true;
}

} // namespace

class tst_e2e_electrode : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void checkAgainstTheModel_data();
    void checkAgainstTheModel();
    void acceptEarlyAndCancel();
    void refusesBuffersThatGiveNoSlope_data();
    void refusesBuffersThatGiveNoSlope();
    void lostLinkStopsTheHold_data();
    void lostLinkStopsTheHold();

  private:
    QTemporaryDir data_;
};

void tst_e2e_electrode::initTestCase() {
    // The session journals go here, not into the user's data folder.
    qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
}

void tst_e2e_electrode::checkAgainstTheModel_data() {
    QTest::addColumn<QList<double>>("phs");
    QTest::addColumn<double>("temperature");
    QTest::addColumn<double>("zero");
    QTest::addColumn<double>("percent"); // of the ideal slope at the temperature
    QTest::addColumn<double>("offset");
    QTest::addColumn<Verdict>("verdict");

    // The model's electrode is ideal at 25 °C: 59.16 mV/pH, 0 mV at pH 7 once the bias is off.
    QTest::newRow("three buffers at 25 °C")
        << QList<double>{4.01, 6.86, 9.18} << 25.0 << 500.0 << 100.0 << 0.0 << Verdict::Good;
    // At 50 °C the ideal slope is 64.12 mV/pH: the same electrode reaches 92.3 % of it.
    QTest::newRow("two buffers at 50 °C")
        << QList<double>{4.01, 7.00} << 50.0 << 500.0 << 92.27 << 0.0 << Verdict::CleanOrCheck;
    // Without the sensor's bias taken off, the offset is the bias itself.
    QTest::newRow("zero left at 0 mV")
        << QList<double>{7.00, 10.01} << 25.0 << 0.0 << 100.0 << 500.0 << Verdict::Replace;
}

void tst_e2e_electrode::checkAgainstTheModel() {
    QFETCH(QList<double>, phs);
    QFETCH(double, temperature);
    QFETCH(double, zero);
    QFETCH(double, percent);
    QFETCH(double, offset);
    QFETCH(Verdict, verdict);

    Bench b;
    QVERIFY2(b.start(), b.sensor->lastError().c_str());
    QVERIFY(b.type(ctl::txtTimerSet, "100"));
    QTimer& polling = b.window->logic().polling().Timer2();
    QVERIFY(!polling.isActive());

    ElectrodeDialog* dialog = openCheck(b);
    QVERIFY(dialog);
    QSignalSpy completed(dialog, &ElectrodeDialog::checkCompleted);
    QVERIFY(chooseBuffers(dialog, phs));
    child<QDoubleSpinBox>(dialog, QStringLiteral("spnTemperature"))->setValue(temperature);
    child<QDoubleSpinBox>(dialog, QStringLiteral("spnZeroMv"))->setValue(zero);
    child<QSpinBox>(dialog, QStringLiteral("spnMinSeconds"))->setValue(2);

    QList<double> expectedMv;
    auto* table = child<QTableWidget>(dialog, QStringLiteral("tblReadings"));
    for (int i = 0; i < phs.size(); ++i) {
        // The electrode goes into the buffer, then the operator starts the check (the first
        // buffer's reading with it) or the next buffer's measurement.
        b.sensor->setSolutionPh(phs[i]);
        expectedMv << b.sensor->reg(1);
        if (i == 0) {
            QVERIFY(click(dialog, QStringLiteral("cmdStart")));
            QVERIFY(polling.isActive()); // the check reads cyclically
            QVERIFY(!child<QPushButton>(dialog, QStringLiteral("cmdMeasure"))->isEnabled());
        } else {
            QVERIFY(click(dialog, QStringLiteral("cmdMeasure")));
        }
        QCOMPARE(labelText(dialog, QStringLiteral("lblPrompt")), prompt(phs[i]));
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), i + 1, kBufferWaitMs);
        QCOMPARE(table->item(i, 2)->text(), QStringLiteral("稳定"));
    }

    QCOMPARE(completed.count(), 1);
    QVERIFY(!polling.isActive()); // back as the operator left it
    const auto& check = dialog->lastCheck();
    QVERIFY(check);
    QCOMPARE(check->buffers.size(), std::size_t(phs.size()));
    for (int i = 0; i < phs.size(); ++i) {
        QCOMPARE(check->buffers[i].point.ph, phs[i]);
        QCOMPARE(check->buffers[i].point.mv, expectedMv[i]); // frozen: every reading the same
        QVERIFY(!check->buffers[i].acceptedEarly);
    }
    QCOMPARE(check->temperatureC, temperature);
    QCOMPARE(check->zeroMv, zero);
    QVERIFY(check->thresholds == Thresholds{});
    const auto& r = check->outcome.result;
    QVERIFY(r);
    // Whole millivolts cost the fit a little: within 0.3 mV/pH and 0.6 mV.
    QVERIFY2(qAbs(r->slopeMvPerPh - 59.16) < 0.3, qPrintable(QString::number(r->slopeMvPerPh)));
    QVERIFY2(qAbs(r->slopePercent - percent) < 0.5, qPrintable(QString::number(r->slopePercent)));
    QVERIFY2(qAbs(r->offsetMv - offset) < 0.6, qPrintable(QString::number(r->offsetMv)));
    QCOMPARE(r->nernstMvPerPh, nernstSlope(temperature));
    QCOMPARE(r->verdict, verdict);
    QCOMPARE(labelText(dialog, QStringLiteral("lblVerdict")), verdictLabel(verdict));
    QVERIFY(labelText(dialog, QStringLiteral("lblResult"))
                .contains(QStringLiteral("%1 mV/pH").arg(r->slopeMvPerPh, 0, 'f', 2)));
    QCOMPARE(labelText(dialog, QStringLiteral("lblThresholds")), thresholdsText(Thresholds{}));
    // The check only reads: nothing was written to the sensor.
    QVERIFY(onlyReads(b));
    QCOMPARE(b.sensor->reg(5), std::uint16_t(0));
    QCOMPARE(b.messageTexts(), QStringList());
}

// Cyclic reading the operator started keeps running through the check and after it; a buffer
// taken early is marked; closing the dialog mid-check abandons it, and cyclic reading the
// check started stops with it.
void tst_e2e_electrode::acceptEarlyAndCancel() {
    Bench b;
    QVERIFY2(b.start(), b.sensor->lastError().c_str());
    QVERIFY(b.type(ctl::txtTimerSet, "100"));
    QVERIFY(b.click(ctl::cmdOneM));
    QTimer& polling = b.window->logic().polling().Timer2();
    QVERIFY(polling.isActive());

    ElectrodeDialog* dialog = openCheck(b);
    QVERIFY(dialog);
    QSignalSpy completed(dialog, &ElectrodeDialog::checkCompleted);
    QVERIFY(chooseBuffers(dialog, {4.01, 6.86}));
    child<QSpinBox>(dialog, QStringLiteral("spnMinSeconds"))->setValue(600);
    child<QDoubleSpinBox>(dialog, QStringLiteral("spnGoodMaxOffset"))->setValue(20);
    b.sensor->setSolutionPh(4.01);
    QVERIFY(click(dialog, QStringLiteral("cmdStart")));
    QCOMPARE(labelText(dialog, QStringLiteral("lblPrompt")), prompt(4.01));
    // Live values as they come in; accepted before the hold time has passed.
    QTRY_COMPARE(labelText(dialog, QStringLiteral("lblMv")),
                 QStringLiteral("%1 mV").arg(b.sensor->reg(1)));
    QCOMPARE(labelText(dialog, QStringLiteral("lblPh")), QStringLiteral("4.01"));
    auto* accept = child<QPushButton>(dialog, QStringLiteral("cmdAccept"));
    QTRY_VERIFY(accept->isEnabled());
    QVERIFY(click(dialog, QStringLiteral("cmdAccept")));
    auto* table = child<QTableWidget>(dialog, QStringLiteral("tblReadings"));
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("%1.0").arg(b.sensor->reg(1)));
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("未稳定即接受"));
    QCOMPARE(labelText(dialog, QStringLiteral("lblPrompt")), prompt(6.86));

    b.sensor->setSolutionPh(6.86);
    QVERIFY(click(dialog, QStringLiteral("cmdMeasure")));
    QVERIFY(!accept->isEnabled()); // nothing to take before a reading has come in
    QTRY_VERIFY(accept->isEnabled());
    QVERIFY(click(dialog, QStringLiteral("cmdAccept")));
    QCOMPARE(completed.count(), 1);
    const auto check = dialog->lastCheck();
    QVERIFY(check);
    QVERIFY(check->buffers[0].acceptedEarly && check->buffers[1].acceptedEarly);
    QCOMPARE(check->thresholds.goodMaxOffsetMv, 20.0);
    QVERIFY(polling.isActive()); // the operator's reading goes on

    // Stopped by the operator, started by the next check, stopped when it is abandoned.
    QVERIFY(b.click(ctl::cmdStopOnce));
    QVERIFY(click(dialog, QStringLiteral("cmdStart")));
    QVERIFY(polling.isActive());
    dialog->reject();
    QVERIFY(!dialog->isVisible());
    QVERIFY(!polling.isActive());
    QCOMPARE(completed.count(), 1);
    QCOMPARE(labelText(dialog, QStringLiteral("lblPrompt")), QStringLiteral("检查已中止"));
    QVERIFY(onlyReads(b));
}

void tst_e2e_electrode::refusesBuffersThatGiveNoSlope_data() {
    QTest::addColumn<QList<double>>("phs");
    QTest::addColumn<QString>("note");
    QTest::newRow("too close") << QList<double>{6.86, 7.00} << "缓冲液的 pH 相差不足 1";
    QTest::newRow("the same twice") << QList<double>{4.01, 4.01} << "两种缓冲液的 pH 相同";
    QTest::newRow("third left empty")
        << QList<double>{4.01, 6.86, qQNaN()} << "缓冲液 3 的 pH 不是有效数字。";
}

void tst_e2e_electrode::refusesBuffersThatGiveNoSlope() {
    QFETCH(QList<double>, phs);
    QFETCH(QString, note);

    Bench b;
    QVERIFY2(b.start(), b.sensor->lastError().c_str());
    ElectrodeDialog* dialog = openCheck(b);
    QVERIFY(dialog);
    QVERIFY(chooseBuffers(dialog, phs));
    QVERIFY(click(dialog, QStringLiteral("cmdStart")));
    QCOMPARE(labelText(dialog, QStringLiteral("lblNote")), note);
    QVERIFY(labelText(dialog, QStringLiteral("lblPrompt")).isEmpty());
    QVERIFY(!child<QPushButton>(dialog, QStringLiteral("cmdMeasure"))->isEnabled());
    QVERIFY(!b.window->logic().polling().Timer2().isActive());
    Bench::settle();
    QCOMPARE(b.handled(), std::uint64_t(0));
}

void tst_e2e_electrode::lostLinkStopsTheHold_data() {
    QTest::addColumn<Loss>("loss");
    QTest::addColumn<bool>("pollingBefore"); // the operator read cyclically before the check
    QTest::addColumn<QString>("reason");     // the start of the hold line while it is lost
    QTest::newRow("sensor silent, the operator's cyclic reading")
        << Loss::Silent << true << QStringLiteral("传感器连续 ");
    QTest::newRow("line hung up, cyclic reading started by the check")
        << Loss::HangUp << false << QStringLiteral("链路中断");
}

// The sensor goes away while a buffer settles: the dialog says so at once in place of the wait
// for settling, shows no live values and takes nothing; once it answers again its readings
// gather from the beginning. After the check the window reads cyclically as it did before.
void tst_e2e_electrode::lostLinkStopsTheHold() {
    QFETCH(Loss, loss);
    QFETCH(bool, pollingBefore);
    QFETCH(QString, reason);

    Bench b;
    QVERIFY2(b.start(), b.sensor->lastError().c_str());
    QVERIFY(b.type(ctl::txtTimerSet, "100"));
    if (pollingBefore)
        QVERIFY(b.click(ctl::cmdOneM));
    QTimer& polling = b.window->logic().polling().Timer2();
    ElectrodeDialog* dialog = openCheck(b);
    QVERIFY(dialog);
    child<QSpinBox>(dialog, QStringLiteral("spnMinSeconds"))->setValue(600);
    b.sensor->setSolutionPh(4.01);
    QVERIFY(click(dialog, QStringLiteral("cmdStart")));
    QTRY_VERIFY(gatheredSeconds(dialog) >= 3);
    const int gatheredBefore = gatheredSeconds(dialog);

    loseSensor(b, loss);
    QTRY_VERIFY2(labelText(dialog, QStringLiteral("lblHold")).startsWith(reason),
                 qPrintable(labelText(dialog, QStringLiteral("lblHold"))));
    QCOMPARE(labelText(dialog, QStringLiteral("lblStability")), QStringLiteral("无数据"));
    QCOMPARE(labelText(dialog, QStringLiteral("lblMv")), QStringLiteral("—"));
    QVERIFY(!child<QPushButton>(dialog, QStringLiteral("cmdAccept"))->isEnabled());

    QVERIFY(bringSensorBack(b, loss));
    QTRY_COMPARE(labelText(dialog, QStringLiteral("lblMv")),
                 QStringLiteral("%1 mV").arg(b.sensor->reg(1)));
    QTRY_VERIFY(gatheredSeconds(dialog) >= 0);
    QVERIFY2(gatheredSeconds(dialog) < gatheredBefore,
             qPrintable(QString::number(gatheredSeconds(dialog))));
    QCOMPARE(child<QTableWidget>(dialog, QStringLiteral("tblReadings"))->rowCount(), 0);
    QVERIFY(click(dialog, QStringLiteral("cmdAccept")));
    QCOMPARE(labelText(dialog, QStringLiteral("lblPrompt")), prompt(6.86));

    // Whoever stopped cyclic reading meanwhile, it is left as it was before the check.
    if (pollingBefore)
        QVERIFY(b.click(ctl::cmdStopOnce));
    dialog->reject();
    QCOMPARE(polling.isActive(), pollingBefore);
    QVERIFY(onlyReads(b));
}

QTEST_MAIN(tst_e2e_electrode)
#include "tst_e2e_electrode.moc"
