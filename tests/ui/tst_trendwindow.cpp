// The trend window and the stability mark of the main window, driven offscreen over series
// of known shape fed into the session trend, with the session's clock held by the test; and
// the trend picture of the commissioning record.

#include "form/controls.h"
#include "session/replyrecording.h"
#include "session/sessiontrend.h"
#include "ui/frmmain.h"
#include "ui/language.h"
#include "ui/trendpicture.h"
#include "ui/trendtools.h"
#include "ui/trendwindow.h"

#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>

using namespace phcom;
using analysis::Channel;

namespace {

const QDateTime kStart(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

using Shape = std::function<double(double seconds)>;

struct Series {
    Shape ph;
    Shape mv = [](double) { return 30.0; };
};

} // namespace

Q_DECLARE_METATYPE(Series)

namespace {

client::LinkStatus linkOf(client::LinkState state, int missed = 0, const QString& cause = {}) {
    client::LinkStatus s;
    s.state = state;
    s.missedInRow = missed;
    s.cause = cause;
    return s;
}

} // namespace

class tst_trendwindow : public QObject {
    Q_OBJECT

    std::unique_ptr<frmMain> w_;
    TrendTools* tools_ = nullptr;
    QDateTime now_;

    SessionTrend& trend() { return tools_->trend(); }
    TrendWindow& window() { return tools_->trendWindow(); }
    template <class T> T* find(const QString& name) { return window().findChild<T*>(name); }
    QString text(const QString& label) { return find<QLabel>(label)->text(); }

    // Points every `stepMs` for `seconds` from kStart; the clock then stands at the last.
    void fill(const Series& s, double seconds, int stepMs = 1000) {
        for (qint64 ms = 0; ms <= qint64(seconds * 1000); ms += stepMs) {
            const double t = double(ms) / 1000.0;
            sensor::Reading r;
            r.ph = s.ph(t);
            r.mv = s.mv(t);
            r.ad = 13000 + 10 * s.mv(t);
            now_ = kStart.addMSecs(ms);
            trend().add(now_, r);
        }
    }

    // The series' x values as times.
    static std::pair<QDateTime, QDateTime> timesOf(const QLineSeries* s) {
        const auto [low, high] = std::ranges::minmax(s->points(), {}, &QPointF::x);
        return {QDateTime::fromMSecsSinceEpoch(qRound64(low.x()), Qt::UTC),
                QDateTime::fromMSecsSinceEpoch(qRound64(high.x()), Qt::UTC)};
    }

