/*
 * Lists commissioning records from the local library or a team database, shows one sensor's
 * history in a window of its own, and pushes local records to the team. search() reads the
 * filters, takes a library from source() and keeps the result in shown_, whose order has to match
 * the list rows because opening and history look records up by row. Pushes run in a TeamPusher's
 * worker thread, which opens its own libraries and reports back through finished().
 * installRecords() adds the menu entry and the timed pushes.
 */
#include "ui/recordswindow.h"

#include "ui/documents.h"
#include "ui/frmmain.h"
#include "ui/language.h"
#include "ui/trendchart.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace phcom {

using namespace records;
using commissioning::Verdict;

namespace {

// Written by pushClicked() and read by teamUrlSetting(), which the timed pushes use too.
const char* const kTeamKey = "records/team";

QLineEdit* field(QWidget* parent, const char* name, int width) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setClearButtonEnabled(true);
    edit->setMinimumWidth(width);
    return edit;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Read afresh at each call, so that a timed push follows an address stored since the last one.
QString teamUrlSetting() {
    return QSettings(language::settingsFile(), QSettings::IniFormat).value(kTeamKey).toString();
}

} // namespace

RecordsWindow::RecordsWindow(const QString& libraryPath, QWidget* parent)
    : QDialog(parent), libraryPath_(libraryPath) {
    setObjectName(QStringLiteral("frmRecords"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowTitle(tr("调试记录库"));

    tag_ = field(this, "txtRecordTag", 110);
    customer_ = field(this, "txtRecordCustomer", 110);
    site_ = field(this, "txtRecordSite", 110);
    technician_ = field(this, "txtRecordTechnician", 90);
    from_ = field(this, "txtRecordFrom", 90);
    to_ = field(this, "txtRecordTo", 90);
    from_->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    to_->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    verdict_ = new QComboBox(this);
    verdict_->setObjectName(QStringLiteral("cboRecordVerdict"));
    // This entry carries no key, unlike the verdicts after it, whose keys do not depend on the
    // language.
    verdict_->addItem(tr("全部"));
    for (Verdict v : {Verdict::Good, Verdict::CleanOrCheck, Verdict::Replace})
        verdict_->addItem(commissioning::verdictLabel(v), commissioning::verdictKey(v));
    teamShown_ = new QCheckBox(tr("团队记录"), this);
    teamShown_->setObjectName(QStringLiteral("chkRecordTeam"));
    teamUrl_ = field(this, "txtRecordTeamUrl", 260);
    teamUrl_->setPlaceholderText(QStringLiteral("postgresql://user@host:5432/records"));
    teamUrl_->setText(teamUrlSetting());
    teamUrl_->setToolTip(tr("密码取自环境变量 PGPASSWORD 或 ~/.pgpass，本工具不保存也不显示"));

    auto* filters = new QGridLayout;
    const std::pair<QString, QWidget*> cells[] = {
        {tr("标签/序列号"), tag_},     {tr("客户"), customer_}, {tr("现场"), site_},
        {tr("调试人员"), technician_}, {tr("从"), from_},       {tr("到"), to_},
        {tr("结论"), verdict_}};
    int column = 0;
    for (const auto& [text, widget] : cells) {
        auto* label = new QLabel(text, this);
        label->setBuddy(widget);
        filters->addWidget(label, 0, column);
        filters->addWidget(widget, 1, column++);
    }
    QPushButton* find = button(this, "cmdRecordSearch", tr("查找"));
    find->setDefault(true);
    // The loop leaves `column` one past the last filter, at 7, so the button stands to the right
    // of the fields.
    filters->addWidget(find, 1, column);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("lstRecords"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAlternatingRowColors(true);
    // Sorting stays off because row n must remain shown_[n]; openSelected() and
    // historyOfSelected() index by row.
    list_->setSortingEnabled(false);

    QPushButton* open = button(this, "cmdRecordOpen", tr("打开记录"));
    QPushButton* history = button(this, "cmdRecordHistory", tr("传感器历史..."));
    QPushButton* import = button(this, "cmdRecordImport", tr("导入文件夹..."));
    QPushButton* push = button(this, "cmdRecordPush", tr("推送到团队库"));
    auto* actions = new QHBoxLayout;
    actions->addWidget(open);
    actions->addWidget(history);
    actions->addStretch();
    actions->addWidget(import);
    actions->addWidget(teamShown_);
    actions->addWidget(new QLabel(tr("团队库"), this));
    actions->addWidget(teamUrl_, 1);
    actions->addWidget(push);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lblRecordStatus"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(list_, 1);
    layout->addLayout(actions);
    layout->addWidget(status_);
    retranslate();
    resize(1000, 560);

    connect(find, &QPushButton::clicked, this, &RecordsWindow::search);
    for (QLineEdit* e : {tag_, customer_, site_, technician_, from_, to_})
        connect(e, &QLineEdit::returnPressed, this, &RecordsWindow::search);
    // Connected after the box is filled: adding its first entry already changes the current index
    // and would start a search before the library is open.
    connect(verdict_, &QComboBox::currentIndexChanged, this, &RecordsWindow::search);
    connect(teamShown_, &QCheckBox::toggled, this, &RecordsWindow::search);
    connect(open, &QPushButton::clicked, this, &RecordsWindow::openSelected);
    connect(list_, &QTreeWidget::itemActivated, this, &RecordsWindow::openSelected);
    connect(history, &QPushButton::clicked, this, &RecordsWindow::historyOfSelected);
    connect(import, &QPushButton::clicked, this, &RecordsWindow::importClicked);
    connect(push, &QPushButton::clicked, this, &RecordsWindow::pushClicked);

    // The window's pusher when there is one, so that a push from here and the timed ones never
    // run at once.
    pusher_ =
        parent ? parent->findChild<TeamPusher*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!pusher_)
        pusher_ = new TeamPusher(this);
    // With a shared pusher the results of timed pushes show in this window's status line as well.
    connect(pusher_, &TeamPusher::finished, this, &RecordsWindow::say);

    if (!local_.open(libraryPath_))
        say(local_.errorString(), true);
    else
        search();
}

void RecordsWindow::retranslate() {
    list_->setHeaderLabels({tr("文档编号"), tr("开始时间"), tr("标签/序列号"), tr("客户"),
                            tr("现场"), tr("调试人员"), tr("斜率 %"), tr("结论")});
}

void RecordsWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The rows hold translated verdicts and the status line a translated count, so both are
        // made anew by searching again.
        search();
    }
}

