/*
 * Shows the frames and events a Cycle has logged as a tree, one line each, under a summary of the
 * link statistics, with filtering, byte search, copying and saving. Showing the window rebuilds
 * the lines from the log and then connects to the cycle for new entries and statistics; hiding it
 * drops those connections. Each line carries its own copy of the entry, and a reply also carries
 * the request before it, so its fields can be worked out when it is first unfolded. The filter
 * hides lines and does not remove them, so search and copy skip hidden ones. One flag, following_,
 * decides whether the view moves to the newest line.
 */
#include "ui/trafficwindow.h"

#include "modbus/hextext.h"
#include "operations/clock.h"
#include "operations/cycle.h"
#include "operations/statustext.h"
#include "ui/documents.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace phcom {

namespace {

// Columns stays last: it is the number of columns, used for the column count and as the bound of
// the colouring loops.
enum Column { TimeColumn, KindColumn, BytesColumn, VerdictColumn, ResponseColumn, Columns };

// A line of the view: the entry it shows and, for a reply, the request before it.
class EntryItem : public QTreeWidgetItem {
  public:
    EntryItem(TrafficEntry e, QByteArray request)
        : entry(std::move(e)), request(std::move(request)) {}
    // A copy, so the line can be refilled, searched or unfolded without going back to the log.
    const TrafficEntry entry;
    // Empty for a request or an event, and for a reply when no request came before it in the view.
    const QByteArray request;
    // Set once the fields have been built as children; a change of language clears it so that they
    // are built again.
    bool unfolded = false;
};

// The cast is unchecked: pass top-level items only, as the fields beneath them are plain
// QTreeWidgetItems.
const EntryItem* entryOf(const QTreeWidgetItem* item) {
    return static_cast<const EntryItem*>(item);
}

// A colour left invalid means the view's own colour; fillLine() turns it into an empty value.
struct Colours {
    QColor text, background;
};

Colours coloursOf(TrafficClass c) {
    switch (c) {
    case TrafficClass::Request:
        return {};
    case TrafficClass::Good:
        return {QColor(0, 110, 0), {}};
    case TrafficClass::BadCrc:
        return {QColor(190, 0, 0), QColor(255, 226, 226)};
    case TrafficClass::OtherAddress:
        return {QColor(150, 70, 0), QColor(255, 236, 210)};
    case TrafficClass::Exception:
        return {QColor(140, 0, 140), QColor(247, 226, 247)};
    case TrafficClass::NoReply:
        return {QColor(160, 0, 0), QColor(232, 232, 232)};
    case TrafficClass::Late:
        return {QColor(120, 90, 0), QColor(255, 248, 200)};
    case TrafficClass::OtherFault:
        return {QColor(190, 40, 0), QColor(255, 232, 220)};
    case TrafficClass::Event:
        return {QColor(0, 70, 160), {}};
    }
    return {};
}

QByteArray toBytes(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

} // namespace

// The view's signals reach handlers of this window: while QDialog's destructor hides the
// children (after this window's own members are gone), they must not.
TrafficWindow::~TrafficWindow() {
    view_->verticalScrollBar()->disconnect(this);
    view_->disconnect(this);
}

// Keeps a reference to `cycle`, which must therefore outlive the window. The order matters:
// makeView() comes before the layout, the tab order and followTheView(), which all use view_.
TrafficWindow::TrafficWindow(Cycle& cycle, QWidget* parent) : QDialog(parent), cycle_(cycle) {
    setObjectName(QStringLiteral("frmTraffic"));
    setWindowTitle(tr("通讯记录与统计"));
    resize(900, 520);

    statistics_ = new QLabel(this);
    statistics_->setObjectName(QStringLiteral("lblStatistics"));
    statistics_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statistics_->setWordWrap(true);

    auto* filterLabel = new QLabel(tr("显示"), this);
    filterList_ = new QComboBox(this);
    filterList_->setObjectName(QStringLiteral("cmbTrafficFilter"));
    filterList_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filterLabel->setBuddy(filterList_);
    fillFilterList();

    auto* searchLabel = new QLabel(tr("查找字节"), this);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("txtTrafficSearch"));
    search_->setPlaceholderText(tr("十六进制，如 01 03"));
    search_->setClearButtonEnabled(true);
    searchLabel->setBuddy(search_);
    auto* next = new QPushButton(tr("查找下一个"), this);
    next->setObjectName(QStringLiteral("cmdFindNext"));
    searchNote_ = new QLabel(this);
    searchNote_->setObjectName(QStringLiteral("lblSearchNote"));