    void openWindow() {
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        window().redraw();
    }

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void installsItsEntries();
    void verdicts_data();
    void verdicts();
    void limitsAreAdjustable();
    void spans_data();
    void spans();
    void longSessionIsDrawnDecimated();
    void pauseHoldsTheStretch();
    void dragZoomsAndResetFollows();
    void adOnDemand();
    void markWhilePolling();
    void linkDown_data();
    void linkDown();
    void gapBreaksTheLine();
    void recordPictureBreaksAtGaps_data();
    void recordPictureBreaksAtGaps();
    void recordTimeAxis_data();
    void recordTimeAxis();
    void builtTextsFollowTheLanguage();
};

void tst_trendwindow::initTestCase() {
    QVERIFY(language::apply(language::Chinese)); // before the first window, as main() does
}

void tst_trendwindow::init() {
    w_ = std::make_unique<frmMain>();
    tools_ = trendTools(*w_);
    QVERIFY(tools_);
    trend().setClock([this] { return now_; });
    now_ = kStart;
}

void tst_trendwindow::cleanup() {
    w_.reset();
    tools_ = nullptr;
}

void tst_trendwindow::installsItsEntries() {
    QStringList names;
    for (const QAction* a : w_->toolsMenu()->actions())
        names << a->objectName();
    QVERIFY(names.contains(QStringLiteral("actTrend")));
    QVERIFY(names.contains(QStringLiteral("actRecord")));
    QVERIFY(names.contains(QStringLiteral("actRecordTraffic")));

    w_->findChild<QAction*>(QStringLiteral("actTrend"))->trigger();
    QVERIFY(window().isVisible());
    QCOMPARE(window().windowTitle(), QStringLiteral("趋势与稳定性"));
}

void tst_trendwindow::verdicts_data() {
    QTest::addColumn<Series>("series");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("ph");
    QTest::addColumn<QString>("mv");

    // A flicker of one step of 0.01 pH and 0.5 mV either way is settled.
    const Shape flicker = [](double t) { return 7.00 + 0.01 * ((int(t) % 3) - 1); };
    const Shape mvFlicker = [](double t) { return 30.0 + 0.5 * ((int(t) % 2)); };
    QTest::newRow("steady") << Series{flicker, mvFlicker} << 60.0 << "pH：稳定（斜率 "
                            << "mV：稳定（斜率 ";
    QTest::newRow("pH rising") << Series{[](double t) { return 7.0 + 0.1 * t / 60.0; }} << 60.0
                               << "pH：漂移（斜率 +0.100 pH/min，峰峰值 0.050 pH）"
                               << "mV：稳定（斜率 0.00 mV/min，峰峰值 0.00 mV）";
    QTest::newRow("mV falling") << Series{flicker, [](double t) { return 40.0 - 3.0 * t / 60.0; }}
                                << 60.0 << "pH：稳定（斜率 "
                                << "mV：漂移（斜率 -3.00 mV/min，峰峰值 1.50 mV）";
    // A step: flat on either side, but the window holds both levels.
    QTest::newRow("step") << Series{[](double t) { return t < 45 ? 6.8 : 7.2; }} << 60.0
                          << "pH：漂移"
                          << "mV：稳定";
    QTest::newRow("too short") << Series{flicker} << 10.0 << "pH：数据不足（11 点，覆盖 33%）"
                               << "mV：数据不足（11 点，覆盖 33%）";
}

void tst_trendwindow::verdicts() {
    QFETCH(Series, series);
    QFETCH(double, seconds);
    QFETCH(QString, ph);
    QFETCH(QString, mv);
    fill(series, seconds);
    openWindow();
    QVERIFY2(text(QStringLiteral("lblPhStability")).startsWith(ph),
             qPrintable(text(QStringLiteral("lblPhStability"))));
    QVERIFY2(text(QStringLiteral("lblMvStability")).startsWith(mv),
             qPrintable(text(QStringLiteral("lblMvStability"))));

    // Polling stopped: once the window is no longer observed, no verdict but "not enough".
    now_ = now_.addSecs(10);
    window().redraw();
    QVERIFY(text(QStringLiteral("lblPhStability")).startsWith(QStringLiteral("pH：数据不足")));
}

// 0.03 pH a minute: over 30 s a spread of 0.015 pH.
void tst_trendwindow::limitsAreAdjustable() {
    fill({[](double t) { return 7.0 + 0.03 * t / 60.0; }}, 60);
    openWindow();
    const auto ph = [this] { return text(QStringLiteral("lblPhStability")); };
    QVERIFY(ph().startsWith(QStringLiteral("pH：漂移（斜率 +0.030 pH/min")));

    find<QDoubleSpinBox>(QStringLiteral("spnPhSlope"))->setValue(0.05);
    QCOMPARE(trend().params(Channel::Ph).limits.slopePerMinute, 0.05);
    QVERIFY2(ph().startsWith(QStringLiteral("pH：稳定")), qPrintable(ph()));

    find<QDoubleSpinBox>(QStringLiteral("spnPhSpread"))->setValue(0.01);
    QVERIFY2(ph().startsWith(QStringLiteral("pH：漂移")), qPrintable(ph()));

    // A shorter window holds a smaller spread; the voltage's verdict uses it as well.
    find<QDoubleSpinBox>(QStringLiteral("spnWindow"))->setValue(10);
    QVERIFY2(ph().startsWith(QStringLiteral("pH：稳定")), qPrintable(ph()));
    QCOMPARE(trend().params(Channel::Mv).windowSeconds, 10.0);
}

void tst_trendwindow::spans_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("seconds"); // of the stretch shown; 0 for the whole session
    QTest::newRow("1 min") << 0 << 60;
    QTest::newRow("5 min") << 1 << 300;
    QTest::newRow("30 min") << 2 << 1800;
    QTest::newRow("all") << 3 << 0;
}

