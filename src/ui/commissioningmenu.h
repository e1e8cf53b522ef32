#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace phcom {

class ElectrodeDialog;
class frmMain;

// The electrode check and the commissioning record in the window: starts the session's journal
// (a SessionRecorder child of the window, named "sessionRecorder") and adds to the tools menu
// "电极检查..." (the ElectrodeDialog, made on first use and kept by the entry),
// "生成调试记录..." (the record of this session as HTML and JSON, where the operator chooses)
// and "从日志生成记录..." (the record of a session chosen from the list of journals, after a
// crash or later). Records go to the Documents folder by default (else home); the box that
// says where one went offers to open it.
void installCommissioning(frmMain& window);

// How those entries ask for a file: Qt's save or open file dialog, or for a session the
// list of the sessions in the journals' folder (SessionListDialog), unless a chooser is set
// here (tests answer with a path, or an empty text for a cancelled dialog). An empty chooser
// restores the dialogs.
enum class FileQuestion { Save, Open, Session };
using FileChooser = std::function<QString(FileQuestion question, const QString& caption,
                                          const QString& start, const QString& filter)>;
void setFileChooser(FileChooser chooser);

// Told of each electrode check window the tools menu makes, once, as it is made (phcom
// --simulate follows its buffers). An empty watcher tells no one.
void setElectrodeCheckWatcher(std::function<void(ElectrodeDialog& check)> watcher);

} // namespace phcom
