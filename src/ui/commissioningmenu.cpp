#include "ui/commissioningmenu.h"

#include "operations/statustext.h"
#include "ui/documents.h"
#include "ui/electrodedialog.h"
#include "ui/frmmain.h"
#include "ui/guidedialog.h"
#include "ui/guideoffer.h"
#include "ui/sessionlist.h"
#include "ui/sessionrecorder.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

namespace phcom {

namespace {

// lupdate files the tr() calls of this file's free functions under "phcom".
QString tr(const char* text) {
    return QCoreApplication::translate("phcom", text);
}

FileChooser& chooser() {
    static FileChooser instance;
    return instance;
}

QString askFile(QWidget* parent, FileQuestion question, const QString& caption,
                const QString& start, const QString& filter, const QString& current = {}) {
    if (chooser())
        return chooser()(question, caption, start, filter);
    switch (question) {
    case FileQuestion::Save:
        return QFileDialog::getSaveFileName(parent, caption, start, filter);
    case FileQuestion::Open:
        return QFileDialog::getOpenFileName(parent, caption, start, filter);
    case FileQuestion::Session:
        break;
    }
    SessionListDialog sessions(start, current, parent);
    return sessions.exec() == QDialog::Accepted ? sessions.chosenPath() : QString();
}

// Asks where the record's page goes (its JSON goes beside it) and writes it there; the
// operator is told where it went or why it could not be written.
void saveRecord(frmMain& window, const commissioning::Record& record, const QString& suggested) {
    QString html = askFile(&window, FileQuestion::Save, tr("保存调试记录"), suggested,
                           tr("网页 (*.html *.htm)"));
    if (html.isEmpty())
        return;
    if (QFileInfo(html).suffix().isEmpty())
        html += QStringLiteral(".html");
    QString json;
    QString error;
    if (writeRecord(record, html, &json, &error)) {
        if (window.questionBox(
                tr("调试记录已保存：\n%1\n%2\n\n现在打开吗？")
                    .arg(QDir::toNativeSeparators(html), QDir::toNativeSeparators(json)),
                tr("生成调试记录")))
            QDesktopServices::openUrl(QUrl::fromLocalFile(html));
    } else
        window.messageBox(tr("调试记录未能保存：%1").arg(error), tr("生成调试记录"),
                          MsgIcon::Exclamation);
}

// "<documents>/phcom-record-<port>-<yyyyMMdd-HHmm>.html" for a record.
QString suggestedName(const commissioning::Record& record) {
    const QString folder = documentsFolder();
    const QDateTime at =
        record.startedAt.isValid() ? record.startedAt.toLocalTime() : QDateTime::currentDateTime();
    QString name = QStringLiteral("phcom-record-");
    if (!record.port.isEmpty())
        name += record.port + QLatin1Char('-');
    name += at.toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral(".html");
    return QDir(folder).filePath(name);
}

QAction* addEntry(frmMain& window, const QString& name, const QString& text) {
    QAction* action = window.toolsMenu()->addAction(text);
    action->setObjectName(name);
    return action;
}

} // namespace

void setFileChooser(FileChooser c) {
    chooser() = std::move(c);
}

void installCommissioning(frmMain& window) {
    auto* recorder = new SessionRecorder(window.state(), window.logic().cycle(),
                                         SessionRecorder::defaultFolder(), &window);
    recorder->setObjectName(QStringLiteral("sessionRecorder"));
    // A journal that stops is said once, in the status line and in the tools menu (where it
    // stays), with its cause.
    QObject::connect(recorder, &SessionRecorder::journalFailed, &window,
                     [&window](const QString& cause) {
                         window.setStatus([cause] { return journalStoppedText(cause); }, Tone::Bad);
                         QAction* state = addEntry(window, QStringLiteral("actJournalStopped"),
                                                   tr("会话日志已停止：%1").arg(cause));
                         state->setEnabled(false);
                     });

    QObject::connect(addEntry(window, QStringLiteral("actElectrodeCheck"), tr("电极检查...")),
                     &QAction::triggered, &window, [&window, recorder] {
                         auto* dialog =
                             window.findChild<ElectrodeDialog*>(QStringLiteral("frmElectrode"));
                         if (!dialog) {
                             dialog = new ElectrodeDialog(window.logic(), &window);
                             QObject::connect(dialog, &ElectrodeDialog::checkCompleted, recorder,
                                              &SessionRecorder::electrodeChecked);
                         }
                         dialog->show();
                         dialog->raise();
                         dialog->activateWindow();
                     });

    QAction* guideEntry = addEntry(window, QStringLiteral("actGuide"), tr("调试向导..."));
    offerGuideAtStart(window, guideEntry);
    QObject::connect(guideEntry, &QAction::triggered, &window, [&window, recorder] {
        auto* guide = window.findChild<GuideDialog*>(QStringLiteral("frmGuide"));
        if (!guide)
            guide = new GuideDialog(window, recorder, &window);
        guide->show();
        guide->raise();
        guide->activateWindow();
    });

    QObject::connect(
        addEntry(window, QStringLiteral("actCommissioningRecord"), tr("生成调试记录...")),
        &QAction::triggered, &window, [&window, recorder] {
            const commissioning::Record record = recorder->record();
            saveRecord(window, record, suggestedName(record));
        });

    QObject::connect(
        addEntry(window, QStringLiteral("actCommissioningFromJournal"), tr("从日志生成记录...")),
        &QAction::triggered, &window, [&window, recorder] {
            const QString journal =
                askFile(&window, FileQuestion::Session, tr("选择会话日志"),
                        SessionRecorder::defaultFolder(), tr("会话日志 (*.jsonl);;所有文件 (*)"),
                        recorder->journalPath());
            if (journal.isEmpty())
                return;
            QString error;
            const auto record = recordFromJournal(journal, &error);
            if (!record) {
                window.messageBox(error, tr("从日志生成记录"), MsgIcon::Exclamation);
                return;
            }
            saveRecord(window, *record, suggestedName(*record));
        });
}

} // namespace phcom