void tst_trendwindow::spans() {
    QFETCH(int, index);
    QFETCH(int, seconds);
    // 40 minutes, a point a second, pH rising 0.01 a minute from 6.00.
    fill({[](double t) { return 6.0 + 0.01 * t / 60.0; }}, 2400);
    openWindow();
    find<QComboBox>(QStringLiteral("cboSpan"))->setCurrentIndex(index);
    QVERIFY(window().following());

    const QDateTime from = seconds ? now_.addSecs(-seconds) : kStart;
    QCOMPARE(window().shownTo(), now_);
    QCOMPARE(window().shownFrom(), from);
    const auto [first, last] = timesOf(window().series(Channel::Ph));
    QCOMPARE(first, from);
    QCOMPARE(last, now_);

    const int points = (seconds ? seconds : 2400) + 1;
    const double low = 6.0 + 0.01 * (2400 - (seconds ? seconds : 2400)) / 60.0;
    const QString stats = text(QStringLiteral("lblSpanStats"));
    QVERIFY2(stats.startsWith(QStringLiteral("所示时段 %1 点    pH 最小 %2  最大 6.40  平均 ")
                                  .arg(points)
                                  .arg(low, 0, 'f', 2)),
             qPrintable(stats));
}

// Eight hours at 0.5 s with a single spike: the whole session is drawn with at most four
// points a pixel column, and the spike is among them.
void tst_trendwindow::longSessionIsDrawnDecimated() {
    // A spike in the last hour, which is kept as it came; the 7 h before it in spans of a second.
    const double spikeAt = 7 * 3600 + 1817.5;
    fill({[=](double t) { return t == spikeAt ? 9.5 : 7.0 + 0.001 * std::sin(t / 60); },
          [=](double t) { return t == spikeAt ? -80.0 : 30.0; }},
         8 * 3600, 500);
    QCOMPARE(trend().store().size(), std::size_t(7 * 3600 + 7201));
    openWindow();
    find<QComboBox>(QStringLiteral("cboSpan"))->setCurrentIndex(3);

    const QChartView* view = find<QChartView>(QStringLiteral("chartTrend"));
    const qsizetype columns = qsizetype(view->chart()->plotArea().width());
    QVERIFY(columns > 100);
    for (const Channel c : {Channel::Ph, Channel::Mv}) {
        const QList<QPointF> points = window().series(c)->points();
        QVERIFY2(points.size() <= 4 * columns, qPrintable(QString::number(points.size())));
        QVERIFY(points.size() >= columns);
        const auto [low, high] = std::ranges::minmax(points, {}, &QPointF::y);
        QCOMPARE(c == Channel::Ph ? high.y() : low.y(), c == Channel::Ph ? 9.5 : -80.0);
    }
}

void tst_trendwindow::pauseHoldsTheStretch() {
    fill({[](double) { return 7.0; }}, 120);
    openWindow();
    auto* pause = find<QPushButton>(QStringLiteral("cmdPause"));
    QCOMPARE(pause->text(), QStringLiteral("暂停"));
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(!window().following());
    QCOMPARE(pause->text(), QStringLiteral("跟随"));
    const QDateTime to = window().shownTo();

    // Points keep coming while paused; the stretch shown stays.
    sensor::Reading r;
    r.ph = 7.5;
    r.mv = 0;
    now_ = now_.addSecs(30);
    trend().add(now_, r);
    window().redraw();
    QCOMPARE(window().shownTo(), to);
    QCOMPARE(timesOf(window().series(Channel::Ph)).second, to);

    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(window().following());
    QCOMPARE(window().shownTo(), now_);
    QCOMPARE(timesOf(window().series(Channel::Ph)).second, now_);
}

void tst_trendwindow::dragZoomsAndResetFollows() {
    fill({[](double t) { return 7.0 + 0.001 * t; }}, 300);
    openWindow();
    auto* view = find<QChartView>(QStringLiteral("chartTrend"));
    const QRectF plot = view->chart()->plotArea();
    const int y = int(plot.center().y());
    const QPoint from(int(plot.left() + plot.width() * 0.25), y);
    const QPoint to(int(plot.left() + plot.width() * 0.5), y);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);

    QVERIFY(!window().following());
    const qint64 shown = window().shownFrom().msecsTo(window().shownTo());
    QVERIFY2(shown > 60'000 && shown < 90'000, qPrintable(QString::number(shown)));
    // The series is drawn again for the stretch, and the figures are those of the stretch.
    const auto [first, last] = timesOf(window().series(Channel::Ph));
    QVERIFY(first >= window().shownFrom() && last <= window().shownTo());
    QVERIFY(text(QStringLiteral("lblSpanStats")).contains(QStringLiteral("平均 7.1")));

    QTest::mouseClick(find<QPushButton>(QStringLiteral("cmdResetZoom")), Qt::LeftButton);
    QVERIFY(window().following());
    QCOMPARE(window().shownFrom(), now_.addSecs(-300));
}