    follow_ = new QPushButton(this);
    follow_->setObjectName(QStringLiteral("cmdFollow"));
    follow_->setCheckable(true);

    makeView();

    auto* reset = new QPushButton(tr("统计清零"), this);
    reset->setObjectName(QStringLiteral("cmdResetStats"));
    auto* copy = new QPushButton(tr("复制"), this);
    copy->setObjectName(QStringLiteral("cmdCopyTraffic"));
    auto* save = new QPushButton(tr("保存..."), this);
    save->setObjectName(QStringLiteral("cmdSaveTraffic"));
    auto* clear = new QPushButton(tr("清除记录"), this);
    clear->setObjectName(QStringLiteral("cmdClearTraffic"));
    auto* close = new QPushButton(tr("关闭"), this);
    close->setObjectName(QStringLiteral("cmdCloseTraffic"));

    auto* tools = new QHBoxLayout;
    tools->addWidget(filterLabel);
    tools->addWidget(filterList_);
    tools->addSpacing(12);
    tools->addWidget(searchLabel);
    tools->addWidget(search_, 1);
    tools->addWidget(next);
    tools->addWidget(searchNote_);
    tools->addSpacing(12);
    tools->addWidget(follow_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(copy);
    buttons->addWidget(save);
    buttons->addWidget(clear);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(statistics_);
    layout->addLayout(tools);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);
    setTabOrder(filterList_, search_);
    setTabOrder(search_, next);
    setTabOrder(next, follow_);
    setTabOrder(follow_, view_);
    setTabOrder(view_, reset);

    // Brings the toggle in line with following_ before its signal is connected.
    showFollowing();
    connect(follow_, &QPushButton::toggled, this, &TrafficWindow::setFollowing);
    // activated comes only from a choice by the operator, so setFilter() can move the box itself
    // without coming back here.
    connect(filterList_, &QComboBox::activated, this, [this] {
        Filter f;
        // The item data is -1 for everything, -2 for faults, and otherwise the number of a class:
        // 3 gives Mode::One with TrafficClass(3). fillFilterList() and setFilter() use the same
        // codes.
        const int code = filterList_->currentData().toInt();
        if (code < 0)
            f.mode = code == -1 ? Filter::Mode::All : Filter::Mode::Faults;
        else {
            f.mode = Filter::Mode::One;
            f.only = TrafficClass(code);
        }
        setFilter(f);
    });
    connect(search_, &QLineEdit::returnPressed, this, [this] { findNext(search_->text()); });
    connect(search_, &QLineEdit::textChanged, searchNote_, &QLabel::clear);
    connect(next, &QPushButton::clicked, this, [this] { findNext(search_->text()); });
    followTheView();

