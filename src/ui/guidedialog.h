#pragma once

#include "client/finder.h"
#include "client/result.h"
#include "client/sensorclient.h"
#include "commissioning/commissioningrecord.h"
#include "commissioning/writeverify.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace phcom {

class ElectrodeDialog;
class SessionRecorder;
class frmMain;

// "调试向导": a sensor commissioned in one dialog, step by step: find it (on the port or gateway
// chosen in the step, at every rate and framing asked for; the line and address found applied
// to the window and saved), identify it, give it a new address, read its calibration,
// check the electrode, write new calibration values, read the calibration again, make the
// record. Each step shows what it did and how it ended until the operator moves on (the reads
// the guide makes itself lead on when they succeed); any step may be skipped, and the operator
// may go back and forth. The guide keeps the address it talks to; it asks the sensor, never the
// window's controls, and the window follows what the link did. Every exchange goes over the
// window's one link; what a step could not do is said as such, and the record claims nothing that
// did not happen.
class GuideDialog : public QDialog {
    Q_OBJECT
  public:
    enum Step {
        Find,
        Identify,
        Address,
        CalibrationStart,
        Electrode,
        Calibrate,
        CalibrationEnd,
        MakeRecord,
        StepCount
    };
    enum class Outcome { Pending, Done, Skipped, Failed };

    GuideDialog(frmMain& window, SessionRecorder* recorder, QWidget* parent = nullptr);

    // `phcom --simulate`: plays a buffer of the given pH into the built-in sensor; the
    // electrode check step then offers "模拟：放入缓冲液".
    static void setBufferPlayer(std::function<void(double ph)> play);
    // Where records are saved (the documents folder, or the home folder, unless set).
    static void setRecordFolder(const QString& folder);

    int step() const { return step_; }
    void goTo(int step);
    Outcome outcome(int step) const { return outcomes_[step]; }
    QString resultText(int step) const { return results_[step] ? results_[step]() : QString(); }
    ElectrodeDialog* electrodeCheck() const { return electrode_; }
    // The record as the guide would save it now.
    commissioning::Record record() const;
    // The files of the last record saved ("" before).
    QString savedHtml() const { return savedHtml_; }
    QString savedJson() const { return savedJson_; }

  signals:
    void stepChanged(int step);
    // A step has a new result.
    void stepResult(int step);

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* buildFind();
    QWidget* buildIdentify();
    QWidget* buildAddress();
    QWidget* buildCalibrationRead(int step);
    QWidget* buildElectrode();
    QWidget* buildCalibrate();
    QWidget* buildRecord();
    void retranslate();
    void showPort();
    // A step's result, as the way to build its text, so that it is built again in the other
    // language when the operator switches.
    using ResultText = std::function<QString()>;
    ResultText portLine() const;
    void setResult(int step, Outcome outcome, const ResultText& text);
    ResultText notSent() const;
    void refreshSteps();

    int address() const { return address_; }
    // The lines step 1 may search: the ports present and the window's gateway.
    void fillLines();
    bool send(const std::function<bool(const client::Send&)>& request, int tag);
    // Writes of `step` (Address or Calibrate): starts them, sends each request they ask for,
    // and says how they ended.
    void startWrites(int step, std::vector<std::pair<commissioning::Parameter, int>> values);
    void sendNext();
    void writesEnded();
    void finished(const client::Result& result);
    void linkChanged(const client::LinkStatus& status);

    void find();
    void foundOrNot(bool cancelled);
    void changeAddress();
    void readCalibration(int step);
    void playBuffer();
    void writeCalibration();
    void showCalibration(int step);
    void saveRecord();
    void rememberIdentity() const;

    frmMain& window_;
    QPointer<SessionRecorder> recorder_;
    client::SensorClient& link_;
    int step_ = Find;
    std::array<Outcome, StepCount> outcomes_{};
    std::array<ResultText, StepCount> results_;

    // What the steps found out.
    std::optional<int> addressBefore_;
    std::optional<int> addressAfter_;
    commissioning::Calibration start_;
    commissioning::Calibration end_;
    std::vector<commissioning::WriteEntry> writes_;
    std::vector<commissioning::LinkEvent> linkEvents_;
    bool linkWasDown_ = false;
    int readsPending_ = 0;
    int readingFor_ = -1; // CalibrationStart or CalibrationEnd while a read runs
    int address_ = 1;     // where the sensor answers, as far as the guide knows
    client::Finder finder_;
    commissioning::WriteVerify run_;
    int runStep_ = -1;                                   // Address or Calibrate while writes run
    std::map<commissioning::Parameter, double> entered_; // the values as the operator typed them
    QString cameBack_; // what came back for the last write, in the link's words
    QString savedHtml_;
    QString savedJson_;
    bool sized_ = false; // the first show sized the dialog to the screen

    QListWidget* steps_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* result_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* close_ = nullptr;

    QLabel* findPort_ = nullptr;
    QComboBox* line_ = nullptr;
    QCheckBox* allRates_ = nullptr;
    QCheckBox* allFramings_ = nullptr;
    QPushButton* findButton_ = nullptr;
    std::array<QLineEdit*, 5> identity_{};
    QPlainTextEdit* notes_ = nullptr;
    QLabel* currentAddress_ = nullptr;
    QSpinBox* newAddressBox_ = nullptr;
    QPushButton* addressButton_ = nullptr;
    std::array<QTableWidget*, 2> calibrationTables_{}; // start, end
    ElectrodeDialog* electrode_ = nullptr;
    QPushButton* playBuffer_ = nullptr;
    std::array<QLineEdit*, 3> values_{};
    QCheckBox* outOfRange_ = nullptr;
    QPushButton* writeButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QLabel* savedAt_ = nullptr;
};

} // namespace phcom