void tst_trendwindow::adOnDemand() {
    fill({[](double) { return 7.0; }, [](double t) { return t; }}, 30);
    openWindow();
    QVERIFY(!window().series(Channel::Ad)->isVisible());
    QVERIFY(window().series(Channel::Ad)->points().isEmpty());
    find<QCheckBox>(QStringLiteral("chkAd"))->setChecked(true);
    QVERIFY(window().series(Channel::Ad)->isVisible());
    const QList<QPointF> ad = window().series(Channel::Ad)->points();
    QCOMPARE(ad.size(), 31);
    QCOMPARE(ad.back().y(), 13000.0 + 10 * 30);
}

// The mark beside the pH box: shown while the poll timer runs, with the verdict of the
// trend, which follows the limits set in the trend window.
void tst_trendwindow::markWhilePolling() {
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    QLabel& mark = tools_->stabilityMark();
    QCOMPARE(mark.parentWidget()->objectName(), ctl::PictureShow);
    QVERIFY(!mark.isVisible());

    fill({[](double t) { return 7.0 + 0.03 * t / 60.0; }}, 60);
    QTimer& poll = w_->logic().polling().Timer2();
    poll.start(3'600'000);
    QVERIFY(mark.isVisible());
    QCOMPARE(mark.text(), QStringLiteral("漂移"));
    QVERIFY(mark.toolTip().startsWith(QStringLiteral("pH：漂移（斜率 +0.030 pH/min")));

    trend().setLimits(Channel::Ph, {0.05, 0.02});
    QCOMPARE(mark.text(), QStringLiteral("稳定"));
    now_ = now_.addSecs(20);
    trend().setWindowSeconds(30);
    QCOMPARE(mark.text(), QStringLiteral("数据不足"));

    // Inside the panel, clear of every control on it.
    const QRect at = mark.geometry();
    QVERIFY(mark.parentWidget()->contentsRect().contains(at));
    for (const QWidget* other : mark.parentWidget()->findChildren<QWidget*>()) {
        if (other != &mark && other->isVisibleTo(mark.parentWidget()))
            QVERIFY2(!other->geometry().intersects(at), qPrintable(other->objectName()));
    }

    poll.stop();
    QVERIFY(!mark.isVisible());
}

// The mark and the badges while the link stands as the row says, after a minute of steady
// readings: settled while readings can come, data missing (and why) while they cannot; then,
// once the sensor answers again after some time without readings, judged as before. Wherever
// the readings stopped, the next one starts a new segment.
void tst_trendwindow::linkDown_data() {
    using client::LinkState;
    QTest::addColumn<client::LinkStatus>("link");
    QTest::addColumn<int>("downSeconds"); // without readings until the sensor answers again
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("badge"); // after "pH：" and "mV："
    QTest::addColumn<QString>("markAfter");
    QTest::addColumn<bool>("gap");

    QTest::newRow("answering, two replies lost") << linkOf(LinkState::Answering, 2) << 2 << "稳定"
                                                 << "稳定（"
                                                 << "稳定" << false;
    QTest::newRow("open again") << linkOf(LinkState::Open) << 2 << "稳定"
                                << "稳定（"
                                << "稳定" << false;
    QTest::newRow("not answering, back at once")
        << linkOf(LinkState::NotAnswering, 3) << 2 << "无数据"
        << "无数据（传感器连续 3 次无应答）"
        << "稳定" << true;
    QTest::newRow("gone for 20 s: the window is short")
        << linkOf(LinkState::Gone, 0, QStringLiteral("No such device")) << 20 << "无数据"
        << "无数据（链路中断：No such device）"
        << "数据不足" << true;
    QTest::newRow("gone, cause unknown") << linkOf(LinkState::Gone) << 2 << "无数据"
                                         << "无数据（链路中断）"
                                         << "稳定" << true;
    QTest::newRow("closed on purpose") << linkOf(LinkState::Closed) << 0 << "稳定"
                                       << "稳定（"
                                       << "稳定" << true;
}