    // The summary is refreshed at once, without waiting for the next judged exchange to show the
    // zeroed counts.
    connect(reset, &QPushButton::clicked, this, [this] {
        cycle_.resetStats();
        refreshStatistics();
    });
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(trafficText()); });
    connect(save, &QPushButton::clicked, this, &TrafficWindow::save);
    connect(clear, &QPushButton::clicked, this, [this] {
        cycle_.clearTraffic();
        view_->clear();
        // Forgotten with the lines, so that a reply still to come is not paired with a request
        // that has been cleared.
        lastRequest_.clear();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    retranslateHeader();
}

// The tree of frames: one line a frame, its fields folded beneath it, in a fixed font with
// columns wide enough for a time, a kind, 13 bytes and a verdict.
void TrafficWindow::makeView() {
    view_ = new QTreeWidget(this);
    view_->setObjectName(QStringLiteral("treeTraffic"));
    view_->setColumnCount(Columns);
    // Lets the tree take one row's height for all of them, which keeps a long log quick to lay
    // out; every row must then stay one line high.
    view_->setUniformRowHeights(true);
    view_->setRootIsDecorated(true);
    view_->setAllColumnsShowFocus(true);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view_->header()->setStretchLastSection(true);
    view_->header()->setSectionResizeMode(QHeaderView::Interactive);
    // Measured after setFont(), as the widths below depend on the fixed font.
    const QFontMetrics fm(view_->font());
    view_->setColumnWidth(
        TimeColumn, fm.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00.000 +00:00")) + 40);
    view_->setColumnWidth(KindColumn, fm.horizontalAdvance(QStringLiteral("NoReply")) + 12);
    // Three characters a byte, two digits and a space: 13 bytes take 39 characters.
    view_->setColumnWidth(BytesColumn, fm.horizontalAdvance(QLatin1Char('0')) * 3 * 13);
    view_->setColumnWidth(VerdictColumn, fm.horizontalAdvance(QLatin1Char('0')) * 24);
}

// How the view moves with the frames: following the newest until the operator scrolls back or
// unfolds a frame, which is then kept in sight with its fields.
void TrafficWindow::followTheView() {
    // Scrolling back by hand stops the view from jumping to each new frame.
    connect(view_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        // The signal comes before the bar's value changes, so the slider position is compared:
        // with a maximum of 100, a step back to 90 gives 90 < 100 while value() still says 100.
        // Scrolling by setValue() does not send this signal, so the view's own jumps to the end do
        // not stop the following.
        const QScrollBar* bar = view_->verticalScrollBar();
        if (following_ && bar->sliderPosition() < bar->maximum())
            setFollowing(false);
    });
    // Following holds the view at the end as the tree lays out the lines added.
    connect(view_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        // The range grows only when the new lines are laid out, which can be after append() has
        // scrolled; this catches up with it.
        if (following_)
            view_->verticalScrollBar()->setValue(max);
    });
    // A frame unfolded is being read: the view stays with it, and brings its fields into
    // sight (the frame itself kept in sight when they are more than the view shows).
    connect(view_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        // Before the fields are added: they lengthen the scroll range, and while following that
        // would throw the view to the end.
        setFollowing(false);
        unfoldItem(item);
        // Once the view has laid its fields out, on the next turn of the event loop (an item
        // gone by then, the view reloaded, is left alone).
        QMetaObject::invokeMethod(
            view_,
            [this, item] {
                // The pointer is first only compared with the lines in the tree; childCount() is
                // reached once it has been found among them, so the order of the two tests
                // matters.
                if (view_->indexOfTopLevelItem(item) < 0 || item->childCount() == 0)
                    return;
                // The last scroll wins. In a view of 20 rows, a frame with 5 fields is already in
                // sight after the first call and the second moves nothing; with 30 fields the
                // second brings the frame itself back.
                view_->scrollToItem(item->child(item->childCount() - 1));
                view_->scrollToItem(item);
            },
            Qt::QueuedConnection);
    });
}

// The labels are in the order of the Column enum.
void TrafficWindow::retranslateHeader() {
    view_->setHeaderLabels(
        {tr("时间（本地）"), tr("类型"), tr("报文（十六进制）"), tr("判定"), tr("响应 ms")});
}

// Called at construction and again when the language changes. The rows keep their order, so the
// choice is restored by its index; on the first call the box is empty, its index is -1, and qMax()
// picks row 0, everything.
void TrafficWindow::fillFilterList() {
    const int current = filterList_->currentIndex();
    filterList_->clear();
    filterList_->addItem(tr("全部"), -1);
    filterList_->addItem(tr("仅故障"), -2);
    for (int c = 0; c < kTrafficClasses; ++c) {
        filterList_->addItem(tr("仅：%1").arg(className(TrafficClass(c))), c);
        // The entry has the colour its lines have in the tree; a class without a text colour keeps
        // the box's own.
        if (const QColor text = coloursOf(TrafficClass(c)).text; text.isValid())
            filterList_->setItemData(filterList_->count() - 1, text, Qt::ForegroundRole);
    }
    filterList_->setCurrentIndex(qMax(0, current));
}

