#pragma once

#include "client/finder.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace phcom {

class frmMain;

// "查找传感器": which rate and address is the sensor on? Runs the finder on the window's own
// link (cyclic reading stopped; the port opened for the search when the window had not opened
// it), with a progress bar and Cancel; a sensor found can be applied to the window: its rate
// selected and used, its address put into the station address box.
class FinderDialog : public QDialog {
    Q_OBJECT
  public:
    explicit FinderDialog(frmMain& window);
    ~FinderDialog() override;

    // Starts the search with the options of the dialog; false when it could not start
    // (the reason is shown in the dialog).
    bool startSearch();
    // Puts the first sensor found into the window.
    void applyFound();

    client::Finder& finder() { return finder_; }
    QString resultText() const;

  private:
    void onProgress(const client::Finder::Progress& p);
    void onFound(const client::Finder::Found& f);
    void onSomething(const client::Finder::Activity& a);
    void onFinished(bool cancelled);
    void restorePort();
    void note(const QString& line);

    frmMain& window_;
    client::Finder finder_;
    QCheckBox* allRates_;
    QCheckBox* sweep_;
    QProgressBar* progress_;
    QLabel* result_;
    QPlainTextEdit* log_;
    QPushButton* start_;
    QPushButton* cancel_;
    QPushButton* apply_;
    bool closeAfter_ = false; // the window's port was opened for the search
};

} // namespace phcom