void tst_trendwindow::linkDown() {
    QFETCH(client::LinkStatus, link);
    QFETCH(int, downSeconds);
    QFETCH(QString, mark);
    QFETCH(QString, badge);
    QFETCH(QString, markAfter);
    QFETCH(bool, gap);

    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    fill({[](double) { return 7.0; }}, 60);
    w_->logic().polling().Timer2().start(3'600'000);
    openWindow();
    QLabel& shown = tools_->stabilityMark();
    QCOMPARE(shown.text(), QStringLiteral("稳定"));
    const QString settledLook = shown.styleSheet();

    trend().setLink(link);
    QCOMPARE(shown.text(), mark);
    QVERIFY2(text(QStringLiteral("lblPhStability")).startsWith(QStringLiteral("pH：") + badge),
             qPrintable(text(QStringLiteral("lblPhStability"))));
    QVERIFY2(text(QStringLiteral("lblMvStability")).startsWith(QStringLiteral("mV：") + badge),
             qPrintable(text(QStringLiteral("lblMvStability"))));
    QCOMPARE(shown.styleSheet() == settledLook, mark == QStringLiteral("稳定"));
    QCOMPARE(find<QLabel>(QStringLiteral("lblPhStability"))->styleSheet(), shown.styleSheet());

    now_ = now_.addSecs(downSeconds);
    trend().setLink(linkOf(client::LinkState::Answering));
    QCOMPARE(shown.text(), markAfter);
    QVERIFY(text(QStringLiteral("lblPhStability")).startsWith(QStringLiteral("pH：") + markAfter));
    sensor::Reading r;
    r.ph = 7.0;
    r.mv = 30.0;
    trend().add(now_, r);
    QCOMPARE(trend().store().startsSegment(trend().store().size() - 1), gap);
}

// A minute of readings, 20 s without (the sensor did not answer), another minute: no line
// across the 20 s, a single legend entry for each channel, and the series of a segment no
// longer shown are emptied.
void tst_trendwindow::gapBreaksTheLine() {
    fill({[](double) { return 7.0; }}, 60);
    trend().setLink(linkOf(client::LinkState::NotAnswering, 3));
    trend().setLink(linkOf(client::LinkState::Answering));
    for (int s = 80; s <= 140; ++s) {
        sensor::Reading r;
        r.ph = 7.2;
        r.mv = 20.0;
        r.ad = 13200;
        now_ = kStart.addSecs(s);
        trend().add(now_, r);
    }
    openWindow();
    find<QCheckBox>(QStringLiteral("chkAd"))->setChecked(true);
    for (const Channel c : {Channel::Ph, Channel::Mv, Channel::Ad}) {
        const QList<QList<QPointF>> lines = window().segments(c);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].size(), 61);
        QCOMPARE(lines[1].size(), 61);
        QCOMPARE(qint64(lines[0].back().x()), kStart.addSecs(60).toMSecsSinceEpoch());
        QCOMPARE(qint64(lines[1].front().x()), kStart.addSecs(80).toMSecsSinceEpoch());
    }
    QCOMPARE(window().series(Channel::Ph)->points(), window().segments(Channel::Ph).front());

    QStringList legend;
    const QChart* chart = find<QChartView>(QStringLiteral("chartTrend"))->chart();
    QCoreApplication::processEvents(); // the legend is laid out from the event loop
    for (const QLegendMarker* m : chart->legend()->markers()) {
        if (m->isVisible())
            legend << m->label();
    }
    QCOMPARE(legend.size(), 3);
    QCOMPARE(legend.removeDuplicates(), 0);

    // The last minute holds the second segment alone.
    find<QComboBox>(QStringLiteral("cboSpan"))->setCurrentIndex(0);
    for (const Channel c : {Channel::Ph, Channel::Mv, Channel::Ad}) {
        QCOMPARE(window().segments(c).size(), 1);
        QCOMPARE(window().segments(c).front().size(), 61);
    }
}

