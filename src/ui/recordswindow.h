#pragma once

#include "records/history.h"
#include "records/library.h"
#include "records/team.h"

#include <QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace phcom {

class frmMain;
class TrendChart;

// Pushes the local library to the team's on a thread of its own, with connections of its own:
// nothing waits for the server. One push at a time; the object waits for one under way when
// it goes (a connection attempt gives up after 5 s).
class TeamPusher : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~TeamPusher() override;
    bool busy() const { return worker_ != nullptr; }
    // Pushes the library at `path` to the team library at `url`; false when one is under way.
    bool start(const QString& path, const QString& url);

  signals:
    // What came of it, in a sentence; `problem` when something was left in the queue.
    void finished(const QString& text, bool problem);

  private:
    class QThread* worker_ = nullptr;
};

// The records library's window (named "frmRecords"): every commissioning record in the local
// library, or the team's, searched by tag or serial, customer, site, technician, date range and
// verdict; a record opens its page; a sensor's history opens in a window of its own. Import of
// a folder and pushing to the team library are here too.
class RecordsWindow : public QDialog {
    Q_OBJECT
  public:
    // Over the local library at `libraryPath`.
    RecordsWindow(const QString& libraryPath, QWidget* parent = nullptr);

    // Lists the records matching the fields now; false (said in the status line) when the
    // library cannot be read.
    bool search();
    const std::vector<records::Entry>& shown() const { return shown_; }
    // The history window of the sensor `tag`, opened (or brought up).
    QDialog* openHistory(const QString& tag);
    // Adds the records of `folder`: the counts and refusals said in the status line.
    records::ImportReport importFrom(const QString& folder);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    records::Library* source();
    void retranslate();
    void openSelected();
    void historyOfSelected();
    void importClicked();
    void pushClicked();
    void say(const QString& text, bool problem = false);

    QString libraryPath_;
    records::Library local_;
    std::unique_ptr<records::TeamLibrary> team_;
    std::vector<records::Entry> shown_;
    TeamPusher* pusher_;
    QLineEdit* tag_;
    QLineEdit* customer_;
    QLineEdit* site_;
    QLineEdit* technician_;
    QLineEdit* from_;
    QLineEdit* to_;
    QComboBox* verdict_;
    QCheckBox* teamShown_;
    QLineEdit* teamUrl_;
    QTreeWidget* list_;
    QLabel* status_;
};

// A sensor's history (named "frmHistory"): slope % and offset at each electrode check on a
// chart, the trend line toward 90 % with the spread of the checks about it, the estimate in
// words, and the checks and calibration values as tables.
class HistoryWindow : public QDialog {
    Q_OBJECT
  public:
    HistoryWindow(const records::History& history, QWidget* parent = nullptr);
    const records::Estimate& estimate() const { return estimate_; }
    TrendChart* chart() const { return chart_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();
    void draw();

    records::History history_;
    records::Estimate estimate_;
    TrendChart* chart_ = nullptr;
    QLabel* estimateLabel_;
    QTreeWidget* checks_;
    QTreeWidget* calibrations_;
};

// Adds "调试记录库..." to the window's tools menu, has a record saved that cannot enter the
// library said in a message box, and pushes to the team library (when one is set) a minute
// after the start and every ten minutes after.
void installRecords(frmMain& window);

} // namespace phcom
