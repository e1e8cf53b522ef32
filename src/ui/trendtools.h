#pragma once

#include "analysis/stability.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProperty>
#include <functional>

class QAction;
class QLabel;
class QWidget;

namespace phcom {

class frmMain;
class ReplyRecording;
class SessionTrend;
class TrendWindow;

// The trend, the stability verdict and the recording of the session, as the main window
// offers them: entries in the tools menu (the trend window, start/stop of a recording, the
// traffic log with it) and a small mark below the "PH" caption of the measurement panel that
// shows, while polling runs, whether the pH has settled, or that its data is missing while the
// link to the sensor is down. The session trend follows the window's link.
//
// The trend and the recording are the session's (FormLogic::session()); these tools show
// them and start and stop the recording.
class TrendTools : public QObject {
    Q_OBJECT
  public:
    explicit TrendTools(frmMain& window);
    ~TrendTools() override;

    SessionTrend& trend() { return trend_; }
    ReplyRecording& recording() { return recording_; }
    // The trend window, made on first use; it loads the chart library. Without the library
    // the tools menu's entry says so.
    TrendWindow& trendWindow();
    QLabel& stabilityMark() { return *mark_; }

    // Asks for the file (by default phcom-YYYYMMDD-HHMMSS.csv in the documents folder) and
    // starts recording into it, with the traffic log beside it when asked for. A file that
    // cannot be opened is said in a message box.
    void startRecording(QWidget* parent);
    void stopRecording();

    // Whether a recording also keeps every request and reply in a traffic log.
    bool logTraffic() const { return logTraffic_; }
    void setLogTraffic(bool on);

    // Test seam: what asks for the file of a recording; returns the path, or empty for
    // none. A file dialog by default.
    using PathChooser = std::function<QString(QWidget* parent, const QString& suggested)>;
    void setPathChooser(PathChooser chooser);

  private:
    void judged();
    void showMark(bool polling);
    void refreshMark();
    void onRecordingChanged(bool on);

    frmMain& window_;
    SessionTrend& trend_;
    ReplyRecording& recording_;
    TrendWindow* trendWindow_ = nullptr;
    QLabel* mark_;
    QAction* trendAction_;
    QAction* recordAction_;
    QAction* trafficAction_;
    PathChooser chooser_;
    QPropertyNotifier pollingWatch_;
    QElapsedTimer markShown_; // since the mark was last brought up to date
    static constexpr qint64 kMarkRefreshMs = 500;
    bool logTraffic_ = false;
};

// Adds the trend tools to the window (its tools menu and measurement panel).
void installTrend(frmMain& window);
// The trend tools of a window; null when none were installed.
TrendTools* trendTools(const frmMain& window);

} // namespace phcom