void tst_trendwindow::recordTimeAxis_data() {
    QTest::addColumn<QDateTime>("from"); // local time
    QTest::addColumn<qint64>("spanMs");
    QTest::addColumn<qint64>("stepMs");
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QString>("format");

    const auto at = [](int day, int h, int m, int s = 0) {
        return QDateTime(QDate(2026, 12, day), QTime(h, m, s));
    };
    constexpr qint64 kHour = 3600 * 1000;
    QTest::newRow("half a minute") << at(14, 10, 0, 7) << qint64(30000) << qint64(5000)
                                   << at(14, 10, 0, 10) << QStringLiteral("HH:mm:ss");
    QTest::newRow("an hour") << at(14, 10, 7) << kHour << qint64(600000) << at(14, 10, 10)
                             << QStringLiteral("HH:mm");
    QTest::newRow("a day") << at(14, 8, 0) << 24 * kHour << 6 * kHour << at(14, 12, 0)
                           << QStringLiteral("HH:mm");
    QTest::newRow("three days: the date too") << at(14, 8, 0) << 72 * kHour << 12 * kHour
                                              << at(14, 12, 0) << QStringLiteral("MM-dd HH:mm");
    QTest::newRow("a week") << at(14, 8, 0) << 168 * kHour << 48 * kHour << at(16, 0, 0)
                            << QStringLiteral("MM-dd HH:mm");
}

// The record's picture labels its time axis at whole steps of the clock, at most about six, and
// with the date once it spans days (the labels of three days once read 08:00, 11:46, 15:33).
void tst_trendwindow::recordTimeAxis() {
    QFETCH(QDateTime, from);
    QFETCH(qint64, spanMs);
    QFETCH(qint64, stepMs);
    QFETCH(QDateTime, first);
    QFETCH(QString, format);

    const TimeAxis axis = timeAxis(from.toUTC(), from.addMSecs(spanMs).toUTC());
    QCOMPARE(axis.stepMs, stepMs);
    QCOMPARE(axis.first, first);
    QCOMPARE(axis.format, format);
}

void tst_trendwindow::recordPictureBreaksAtGaps_data() {
    QTest::addColumn<int>("gapSeconds");
    QTest::addColumn<bool>("broken");
    // The record keeps about one reading a second.
    QTest::newRow("one reading missing") << 2 << false;
    QTest::newRow("the link down for 10 s") << 10 << true;
}

// The record's trend picture: a minute of readings a second apart, a gap, another minute. A
// line is drawn across the gap only where it is a reading or two lost.
void tst_trendwindow::recordPictureBreaksAtGaps() {
    QFETCH(int, gapSeconds);
    QFETCH(bool, broken);
    std::vector<commissioning::TrendPoint> points;
    for (int i = 0; i <= 120; ++i) {
        const int at = i <= 60 ? i : i + gapSeconds - 1;
        points.push_back({kStart.addSecs(at), i <= 60 ? 6.9 : 7.1, i <= 60 ? 510.0 : 490.0});
    }
    const QSize size(760, 280);
    const QImage image = trendImage(points, size);
    // The plot's columns strictly inside the gap, clear of the lines' ends.
    const double seconds = 120 + gapSeconds - 1;
    const double plotWidth = size.width() - 112;
    const auto column = [&](double t) { return 52 + int(plotWidth * t / seconds); };
    const QRect gap(QPoint(column(60) + 3, 27), QPoint(column(60 + gapSeconds) - 3, 253));
    // The lines are the only saturated colours; grid, frame and text are grey.
    int coloured = 0;
    for (int y = gap.top(); y <= gap.bottom(); ++y) {
        for (int x = gap.left(); x <= gap.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::max({c.red(), c.green(), c.blue()}) -
                    std::min({c.red(), c.green(), c.blue()}) >
                60)
                ++coloured;
        }
    }
    QVERIFY(gap.width() > 0);
    QCOMPARE(coloured == 0, broken);
}

// The verdicts and figures under the chart change language as soon as the operator switches.
void tst_trendwindow::builtTextsFollowTheLanguage() {
    fill({[](double) { return 7.0; }}, 60);
    openWindow();
    const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    const QString stats = QStringLiteral("lblSpanStats");
    for (const QString& label : {QStringLiteral("lblPhStability"), stats})
        QVERIFY2(text(label).contains(chinese), qPrintable(text(label)));

    QVERIFY(language::apply(language::English));
    QCoreApplication::sendPostedEvents(); // the LanguageChange events
    for (const QString& label : {QStringLiteral("lblPhStability"), stats})
        QVERIFY2(!text(label).contains(chinese), qPrintable(text(label)));

    QVERIFY(language::apply(language::Chinese));
    QCoreApplication::sendPostedEvents();
    QVERIFY(text(QStringLiteral("lblPhStability")).startsWith(QStringLiteral("pH：稳定")));
}

QTEST_MAIN(tst_trendwindow)
#include "tst_trendwindow.moc"