// Also brings the box to the filter when called from code: findData() turns the code into a row,
// so class 0 selects row 2, after the two general choices.
void TrafficWindow::setFilter(Filter filter) {
    filter_ = filter;
    const int code = filter.mode == Filter::Mode::All      ? -1
                     : filter.mode == Filter::Mode::Faults ? -2
                                                           : int(filter.only);
    filterList_->setCurrentIndex(filterList_->findData(code));
    applyFilter();
}

// The one test for whether a line is visible, used by applyFilter() for the lines present and by
// append() for a new one.
bool TrafficWindow::shows(const TrafficEntry& entry) const {
    switch (filter_.mode) {
    case Filter::Mode::All:
        return true;
    case Filter::Mode::Faults:
        return isFault(classify(entry));
    case Filter::Mode::One:
        return classify(entry) == filter_.only;
    }
    return true;
}

// Hidden lines stay in the tree, so another filter brings them back without a reload, their fields
// and unfolded state kept.
void TrafficWindow::applyFilter() {
    for (int i = 0; i < view_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = view_->topLevelItem(i);
        item->setHidden(!shows(entryOf(item)->entry));
    }
    // Hiding lines shifts the rest, so the view is placed again: at the end when following,
    // otherwise at the current line if the filter still shows it.
    if (following_)
        view_->scrollToBottom();
    else if (QTreeWidgetItem* current = view_->currentItem(); current && !current->isHidden())
        view_->scrollToItem(current);
}

// Called by the toggle and by scrolling, searching and unfolding alike; showFollowing() then makes
// the button agree.
void TrafficWindow::setFollowing(bool on) {
    following_ = on;
    showFollowing();
    if (on)
        view_->scrollToBottom();
}

// The toggle says what the view does now, and what a click does.
void TrafficWindow::showFollowing() {
    // Without the blocker, setChecked() would send toggled and enter setFollowing() again.
    const QSignalBlocker quiet(follow_);
    follow_->setChecked(following_);
    follow_->setText(following_ ? tr("跟随最新（点击暂停）") : tr("已暂停（点击跟随最新）"));
}

bool TrafficWindow::findNext(const QString& text) {
    const auto bytes = modbus::parseHex(text.toStdString());
    // Text that does not parse and text that holds no bytes are refused alike.
    if (!bytes || bytes->empty()) {
        searchNote_->setText(tr("请输入十六进制字节，如 01 03"));
        return false;
    }
    const QByteArray needle = toBytes(*bytes);
    const int count = view_->topLevelItemCount();
    QTreeWidgetItem* current = view_->currentItem();
    // The current item may be a field of an unfolded frame; the search goes on from the frame it
    // belongs to.
    while (current && current->parent())
        current = current->parent();
    const int from = current ? view_->indexOfTopLevelItem(current) : -1;
    // An empty view skips the loop altogether, so the remainder by `count` is never taken with
    // zero.
    for (int step = 1; step <= count; ++step) {
        QTreeWidgetItem* item = view_->topLevelItem((from + step) % count);
        if (item->isHidden() || !containsBytes(entryOf(item)->entry.bytes, needle))
            continue;
        // Otherwise the next frame to arrive would scroll the match out of sight.
        setFollowing(false);
        // Being current also makes this line the starting point of the next search.
        view_->setCurrentItem(item);
        view_->scrollToItem(item);
        searchNote_->clear();
        return true;
    }
    searchNote_->setText(tr("未找到"));
    return false;
}

QString TrafficWindow::statisticsText() const {
    return statistics_->text();
}

// Copies what the filter lets through, one line an entry and without the unfolded fields; saveTo()
// by contrast writes the text of the whole log.
QString TrafficWindow::trafficText() const {
    QString out;
    for (int i = 0; i < view_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = view_->topLevelItem(i);
        if (item->isHidden())
            continue;
        out += TrafficLog::line(entryOf(item)->entry);
        out += QLatin1Char('\n');
    }
    return out;
}

