/*
 * Lists the session journals of a folder and lets one be chosen. listSessions() reads the journals
 * through recordFromJournal() and keeps a summary of those that hold a session; the dialog makes a
 * row of each summary, with the full path stored in the row. A choice is made either by choose(),
 * from the current row, or by the file dialog for a journal elsewhere; both set chosen_ before
 * accept(), so the path is there when the dialog closes.
 */
#include "ui/sessionlist.h"

#include "commissioning/sessionjournal.h"
#include "operations/clock.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace phcom {

namespace {
// Reading a journal costs its size: the newest ones are enough to choose from.
constexpr int kListedJournals = 200;
} // namespace

QList<SessionSummary> listSessions(const QString& folder) {
    QList<SessionSummary> out;
    // QDir::Time puts the latest modified first, so the cut below drops the files longest
    // untouched: of 250 journals, the 50 oldest by modification are not read.
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Time);
    for (const QFileInfo& file : files.mid(0, kListedJournals)) {
        QString error;
        const auto record = commissioning::recordFromJournal(file.absoluteFilePath(), &error);
        // A file that is unreadable or holds no session is passed over without a word, and still
        // counts toward the limit.
        if (!record)
            continue;
        SessionSummary s;
        s.path = file.absoluteFilePath();
        s.startedAt = record->startedAt;
        s.port = record->port;
        s.baudRate = record->baudRate;
        // The address after a change wins, being the one the sensor answers to at the end; the
        // earlier one serves when there is none.
        s.address = record->addressAfter ? record->addressAfter : record->addressBefore;
        s.endedCleanly = record->endedAt.isValid();
        out << s;
    }
    // Modification order is not start order: a session begun at 9:00 and written to until 12:00
    // has a newer file than one that ran from 10:00 to 11:00, yet belongs below it. Equal starts
    // keep the file order.
    std::stable_sort(out.begin(), out.end(), [](const SessionSummary& a, const SessionSummary& b) {
        return a.startedAt > b.startedAt;
    });
    return out;
}

SessionListDialog::SessionListDialog(const QString& folder, const QString& current, QWidget* parent)
    : QDialog(parent), folder_(folder) {
    setObjectName(QStringLiteral("frmSessions"));
    setWindowTitle(tr("从日志生成记录"));
    resize(720, 380);

    auto* intro = new QLabel(tr("选择一次调试会话，为它生成调试记录："), this);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("lstSessions"));
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    list_->setHeaderLabels({tr("开始时间"), tr("串口"), tr("传感器"), tr("结束"), tr("日志文件")});
    intro->setBuddy(list_);
    // Made absolute to match the summaries' paths, which are compared with it as plain text.
    const QString currentPath = QFileInfo(current).absoluteFilePath();
    for (const SessionSummary& s : listSessions(folder)) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, clock::forPerson(s.startedAt, false));
        item->setText(1, s.port.isEmpty() ? tr("未打开")
                         : s.baudRate > 0 ? tr("%1，%2 波特").arg(s.port).arg(s.baudRate)
                                          : s.port);
        item->setText(2, s.address ? tr("地址 %1").arg(*s.address) : tr("未知"));
        const bool going = s.path == currentPath;
        // The session going on is tested first: it has no end in its journal yet and would
        // otherwise show, in red, as badly ended.
        item->setText(3, going            ? tr("本次会话，进行中")
                         : s.endedCleanly ? tr("正常结束")
                                          : tr("未正常结束"));
        if (!going && !s.endedCleanly)
            item->setForeground(3, QColor(190, 0, 0));
        item->setText(4, QFileInfo(s.path).fileName());
        item->setToolTip(4, QDir::toNativeSeparators(s.path));
        // The full path travels with the row for choose(); column 4 shows the bare file name only.
        item->setData(0, Qt::UserRole, s.path);
    }
    for (int c = 0; c < list_->columnCount(); ++c)
        list_->resizeColumnToContents(c);
    if (list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
    auto* empty = new QLabel(tr("%1 中没有会话日志").arg(QDir::toNativeSeparators(folder)), this);
    empty->setVisible(list_->topLevelItemCount() == 0);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* make = buttons->addButton(tr("生成记录..."), QDialogButtonBox::AcceptRole);
    make->setObjectName(QStringLiteral("cmdMakeRecord"));
    make->setDefault(true);
    make->setEnabled(list_->topLevelItemCount() > 0);
    // ActionRole does not close the dialog by itself, so cancelling the file dialog leads back to
    // the list.
    QPushButton* other = buttons->addButton(tr("其他文件..."), QDialogButtonBox::ActionRole);
    other->setObjectName(QStringLiteral("cmdOtherJournal"));
    buttons->addButton(QDialogButtonBox::Cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(list_, 1);
    layout->addWidget(empty);
    layout->addWidget(buttons);

    connect(make, &QPushButton::clicked, this, &SessionListDialog::choose);
    connect(list_, &QTreeWidget::itemActivated, this, &SessionListDialog::choose);
    connect(other, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("选择会话日志"), folder_,
                                                          tr("会话日志 (*.jsonl);;所有文件 (*)"));
        if (path.isEmpty())
            return;
        chosen_ = path;
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SessionListDialog::choose() {
    // With no current row nothing happens and the dialog stays open.
    if (const QTreeWidgetItem* item = list_->currentItem()) {
        chosen_ = item->data(0, Qt::UserRole).toString();
        accept();
    }
}

} // namespace phcom
