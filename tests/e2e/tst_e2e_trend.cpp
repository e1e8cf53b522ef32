// The trend against the virtual sensor on a pseudo-terminal, while the window polls it: the
// sensor goes away and comes back on the same port, and the stability mark under "PH", the
// trend window's badges and its chart say where the data is missing.

#include "session/sessiontrend.h"
#include "tests/e2e/e2ebench.h"
#include "tests/e2e/linkloss.h"
#include "ui/trendtools.h"
#include "ui/trendwindow.h"

#include <QLabel>
#include <QLineSeries>
#include <QTemporaryDir>

using namespace phcom;
using namespace phcom::e2e;
using analysis::Channel;

class tst_e2e_trend : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void sensorGoneAndBack_data();
    void sensorGoneAndBack();

  private:
    QTemporaryDir data_;
};

void tst_e2e_trend::initTestCase() {
    // The session journals go here, not into the user's data folder.
    qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
}

void tst_e2e_trend::sensorGoneAndBack_data() {
    QTest::addColumn<Loss>("loss");
    QTest::addColumn<QString>("badge"); // the start of the pH badge while the sensor is away
    QTest::newRow("sensor silent") << Loss::Silent << QStringLiteral("pH：无数据（传感器连续 ");
    QTest::newRow("line hung up") << Loss::HangUp << QStringLiteral("pH：无数据（链路中断");
}

// Polling every 100 ms, the verdicts judged over 2 s so that the frozen sensor settles at once.
void tst_e2e_trend::sensorGoneAndBack() {
    QFETCH(Loss, loss);
    QFETCH(QString, badge);

    Bench b;
    QVERIFY2(b.start(), b.sensor->lastError().c_str());
    TrendTools* tools = trendTools(*b.window);
    QVERIFY(tools);
    tools->trend().setWindowSeconds(2);
    TrendWindow& trendWindow = tools->trendWindow();
    trendWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&trendWindow));
    auto* phBadge = trendWindow.findChild<QLabel*>(QStringLiteral("lblPhStability"));
    QLabel& mark = tools->stabilityMark();
    QVERIFY(b.type(ctl::txtTimerSet, "100"));
    QVERIFY(b.click(ctl::cmdOneM));
    QTRY_COMPARE(mark.text(), QStringLiteral("稳定"));
    trendWindow.redraw();
    QVERIFY(phBadge->text().startsWith(QStringLiteral("pH：稳定")));

    const double lostAt = double(QDateTime::currentMSecsSinceEpoch());
    loseSensor(b, loss);
    QTRY_COMPARE(mark.text(), QStringLiteral("无数据"));
    QVERIFY2(phBadge->text().startsWith(badge), qPrintable(phBadge->text()));
    // It stays so while polls go unanswered or find the port closed.
    QSignalSpy ticks(&b.window->logic().polling().Timer2(), &QTimer::timeout);
    QVERIFY(ticks.wait());
    QVERIFY(ticks.wait());
    QCOMPARE(mark.text(), QStringLiteral("无数据"));
    trendWindow.redraw();
    QVERIFY2(phBadge->text().startsWith(badge), qPrintable(phBadge->text()));

    const double backAt = double(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(bringSensorBack(b, loss));
    QTRY_COMPARE(mark.text(), QStringLiteral("稳定"));
    trendWindow.redraw();
    QVERIFY2(phBadge->text().startsWith(QStringLiteral("pH：稳定")), qPrintable(phBadge->text()));

    // The chart breaks where the readings stopped and picks up where they came again.
    const auto drawn = [&] {
        trendWindow.redraw();
        return trendWindow.segments(Channel::Ph);
    };
    QTRY_COMPARE(drawn().size(), 2);
    const QList<QList<QPointF>> lines = drawn();
    QVERIFY(lines[0].back().x() < backAt);
    QVERIFY(lines[1].front().x() > lostAt);
    QVERIFY(b.click(ctl::cmdStopOnce));
}

QTEST_MAIN(tst_e2e_trend)
#include "tst_e2e_trend.moc"
