#pragma once

#include "client/finder.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;
class QPushButton;

namespace phcom {

class frmMain;

// "查找传感器": which rate and address is the sensor on? Runs the finder on the window's own
// link (cyclic reading stopped; the port opened for the search when the window had not opened
// it), on its serial port or network gateway, with a progress bar and Cancel. Every sensor
// found is listed ("查找全部" goes on after the first: several sensors on one bus); the one
// chosen can be applied to the window: its rate selected and used (on a serial port), its
// address put into the station address boxes; the dialog then closes.
class FinderDialog : public QDialog {
    Q_OBJECT
  public:
    explicit FinderDialog(frmMain& window);
    ~FinderDialog() override;

    // Starts the search with the options of the dialog; false when it could not start
    // (the reason is shown in the dialog).
    bool startSearch();
    // Puts the sensor chosen in the list (the first one found when none is chosen) into the
    // window and closes the dialog.
    void applyFound();

    client::Finder& finder() { return finder_; }
    QString resultText() const;

    // What a search on the window's link tries: its port or gateway, all the rates or the usual
    // ones, and on a serial port 8E1 and 8N2 after 8N1 when asked.
    static client::Finder::Options searchOptions(frmMain& window, bool allRates, bool allFramings);
    // Puts a sensor found into the window: its address in the station address boxes, and on a
    // serial port its rate and framing selected and used; the status line says so.
    static void applyToWindow(frmMain& window, const client::Finder::Found& found);

  private:
    void onProgress(const client::Finder::Progress& p);
    void onFound(const client::Finder::Found& f);
    void onSomething(const client::Finder::Activity& a);
    void onFinished(bool cancelled);
    void onSeveral(int rate, const QList<int>& addresses);
    // "4800 波特" on a serial port; nothing on a gateway, which has no rate.
    QString rateText(int rate) const;
    void restorePort();
    void note(const QString& line);

    frmMain& window_;
    client::Finder finder_;
    QCheckBox* allRates_;
    QCheckBox* allFramings_;
    QCheckBox* sweep_;
    QCheckBox* findAll_;
    QSpinBox* first_; // the addresses the reads go through
    QSpinBox* last_;
    QListWidget* found_;
    QProgressBar* progress_;
    QLabel* result_;
    QPlainTextEdit* log_;
    QPushButton* start_;
    QPushButton* cancel_;
    QPushButton* apply_;
    bool closeAfter_ = false; // the window's port was opened for the search
    QString searching_;       // the port or gateway searched
};

} // namespace phcom