// Live only while shown: a hidden window costs the polling nothing.
void TrafficWindow::showEvent(QShowEvent* event) {
    // Loading comes before connecting: what was logged while the window was hidden comes in
    // through reload(), and what follows through append().
    reload();
    live_[0] = connect(&cycle_, &Cycle::trafficAdded, this, &TrafficWindow::append);
    live_[1] = connect(&cycle_, &Cycle::judged, this, &TrafficWindow::refreshStatistics);
    QDialog::showEvent(event);
    // Once laid out, so that the last line is wholly in sight.
    QTimer::singleShot(0, this, [this] {
        if (following_)
            view_->scrollToBottom();
    });
}

void TrafficWindow::hideEvent(QHideEvent* event) {
    // The handles were kept by showEvent(); dropping just these leaves the window's other
    // connections in place. Entries missed from here on are picked up by the reload at the next
    // showing.
    for (auto& c : live_)
        disconnect(c);
    QDialog::hideEvent(event);
}

void TrafficWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslateHeader();
        fillFilterList();
        showFollowing();
        if (!searchNote_->text().isEmpty())
            searchNote_->clear();
        for (int i = 0; i < view_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = view_->topLevelItem(i);
            // The kind, the verdict and the other texts are made again from the entry the line
            // holds.
            fillLine(item);
            // Unfolded again, in the new language, when next opened.
            qDeleteAll(item->takeChildren());
            // Must go with the removal of the fields: left true, unfoldItem() would return early
            // and the frame would open empty.
            static_cast<EntryItem*>(item)->unfolded = false;
            // Folded, so that the operator's next click sends itemExpanded and the fields are
            // built.
            item->setExpanded(false);
        }
        refreshStatistics();
    }
    QDialog::changeEvent(event);
}

