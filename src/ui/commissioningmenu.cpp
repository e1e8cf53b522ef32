#include "ui/commissioningmenu.h"

#include "operations/statustext.h"
#include "session/sessionrecorder.h"
#include "ui/documents.h"
#include "ui/electrodedialog.h"
#include "ui/frmmain.h"
#include "ui/guidedialog.h"
#include "ui/guideoffer.h"
#include "ui/sessionlist.h"
#include "ui/trendpicture.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QUrl>

#include <memory>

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

std::function<void(ElectrodeDialog&)>& electrodeWatcher() {
    static std::function<void(ElectrodeDialog&)> instance;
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

// The record numbered now, and where its page goes by default: "<documents>/phcom-record-
// <document number>.html".
QString numbered(commissioning::Record& record) {
    return numberRecord(record, documentsFolder(), QDateTime::currentDateTime());
}

void bringUp(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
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

void setElectrodeCheckWatcher(std::function<void(ElectrodeDialog&)> watcher) {
    electrodeWatcher() = std::move(watcher);
}

void installCommissioning(frmMain& window) {
    auto* recorder =
        new SessionRecorder(window.logic().session(), SessionRecorder::defaultFolder(), &window);
    recorder->setObjectName(QStringLiteral("sessionRecorder"));
    // The window's own requests: the guide keeps its writes with their read-back itself.
    recorder->journalOnly(&window.comm());
    recorder->setTrendDrawing([](auto spans, auto points) { return trendPng(spans, points); });
    // A journal that stops is said once, in the status line and in the tools menu (where it
    // stays), with its cause.
    QObject::connect(recorder, &SessionRecorder::journalFailed, &window,
                     [&window](const QString& cause) {
                         window.setStatus([cause] { return journalStoppedText(cause); }, Tone::Bad);
                         QAction* state = addEntry(window, QStringLiteral("actJournalStopped"),
                                                   tr("会话日志已停止：%1").arg(cause));
                         state->setEnabled(false);
                     });

    // Each entry holds its own window, made on first use: never looked up by name, which would
    // find a window of the same kind inside another (the guide has an electrode check in it).
    auto electrode = std::make_shared<QPointer<ElectrodeDialog>>();
    QObject::connect(addEntry(window, QStringLiteral("actElectrodeCheck"), tr("电极检查...")),
                     &QAction::triggered, &window, [&window, recorder, electrode] {
                         if (!*electrode) {
                             *electrode = new ElectrodeDialog(window.logic(), &window);
                             QObject::connect(*electrode, &ElectrodeDialog::checkCompleted,
                                              recorder, &SessionRecorder::electrodeChecked);
                             if (electrodeWatcher())
                                 electrodeWatcher()(**electrode);
                         }
                         bringUp(*electrode);
                     });

    QAction* guideEntry = addEntry(window, QStringLiteral("actGuide"), tr("调试向导..."));
    offerGuideAtStart(window, guideEntry);
    auto guide = std::make_shared<QPointer<GuideDialog>>();
    QObject::connect(guideEntry, &QAction::triggered, &window, [&window, recorder, guide] {
        if (!*guide)
            *guide = new GuideDialog(window, recorder, &window);
        bringUp(*guide);
    });

    QObject::connect(
        addEntry(window, QStringLiteral("actCommissioningRecord"), tr("生成调试记录...")),
        &QAction::triggered, &window, [&window, recorder] {
            commissioning::Record record = recorder->record();
            const QString suggested = numbered(record);
            saveRecord(window, record, suggested);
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
            auto record = recorder->recordOf(journal, &error);
            if (!record) {
                window.messageBox(error, tr("从日志生成记录"), MsgIcon::Exclamation);
                return;
            }
            const QString suggested = numbered(*record);
            saveRecord(window, *record, suggested);
        });
}

} // namespace phcom
