#pragma once

#include "commissioning/commissioningrecord.h"
#include "commissioning/electrodecheck.h"
#include "session/session.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <array>
#include <optional>
#include <vector>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTableWidget;

namespace phcom {

class FormLogic;

// The electrode check, step by step: the operator names two or three buffers, the temperature,
// the sensor's mV zero and the limits of the verdict (three usual buffers by default); starting
// the check starts the reading in the first buffer, and each further buffer is started once the
// electrode is in it. The dialog follows the window's cyclic reading (starting it
// when it is not running, and leaving it as it was before the check when the check ends),
// shows the live voltage and pH with their stability verdict, and takes the buffer's reading
// as soon as its readings show it settled, or at once when the operator accepts it
// early (which the record notes). The slope, its share of the ideal slope, the offset at pH 7
// and the verdict follow from commissioning::checkElectrode. Nothing is ever written to the
// sensor.
//
// The steps are commissioning::ElectrodeCheck's; the dialog feeds it the readings, the link's
// state and the time, and shows where it stands. While the sensor does not answer or its
// device is gone the dialog says so in place of the wait for settling and shows no live
// values; the readings of the buffer start again once the sensor answers. Its controls keep
// their places whatever the texts say, and every text follows a change of language.
class ElectrodeDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ElectrodeDialog(FormLogic& logic, QWidget* parent = nullptr);

    // How a buffer's reading is judged settled (the shortest time is the dialog's own box).
    void setSettlingRule(const commissioning::SettlingRule& rule) { settling_ = rule; }
    // Shown inside another window (the commissioning guide): no close button of its own.
    void setEmbedded(bool embedded);

    // The check finished last, while the dialog is open.
    const std::optional<commissioning::ElectrodeCheckRecord>& lastCheck() const { return last_; }
    // The steps of the check under way or last ended.
    const commissioning::ElectrodeCheck& check() const { return check_; }

  signals:
    // A check has been finished with all its buffers read.
    void checkCompleted(const phcom::commissioning::ElectrodeCheckRecord& check);
    // The operator has put the electrode into the buffer of this pH and started its reading.
    void bufferEntered(double ph);
    // The check under way has ended: finished or abandoned.
    void checkEnded();

  protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QWidget* buildSetup();
    QWidget* buildMeasurement();
    QWidget* buildResult();
    void restoreDefaultThresholds();
    int bufferCount() const;
    std::optional<double> bufferPh(int slot) const;
    commissioning::Thresholds thresholds() const;

    void start();
    void measure();
    void accept();
    void cancel();
    void judged(const session::Event& event);
    void onLinkChanged();
    void tick();
    // After every event of the check: what changed, and the texts of where it stands.
    void advanced(commissioning::CheckPhase before, int takenBefore);
    void render();
    void renderStatus();
    void renderTable();
    void renderResult();
    bool linkDown() const;
    void keepPolling();
    void restorePolling();
    double now() const;

    QPointer<FormLogic> logic_;
    commissioning::SettlingRule settling_;
    commissioning::ElectrodeCheck check_;
    QElapsedTimer clock_;
    QTimer tick_;
    bool pollingBefore_ = false; // the window read cyclically when the check started
    bool noVoltage_ = false;     // the readings carry no electrode voltage
    QString failure_;            // why the last start or polling failed, shown in the note
    std::optional<commissioning::ElectrodeCheckRecord> last_;

    QComboBox* count_ = nullptr;
    std::array<QComboBox*, 3> buffers_{};
    std::array<QLineEdit*, 3> lots_{};
    QDoubleSpinBox* temperature_ = nullptr;
    QDoubleSpinBox* zero_ = nullptr;
    QSpinBox* hold_ = nullptr; // the shortest span of readings that can show it settled
    QDoubleSpinBox* goodMinSlope_ = nullptr;
    QDoubleSpinBox* goodMaxSlope_ = nullptr;
    QDoubleSpinBox* goodMaxOffset_ = nullptr;
    QDoubleSpinBox* replaceSlope_ = nullptr;
    QDoubleSpinBox* replaceOffset_ = nullptr;
    QWidget* setup_ = nullptr;
    QLabel* prompt_ = nullptr;
    QLabel* mv_ = nullptr;
    QLabel* ph_ = nullptr;
    QLabel* stable_ = nullptr;
    QLabel* holding_ = nullptr;
    QLabel* note_ = nullptr;
    QTableWidget* readings_ = nullptr;
    QLabel* result_ = nullptr;
    QLabel* verdict_ = nullptr;
    QLabel* limits_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* measure_ = nullptr;
    QPushButton* accept_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QDialogButtonBox* close_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

} // namespace phcom