// Pairs a reply, or a missing one, with lastRequest_, so entries must be made into items in the
// order they were logged, with lastRequest_ updated after each request. The caller owns the item
// until it is added to the view.
QTreeWidgetItem* TrafficWindow::makeItem(const TrafficEntry& entry) const {
    auto* item = new EntryItem(entry, entry.kind == TrafficEntry::Kind::Reply ||
                                              entry.kind == TrafficEntry::Kind::NoReply
                                          ? lastRequest_
                                          : QByteArray());
    fillLine(item);
    // Shows the unfolding arrow although the fields do not exist yet. An event, or an entry
    // without bytes, has nothing to unfold and gets none.
    if (entry.kind != TrafficEntry::Kind::Event && !entry.bytes.isEmpty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

// Fills a new line and refills an existing one after a change of language. It touches only the
// item's own data, so it also works before the item is in the tree; spanning has to wait for
// spanLine().
void TrafficWindow::fillLine(QTreeWidgetItem* item) const {
    const TrafficEntry& e = entryOf(item)->entry;
    const TrafficClass c = classify(e);
    const Colours colours = coloursOf(c);
    const QString time = clock::forPerson(e.time);
    if (e.kind == TrafficEntry::Kind::Event) {
        item->setText(TimeColumn,
                      time + QStringLiteral("  —— ") + e.verdict + QStringLiteral(" ——"));
        // Taken from the view's font, so the event keeps the fixed font and only the slant
        // differs.
        QFont italic = view_->font();
        italic.setItalic(true);
        item->setFont(TimeColumn, italic);
    } else {
        item->setText(TimeColumn, time);
        item->setText(KindColumn, TrafficLog::kindText(e.kind));
        item->setText(BytesColumn, QString::fromStdString(modbus::hexText(
                                       {reinterpret_cast<const std::uint8_t*>(e.bytes.constData()),
                                        std::size_t(e.bytes.size())})));
        // A request is not judged, so its verdict column stays blank.
        if (c != TrafficClass::Request)
            item->setText(VerdictColumn, className(c));
        item->setToolTip(VerdictColumn, e.verdict);
        // A negative time means there is none to show and leaves the column blank; 12.34 is shown
        // as 12.3.
        item->setText(ResponseColumn,
                      e.responseMs >= 0 ? QString::number(e.responseMs, 'f', 1) : QString());
    }
    for (int col = 0; col < Columns; ++col) {
        // An empty QVariant leaves the role unset, so the view paints its own colour.
        item->setData(col, Qt::ForegroundRole,
                      colours.text.isValid() ? QVariant(colours.text) : QVariant());
        item->setData(col, Qt::BackgroundRole,
                      colours.background.isValid() ? QVariant(colours.background) : QVariant());
    }
}

// An event is a line of its own across the columns; a tree spans an item only once it holds it.
void TrafficWindow::spanLine(QTreeWidgetItem* item) const {
    if (entryOf(item)->entry.kind == TrafficEntry::Kind::Event)
        item->setFirstColumnSpanned(true);
}

// Builds the fields of a frame the first time it is opened, so a long log costs no decoding for
// frames nobody looks at. Called for a field, or for a frame already built, it does nothing.
void TrafficWindow::unfoldItem(QTreeWidgetItem* item) const {
    if (!item || item->parent())
        return;
    auto* entryItem = static_cast<EntryItem*>(item);
    if (entryItem->unfolded)
        return;
    entryItem->unfolded = true;
    for (const TrafficField& f : unfold(entryItem->entry, entryItem->request)) {
        // Made with the frame as parent, which appends the field to it and hands over ownership.
        auto* field = new QTreeWidgetItem(item);
        field->setText(TimeColumn, f.name);
        field->setText(BytesColumn, f.value);
        field->setText(VerdictColumn, f.meaning);
        if (f.bad) {
            for (int col = 0; col < Columns; ++col)
                field->setData(col, Qt::ForegroundRole, QColor(190, 0, 0));
        }
    }
}

// Replaces every line by one made from the log, so frames that were unfolded come back folded. The
// pairing starts afresh: a reply at the head of the log, with no request before it, gets an empty
// one.
void TrafficWindow::reload() {
    view_->clear();
    lastRequest_.clear();
    QList<QTreeWidgetItem*> items;
    for (const TrafficEntry& e : cycle_.traffic().entries()) {
        items << makeItem(e);
        if (e.kind == TrafficEntry::Kind::Request)
            lastRequest_ = e.bytes;
    }
    // Added in one call and spanned afterwards, as an item can be spanned only once the tree holds
    // it.
    view_->addTopLevelItems(items);
    for (QTreeWidgetItem* item : items)
        spanLine(item);
    applyFilter();
    refreshStatistics();
}

// Adds one entry as reload() would. The new line is hidden at once if the filter does not show it,
// but it still counts towards the limit below.
void TrafficWindow::append(const TrafficEntry& entry) {
    QTreeWidgetItem* item = makeItem(entry);
    if (entry.kind == TrafficEntry::Kind::Request)
        lastRequest_ = entry.bytes;
    view_->addTopLevelItem(item);
    spanLine(item);
    item->setHidden(!shows(entry));
    // Keeps no more lines than the log can hold, dropping the oldest: with a capacity of 1000, the
    // 1001st line removes the first. takeTopLevelItem() gives up ownership, hence the delete,
    // which takes the fields along.
    while (std::size_t(view_->topLevelItemCount()) > cycle_.traffic().capacity())
        delete view_->takeTopLevelItem(0);
    if (following_)
        view_->scrollToBottom();
}

void TrafficWindow::refreshStatistics() {
    statistics_->setText(statsSummary(cycle_.stats()));
}

// Writes the whole log whatever the filter. QSaveFile puts the text under the chosen name only at
// commit(), so a failure at any step leaves an existing file as it was. `error` must not be null:
// it is written on failure, and left alone on success.
bool TrafficWindow::saveTo(const QString& path, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
        file.write(cycle_.traffic().fileText().toUtf8()) < 0 || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void TrafficWindow::save() {
    const QString path = QFileDialog::getSaveFileName(
        this, tr("保存通讯记录"),
        QDir(documentsFolder()).filePath(QStringLiteral("phcom-traffic.txt")),
        tr("文本文件 (*.txt)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (!saveTo(path, &error))
        QMessageBox::warning(this, windowTitle(), tr("通讯记录保存失败: %1").arg(error));
}

} // namespace phcom
