#include "ui/trafficwindow.h"

#include "operations/cycle.h"
#include "operations/statustext.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace phcom {

TrafficWindow::TrafficWindow(Cycle& cycle, QWidget* parent) : QDialog(parent), cycle_(cycle) {
    setObjectName(QStringLiteral("frmTraffic"));
    setWindowTitle(tr("通讯记录与统计"));
    resize(760, 480);

    statistics_ = new QLabel(this);
    statistics_->setObjectName(QStringLiteral("lblStatistics"));
    statistics_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statistics_->setWordWrap(true);

    traffic_ = new QPlainTextEdit(this);
    traffic_->setObjectName(QStringLiteral("txtTraffic"));
    traffic_->setReadOnly(true);
    traffic_->setLineWrapMode(QPlainTextEdit::NoWrap);
    traffic_->setMaximumBlockCount(int(cycle_.traffic().capacity()));
    traffic_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* reset = new QPushButton(tr("统计清零"), this);
    reset->setObjectName(QStringLiteral("cmdResetStats"));
    auto* copy = new QPushButton(tr("复制"), this);
    copy->setObjectName(QStringLiteral("cmdCopyTraffic"));
    auto* save = new QPushButton(tr("保存..."), this);
    save->setObjectName(QStringLiteral("cmdSaveTraffic"));
    auto* clear = new QPushButton(tr("清除记录"), this);
    clear->setObjectName(QStringLiteral("cmdClearTraffic"));
    auto* close = new QPushButton(tr("关闭"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(copy);
    buttons->addWidget(save);
    buttons->addWidget(clear);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(statistics_);
    layout->addWidget(traffic_, 1);
    layout->addLayout(buttons);

    connect(reset, &QPushButton::clicked, this, [this] {
        cycle_.resetStats();
        refreshStatistics();
    });
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(trafficText()); });
    connect(save, &QPushButton::clicked, this, &TrafficWindow::save);
    connect(clear, &QPushButton::clicked, this, [this] {
        cycle_.clearTraffic();
        traffic_->clear();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

QString TrafficWindow::statisticsText() const {
    return statistics_->text();
}

QString TrafficWindow::trafficText() const {
    return traffic_->toPlainText();
}

// Live only while shown: a hidden window costs the polling nothing.
void TrafficWindow::showEvent(QShowEvent* event) {
    reload();
    live_[0] = connect(&cycle_, &Cycle::trafficAdded, this, &TrafficWindow::append);
    live_[1] = connect(&cycle_, &Cycle::judged, this, &TrafficWindow::refreshStatistics);
    QDialog::showEvent(event);
}

void TrafficWindow::hideEvent(QHideEvent* event) {
    for (auto& c : live_)
        disconnect(c);
    QDialog::hideEvent(event);
}

void TrafficWindow::reload() {
    QString text = cycle_.traffic().text();
    text.chop(1); // the last line end
    traffic_->setPlainText(text);
    traffic_->moveCursor(QTextCursor::End);
    refreshStatistics();
}

void TrafficWindow::append(const TrafficEntry& entry) {
    traffic_->appendPlainText(TrafficLog::line(entry));
}

void TrafficWindow::refreshStatistics() {
    statistics_->setText(statsSummary(cycle_.stats()));
}

bool TrafficWindow::saveTo(const QString& path, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
        file.write(cycle_.traffic().text().toUtf8()) < 0 || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void TrafficWindow::save() {
    const QString path = QFileDialog::getSaveFileName(
        this, tr("保存通讯记录"), QDir::home().filePath(QStringLiteral("phcom-traffic.txt")),
        tr("文本文件 (*.txt)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!saveTo(path, &error))
        QMessageBox::warning(this, windowTitle(), tr("通讯记录保存失败: %1").arg(error));
}

} // namespace phcom
