#include "ui/trendtools.h"

#include "form/controls.h"
#include "phcom/version.h"
#include "session/replyrecording.h"
#include "session/sessiontrend.h"
#include "ui/documents.h"
#include "ui/frmmain.h"
#include "ui/trendwindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>

namespace phcom {

using analysis::Channel;
using analysis::Verdict;

namespace {

QString recordTitle() {
    return QCoreApplication::translate("Trend", "测量记录");
}

QString chooseFile(QWidget* parent, const QString& suggested) {
    // The file is appended to, never replaced: an existing one needs no warning.
    return QFileDialog::getSaveFileName(parent, QCoreApplication::translate("Trend", "记录到文件"),
                                        suggested,
                                        QCoreApplication::translate("Trend", "CSV 文件 (*.csv)"),
                                        nullptr, QFileDialog::DontConfirmOverwrite);
}

} // namespace

TrendTools::TrendTools(frmMain& window)
    : QObject(&window), window_(window), trend_(window.logic().session().trend()),
      recording_(window.logic().session().recording()), chooser_(chooseFile) {
    setObjectName(QStringLiteral("trendTools"));
    connect(&window.logic().session(), &session::Session::judged, this, &TrendTools::judged);
    connect(&trend_, &SessionTrend::paramsChanged, this, &TrendTools::refreshMark);
    // The mark says at once when the link goes down or comes back, or the sensor is another,
    // not at the next reading.
    connect(&trend_, &SessionTrend::linkChanged, this, &TrendTools::refreshMark);
    connect(&trend_, &SessionTrend::deviceBegun, this, &TrendTools::refreshMark);
    // The traffic log beside a recording keeps what the window's traffic view shows.
    connect(&window.logic().cycle(), &Cycle::trafficAdded, this, [this](const TrafficEntry& entry) {
        recording_.appendTraffic(entry.time,
                                 entry.kind == TrafficEntry::Kind::Request
                                     ? recording::TrafficLog::Direction::Request
                                     : recording::TrafficLog::Direction::Reply,
                                 entry.bytes);
    });
    connect(&recording_, &ReplyRecording::recordingChanged, this, &TrendTools::onRecordingChanged);
    // Shown once the handler that met the failure has returned.
    connect(
        &recording_, &ReplyRecording::failed, this,
        [this](const QString& message) {
            window_.messageBox(message, recordTitle(), MsgIcon::Exclamation);
        },
        Qt::QueuedConnection);

    QMenu* menu = window.toolsMenu();
    trendAction_ = menu->addAction(tr("趋势与稳定性..."));
    trendAction_->setObjectName(QStringLiteral("actTrend"));
    connect(trendAction_, &QAction::triggered, this, [this] {
        const bool first = !trendWindow_;
        TrendWindow& w = trendWindow();
        // The chart library is loaded with the first window: the menu says once if it failed.
        if (first && !w.hasChart())
            window_.messageBox(chartMissingText(w.chartError()), w.windowTitle(),
                               MsgIcon::Exclamation);
        w.show();
        w.raise();
        w.activateWindow();
    });
    recordAction_ = menu->addAction(QString());
    recordAction_->setObjectName(QStringLiteral("actRecord"));
    connect(recordAction_, &QAction::triggered, this, [this] {
        if (recording_.recording())
            stopRecording();
        else
            startRecording(&window_);
    });
    trafficAction_ = menu->addAction(tr("记录时同时保存通讯报文"));
    trafficAction_->setObjectName(QStringLiteral("actRecordTraffic"));
    trafficAction_->setCheckable(true);
    connect(trafficAction_, &QAction::toggled, this, &TrendTools::setLogTraffic);
    onRecordingChanged(false);

    // Below the "PH" caption, in the free part of the panel above the separator line.
    QWidget* panel = window.findChild<QWidget*>(ctl::PictureShow);
    const QWidget* caption = window.findChild<QWidget*>(QStringLiteral("lblDanWei(0)"));
    mark_ = new QLabel(panel);
    mark_->setObjectName(QStringLiteral("lblStability"));
    mark_->setAlignment(Qt::AlignCenter);
    QFont font = mark_->font();
    font.setPointSize(9);
    mark_->setFont(font);
    const QRect c = caption->geometry();
    const int height = mark_->fontMetrics().height() + 4;
    mark_->setGeometry(c.left(), c.bottom() + c.height() / 3,
                       panel->contentsRect().right() - c.left() - 2, height);
    mark_->hide();

    // Where cyclic reading stops, the readings stop: the trend's line breaks there.
    QTimer& poll = window.logic().polling().Timer2();
    pollingWatch_ = poll.bindableActive().addNotifier([this, &poll] {
        if (!poll.isActive())
            trend_.markGap();
        showMark(poll.isActive());
    });
}

TrendTools::~TrendTools() = default;

TrendWindow& TrendTools::trendWindow() {
    if (!trendWindow_) {
        trendWindow_ = new TrendWindow(trend_, recording_, &window_);
        if (!trendWindow_->hasChart()) {
            trendAction_->setText(tr("趋势与稳定性（无曲线图）..."));
        }
        trendWindow_->setLogTraffic(logTraffic_);
        connect(trendWindow_, &TrendWindow::startRecordingRequested, this,
                [this] { startRecording(trendWindow_); });
        connect(trendWindow_, &TrendWindow::stopRecordingRequested, this,
                &TrendTools::stopRecording);
        connect(trendWindow_, &TrendWindow::logTrafficChanged, this, &TrendTools::setLogTraffic);
    }
    return *trendWindow_;
}

void TrendTools::judged() {
    // The mark judges the last 30 s: at 20 replies a second, twice a second is plenty.
    if (mark_->isVisible() && (!markShown_.isValid() || markShown_.elapsed() >= kMarkRefreshMs))
        refreshMark();
}

void TrendTools::startRecording(QWidget* parent) {
    const QString path = chooser_(
        parent, recording::defaultRecordPath(documentsFolder(), QDateTime::currentDateTime()));
    if (path.isEmpty())
        return;
    QString error;
    if (!recording_.start(path, logTraffic_ ? trafficLogPathFor(path) : QString(), &error))
        window_.messageBox(error, recordTitle(), MsgIcon::Exclamation);
}

void TrendTools::stopRecording() {
    recording_.stop();
}

void TrendTools::setLogTraffic(bool on) {
    if (logTraffic_ == on)
        return;
    logTraffic_ = on;
    trafficAction_->setChecked(on);
    if (trendWindow_)
        trendWindow_->setLogTraffic(on);
}

void TrendTools::setPathChooser(PathChooser chooser) {
    chooser_ = chooser ? std::move(chooser) : PathChooser(chooseFile);
}

void TrendTools::onRecordingChanged(bool on) {
    recordAction_->setText(on ? tr("停止记录") : tr("开始记录..."));
    trafficAction_->setEnabled(!on);
}

void TrendTools::showMark(bool polling) {
    mark_->setVisible(polling);
    if (polling)
        refreshMark();
}

// The pH verdict, or "无数据" while the link is down; the tooltip tells both channels, or why
// the data is missing.
void TrendTools::refreshMark() {
    markShown_.start();
    const analysis::Stability ph = trend_.stability(Channel::Ph);
    const bool missing = trend_.dataMissing();
    const client::LinkStatus& link = trend_.link();
    mark_->setText(missing ? noDataWord() : verdictWord(ph.verdict));
    mark_->setToolTip(verdictText(Channel::Ph, ph, link) + QLatin1Char('\n') +
                      verdictText(Channel::Mv, trend_.stability(Channel::Mv), link));
    // Restyling costs a polish: only when the look changes.
    const QString style = verdictStyleSheet(ph.verdict, missing);
    if (mark_->styleSheet() != style)
        mark_->setStyleSheet(style);
}

void installTrend(frmMain& window) {
    new TrendTools(window);
}

TrendTools* trendTools(const frmMain& window) {
    return window.findChild<TrendTools*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace phcom