void RecordsWindow::say(const QString& text, bool problem) {
    status_->setText(text);
    // An empty style sheet gives the label its normal colour back after a problem.
    status_->setStyleSheet(problem ? QStringLiteral("color: #b71c1c") : QString());
}

// The library the list reads from, owned by this window, or null. A team library is valid until a
// later call replaces it, so callers fetch it each time and do not keep it. For the team a null
// comes with the reason in the status line; a local library that failed to open was reported by
// the constructor.
Library* RecordsWindow::source() {
    if (!teamShown_->isChecked())
        return local_.isOpen() ? &local_ : nullptr;
    QString why;
    const auto address = parseTeamUrl(teamUrl_->text(), &why);
    if (!address) {
        say(why, true);
        return nullptr;
    }
    // The connection is kept between searches and made anew only when the address has changed or
    // the library is no longer open.
    if (!team_ || team_->address().text() != address->text() || !team_->library().isOpen()) {
        team_ = std::make_unique<TeamLibrary>();
        if (!team_->open(*address, 3)) {
            say(team_->errorString(), true);
            // Dropped on failure, so that the next search tries to connect again.
            team_.reset();
            return nullptr;
        }
    }
    return &team_->library();
}

// False for a malformed date, for no usable library or for a failed query. A malformed date
// returns before anything is cleared, so the previous rows stay; in the other cases the list is
// already empty.
bool RecordsWindow::search() {
    Filter f;
    f.tag = tag_->text();
    f.customer = customer_->text();
    f.site = site_->text();
    f.technician = technician_->text();
    f.from = QDate::fromString(from_->text().trimmed(), Qt::ISODate);
    f.to = QDate::fromString(to_->text().trimmed(), Qt::ISODate);
    // fromString() gives an invalid date for an empty field and for a mistyped one alike. Only the
    // mistyped one, such as 2024-13-01, is an error; an empty field goes into the filter as an
    // invalid date.
    for (QLineEdit* date : {from_, to_})
        if (!date->text().trimmed().isEmpty() &&
            !QDate::fromString(date->text().trimmed(), Qt::ISODate).isValid()) {
            say(tr("日期应写作 YYYY-MM-DD"), true);
            return false;
        }
    f.verdict = verdictFromKey(verdict_->currentData().toString());
    Library* from = source();
    // Cleared before the null test, so that rows of the other library do not stay under a message
    // that this one cannot be read.
    list_->clear();
    shown_.clear();
    if (!from)
        return false;
    shown_ = from->list(f);
    if (!from->errorString().isEmpty()) {
        say(from->errorString(), true);
        return false;
    }
    for (const Entry& e : shown_) {
        // Null for a record without a result, whose slope cell then stays empty.
        const auto* r = lastResult(e);
        const auto verdict = verdictOf(e);
        auto* item = new QTreeWidgetItem(list_);
        // The order has to follow the headers in retranslate(); the alignment and colours below
        // address the slope as column 6 and the verdict as column 7.
        const QString texts[] = {e.document,
                                 shownTime(e.startedAt),
                                 e.identity.serialNumber,
                                 e.identity.customer,
                                 e.identity.site,
                                 e.identity.technician,
                                 r ? QString::number(r->slopePercent, 'f', 1) : QString(),
                                 verdict ? commissioning::verdictLabel(*verdict) : QString()};
        for (int i = 0; i < 8; ++i)
            item->setText(i, texts[i]);
        item->setTextAlignment(6, Qt::AlignRight | Qt::AlignVCenter);
        // `verdict` may be empty; it then equals neither value and the cell keeps its normal
        // colour.
        if (verdict == Verdict::Replace)
            item->setForeground(7, QColor(0xb71c1c));
        else if (verdict == Verdict::CleanOrCheck)
            item->setForeground(7, QColor(0xe65100));
    }
    for (int i = 0; i < list_->columnCount(); ++i)
        list_->resizeColumnToContents(i);
    // Selecting the first row lets the open and history buttons work right after a search.
    if (!shown_.empty())
        list_->setCurrentItem(list_->topLevelItem(0));
    // team_ can be dereferenced here: with the box checked, source() returned its library.
    say(tr("%1 条记录（%2）")
            .arg(shown_.size())
            .arg(teamShown_->isChecked() ? team_->address().text()
                                         : QDir::toNativeSeparators(libraryPath_)));
    return true;
}

