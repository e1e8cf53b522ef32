#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <optional>

class QTreeWidget;

namespace phcom {

// A session journal as the list of sessions shows it.
struct SessionSummary {
    QString path;
    QDateTime startedAt;
    QString port;
    int baudRate = 0;
    std::optional<int> address; // the sensor's, when the session learnt it
    bool endedCleanly = false;
};

// The journals in `folder` that hold a session, newest first.
QList<SessionSummary> listSessions(const QString& folder);

// The sessions of `folder` to choose one from: when it started (local time), the port, the
// sensor, whether it ended cleanly; "其他文件..." opens a journal from elsewhere. The journal
// of `current` (the session going on) is marked as such.
class SessionListDialog : public QDialog {
    Q_OBJECT
  public:
    SessionListDialog(const QString& folder, const QString& current, QWidget* parent = nullptr);

    // The journal chosen ("" while none is).
    QString chosenPath() const { return chosen_; }
    QTreeWidget* list() const { return list_; }

  private:
    void choose();

    QTreeWidget* list_;
    QString folder_;
    QString chosen_;
};

} // namespace phcom