void RecordsWindow::openSelected() {
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    // The row is -1 when nothing is selected.
    if (row < 0 || std::size_t(row) >= shown_.size())
        return;
    const Entry& e = shown_[std::size_t(row)];
    // The HTML report is preferred, and the JSON file opened when the record has none. The path
    // was stored with the record, so the file need not exist on this computer.
    const QString path = e.htmlPath.isEmpty() ? e.jsonPath : e.htmlPath;
    if (!QFileInfo::exists(path)) {
        say(tr("记录文件 %1 不在此电脑上").arg(QDir::toNativeSeparators(path)), true);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void RecordsWindow::historyOfSelected() {
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    QString tag = tag_->text().trimmed();
    // A selected record decides the sensor; the tag field counts only when no row is selected.
    if (row >= 0 && std::size_t(row) < shown_.size())
        tag = shown_[std::size_t(row)].identity.serialNumber;
    if (tag.isEmpty()) {
        say(tr("请先选择一条记录，或填写标签/序列号"), true);
        return;
    }
    openHistory(tag);
}

// Returns the window it shows, or null without a library. The window deletes itself when closed,
// so a caller must not hold on to the pointer beyond that.
QDialog* RecordsWindow::openHistory(const QString& tag) {
    Library* from = source();
    if (!from)
        return nullptr;
    const History history = historyOf(tag, from->sensor(tag));
    auto* window = new HistoryWindow(history, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
    return window;
}

// Imports into the local library whatever the list is showing, then shows that library with the
// outcome in the status line.
ImportReport RecordsWindow::importFrom(const QString& folder) {
    ImportReport report = importFolder(local_, folder);
    QString text = tr("导入 %1：新增 %2，已有 %3，拒绝 %4")
                       .arg(QDir::toNativeSeparators(folder))
                       .arg(report.added)
                       .arg(report.skipped)
                       .arg(report.refused.size());
    // At most five refused files are named: with seven, five lines follow and then an ellipsis,
    // while the count above still says seven.
    for (const auto& r : report.refused.mid(0, 5))
        text += QLatin1Char('\n') + QFileInfo(r.path).fileName() + QStringLiteral("：") + r.reason;
    if (report.refused.size() > 5)
        text += QStringLiteral("\n…");
    if (!report.error.isEmpty())
        text += QLatin1Char('\n') + report.error;
    // Unchecking the box starts a search by its signal, but only if it was checked, hence the
    // explicit search() after it.
    teamShown_->setChecked(false);
    search();
    // Said last, because search() puts its own count in the status line.
    say(text, !report.error.isEmpty() || !report.refused.isEmpty());
    return report;
}

void RecordsWindow::importClicked() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("导入调试记录"), documentsFolder());
    // A cancelled folder dialog returns an empty name.
    if (!folder.isEmpty())
        importFrom(folder);
}

// Waits for a running push to end, so destruction can take as long as that push does.
TeamPusher::~TeamPusher() {
    if (worker_)
        worker_->wait();
}

// Starts one push in a thread of its own. While one is running the call returns false and the
// request is dropped, not queued. worker_ doubles as the busy mark: it is set here and cleared by
// the finished handler, both in this object's thread.
bool TeamPusher::start(const QString& path, const QString& url) {
    if (worker_)
        return false;
    QPointer<TeamPusher> self(this);
    // Path and address are captured by copy, and the thread opens its own libraries instead of
    // using those of the window.
    worker_ = QThread::create([self, path, url] {
        QString text;
        // Starts as true so that each early failure below leaves it set; only a push that ran
        // without an error clears it.
        bool problem = true;
        QString why;
        const auto address = parseTeamUrl(url, &why);
        Library local;
        TeamLibrary team;
        if (!address)
            text = why;
        else if (!local.open(path))
            text = local.errorString();
        else if (!team.open(*address))
            text = team.errorString() + RecordsWindow::tr("（记录留在队列中）");
        else {
            const PushReport r = push(local, team);
            text = RecordsWindow::tr("已推送 %1，团队库已有 %2，仍在队列中 %3")
                       .arg(r.sent)
                       .arg(r.alreadyThere)
                       .arg(r.waiting);
            // A push can end with an error after sending some records, so the counts and the error
            // are shown together.
            if (!r.error.isEmpty())
                text += QLatin1Char('\n') + r.error;
            problem = !r.error.isEmpty();
        }
        // The signal is emitted from the pusher's own thread by a queued call, since the slot
        // behind it changes widgets.
        if (self)
            QMetaObject::invokeMethod(
                self, [self, text, problem] { emit self->finished(text, problem); },
                Qt::QueuedConnection);
    });
    // With `this` as context the handler runs in the pusher's thread, not in the worker. Until it
    // has run, start() goes on refusing.
    connect(worker_, &QThread::finished, this, [this] {
        worker_->deleteLater();
        worker_ = nullptr;
    });
    worker_->start();
    return true;
}

void RecordsWindow::pushClicked() {
    QString why;
    const QString url = teamUrl_->text().trimmed();
    // Checked before it is stored, so a mistyped address does not replace the one the timed pushes
    // use.
    if (!parseTeamUrl(url, &why)) {
        say(why, true);
        return;
    }
    QSettings(language::settingsFile(), QSettings::IniFormat).setValue(kTeamKey, url);
    // When a push is already running nothing is said here; its own result will appear in the
    // status line.
    if (pusher_->start(libraryPath_, url))
        say(tr("正在推送到团队库..."));
}

// The estimate is computed once, from the checks given, and used by both the text and the drawn
// trend line.
HistoryWindow::HistoryWindow(const History& history, QWidget* parent)
    : QDialog(parent), history_(history), estimate_(estimateCrossing(history.checks)) {
    setObjectName(QStringLiteral("frmHistory"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    QString error;
    // Without a chart the pointer is null and `error` takes the chart's place in the window;
    // retranslate() and draw() test for that.
    chart_ = makeTrendChart(this, &error);
    estimateLabel_ = new QLabel(this);
    estimateLabel_->setObjectName(QStringLiteral("lblEstimate"));
    estimateLabel_->setWordWrap(true);
    QFont bold = estimateLabel_->font();
    bold.setBold(true);
    estimateLabel_->setFont(bold);

    checks_ = new QTreeWidget(this);
    checks_->setObjectName(QStringLiteral("lstChecks"));
    calibrations_ = new QTreeWidget(this);
    calibrations_->setObjectName(QStringLiteral("lstCalibrations"));
    for (QTreeWidget* t : {checks_, calibrations_}) {
        t->setRootIsDecorated(false);
        t->setUniformRowHeights(true);
    }
    auto* tables = new QSplitter(Qt::Horizontal, this);
    tables->addWidget(checks_);
    tables->addWidget(calibrations_);

    auto* layout = new QVBoxLayout(this);
    if (chart_) {
        chart_->widget()->setMinimumHeight(300);
        layout->addWidget(chart_->widget(), 3);
    } else {
        auto* missing = new QLabel(error, this);
        missing->setWordWrap(true);
        layout->addWidget(missing);
    }
    layout->addWidget(estimateLabel_);
    layout->addWidget(tables, 2);
    retranslate();
    draw();
    resize(900, 640);
}

void HistoryWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Sets the translated texts and refills both tables, whose cells contain translated labels. The
// drawn points do not depend on the language, so a language change does not call draw() again.
void HistoryWindow::retranslate() {
    setWindowTitle(tr("传感器历史 - %1").arg(history_.tag));
    estimateLabel_->setText(estimateText(estimate_));
    checks_->setHeaderLabels({tr("检查时间"), tr("斜率 %"), tr("斜率 mV/pH"), tr("偏移 mV"),
                              tr("结论"), tr("文档编号")});
    // Parameters 0 to 2 head columns 1 to 3, which is where `row + 1` puts their values below.
    calibrations_->setHeaderLabels(
        {tr("时间"), commissioning::parameterLabel(commissioning::Parameter(0)),
         commissioning::parameterLabel(commissioning::Parameter(1)),
         commissioning::parameterLabel(commissioning::Parameter(2)), tr("文档编号")});
    checks_->clear();
    for (const CheckPoint& c : history_.checks) {
        auto* item = new QTreeWidgetItem(checks_);
        item->setText(0, shownTime(c.time));
        item->setText(1, QString::number(c.slopePercent, 'f', 1));
        item->setText(2, QString::number(c.slopeMvPerPh, 'f', 2));
        item->setText(3, QString::number(c.offsetMv, 'f', 1));
        item->setText(4, commissioning::verdictLabel(c.verdict));
        item->setText(5, c.document);
    }
    calibrations_->clear();
    for (const CalibrationPoint& c : history_.calibrations) {
        auto* item = new QTreeWidgetItem(calibrations_);
        item->setText(0, shownTime(c.time));
        for (int row = 0; row < commissioning::kCalibrationRows; ++row) {
            // A register without a value is shown as "-", which keeps it apart from a value of
            // zero.
            const auto& v = c.calibration.registers[std::size_t(row)];
            item->setText(row + 1,
                          v ? commissioning::parameterText(commissioning::Parameter(row), *v)
                            : QStringLiteral("-"));
        }
        item->setText(4, c.document);
    }
    for (QTreeWidget* t : {checks_, calibrations_})
        for (int i = 0; i < t->columnCount(); ++i)
            t->resizeColumnToContents(i);
    if (chart_)
        chart_->setNames(tr("斜率 %"), tr("偏移 mV"), QString(), tr("日期"),
                         tr("每次电极检查的斜率与偏移；直线为斜率的最小二乘趋势，阴影为其离散"));
}

// Draws slope and offset over time, with the trend and its spread where there is an estimate. An
// empty history returns at once, since front() and back() below need at least one check.
void HistoryWindow::draw() {
    if (!chart_ || history_.checks.empty())
        return;
    chart_->setTimeFormat(QStringLiteral("yyyy-MM-dd"));
    chart_->setPointsShown(true);
    QList<QPointF> slope, offset;
    // The range starts at the replacement limit and grows with the checks, so the limit stays in
    // view even when all slopes lie well above it. The offset range starts at 0 for the same
    // effect.
    double low = kReplaceLimitPercent, high = kReplaceLimitPercent;
    double offLow = 0, offHigh = 0;
    for (const CheckPoint& c : history_.checks) {
        // The time axis counts milliseconds since the epoch, which a double holds exactly for such
        // dates.
        const double x = double(c.time.toMSecsSinceEpoch());
        slope << QPointF(x, c.slopePercent);
        offset << QPointF(x, c.offsetMv);
        low = std::min(low, c.slopePercent);
        high = std::max(high, c.slopePercent);
        offLow = std::min(offLow, c.offsetMv);
        offHigh = std::max(offHigh, c.offsetMv);
    }
    // Taking the first and last elements relies on the checks being in time order.
    QDateTime first = history_.checks.front().time;
    QDateTime last = history_.checks.back().time;
    QList<QList<QPointF>> slopeLines{slope};
    QList<TrendChart::Band> bands;
    // The trend line from the first check to the crossing (or the last check), the spread of
    // the checks about it as a band.
    if (estimate_.kind != Estimate::Kind::TooFew) {
        // The line is extended only to a crossing still ahead of the last check; an earlier
        // crossing leaves it ending at the last check.
        const QDateTime end =
            estimate_.kind == Estimate::Kind::Crossing && estimate_.crossing > last
                ? estimate_.crossing
                : last;
        auto at = [this](const QDateTime& t) { return lineAt(estimate_, t); };
        QList<QPointF> line;
        TrendChart::Band band;
        // The trend is straight, so its two ends are enough for the line and for both edges of the
        // band.
        for (const QDateTime& t : {first, end}) {
            const double x = double(t.toMSecsSinceEpoch());
            line << QPointF(x, at(t));
            band.low << QPointF(x, at(t) - estimate_.spreadPercent);
            band.high << QPointF(x, at(t) + estimate_.spreadPercent);
        }
        slopeLines << line;
        bands << band;
        // On a falling line the lower edge is lowest at the end and the upper edge highest at the
        // start, so these two points widen the axis to hold the band.
        low = std::min(low, at(end) - estimate_.spreadPercent);
        high = std::max(high, at(first) + estimate_.spreadPercent);
        // The time range below then reaches to the end of the trend line and not just to the last
        // check.
        last = end;
    }
    // A twentieth of the span on each side, but at least seven days: 400 days give a margin of 20,
    // and 100 days would give 5 and so get 7. A single check has a span of zero, and the minimum
    // keeps its range from having no width.
    const qint64 margin = std::max<qint64>(first.msecsTo(last) / 20, qint64(86400) * 1000 * 7);
    chart_->setTimeRange(first.addMSecs(-margin), last.addMSecs(margin));
    // Axis 0 carries the slope and always reaches at least 100 %; axis 1 carries the offset.
    chart_->fitAxis(0, low, std::max(high, 100.0), 10);
    chart_->fitAxis(1, offLow, offHigh, 20);
    chart_->setLines(0, slopeLines);
    chart_->setBands(0, bands);
    chart_->setLines(1, {offset});
}

void installRecords(frmMain& window) {
    QAction* action = window.toolsMenu()->addAction(RecordsWindow::tr("调试记录库..."));
    action->setObjectName(QStringLiteral("actRecords"));
    QObject::connect(action, &QAction::triggered, &window, [&window] {
        // The window is made at first use and found again by its object name. Closing only hides
        // it, so its filters survive, and reopening searches again to pick up new records; a new
        // window has already searched in its constructor.
        auto* w = window.findChild<RecordsWindow*>(QStringLiteral("frmRecords"));
        if (!w)
            w = new RecordsWindow(defaultLibraryPath(), &window);
        else
            w->search();
        w->show();
        w->raise();
        w->activateWindow();
    });
    // Made as the main window's own child, where the constructor of RecordsWindow looks for it, so
    // that both kinds of push share one busy mark.
    auto* pusher = new TeamPusher(&window);
    auto* timer = new QTimer(pusher);
    timer->setInterval(10 * 60 * 1000);
    // Without a stored address nothing is pushed. If a push is still running, start() refuses and
    // this round is skipped.
    const auto pushNow = [pusher] {
        const QString url = teamUrlSetting();
        if (!url.isEmpty())
            pusher->start(defaultLibraryPath(), url);
    };
    QObject::connect(timer, &QTimer::timeout, pusher, pushNow);
    timer->start();
    // The first push comes after one minute instead of the timer's ten. With the pusher as
    // context, neither call can reach it after it is gone.
    QTimer::singleShot(60 * 1000, pusher, pushNow);

    // The reporter may be called after the window is gone; the guarded pointer is null then and
    // the message is dropped.
    QPointer<frmMain> target(&window);
    setFailureReporter([target](const QString& reason) {
        if (target)
            target->messageBox(reason, RecordsWindow::tr("调试记录库"), MsgIcon::Exclamation);
    });
}

} // namespace phcom
