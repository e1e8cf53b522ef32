#pragma once

#include "form/formstate.h"
#include "form/formview.h"
#include "operations/formlogic.h"
#include "operations/mscomm.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QMenu;

namespace phcom {

class TrafficWindow;

// The one window of the tool. It holds every control at a fixed place, the serial control
// MSComm1 and the window-level state, and routes the operator's clicks to FormLogic; the
// logic reaches the controls back through FormView, by object name.
//
// Start-up is not run by the constructor: call load() once before the window is first
// shown, so a caller (main(), a test) can prepare the COM port map, comm.set or a message
// sink before start-up runs.
class frmMain : public QWidget, public FormView {
    Q_OBJECT
  public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The window's load event: runs start-up (PortSetup::Form_Load) the first time it is
    // called, does nothing later.
    void load();

    // The lamp image in front, read from the stacking order of the images in Picture2.
    Lamp lamp() const;

    FormState& state() { return state_; }
    MSComm& comm() { return *comm_; }
    FormLogic& logic() { return *logic_; }

    // Where message boxes go. By default a modal QMessageBox with an OK button; a sink set
    // here receives them instead (text, title, icon) and returns at once, while
    // messageBoxOpen() reads true during the call. An empty sink restores the default.
    // Question boxes go to the same sink (icon Question) and are answered by `answer`
    // (No when it is empty).
    using MessageSink =
        std::function<void(const QString& text, const QString& title, MsgIcon icon)>;
    using QuestionAnswer = std::function<bool(const QString& text)>;
    void setMessageSink(MessageSink sink, QuestionAnswer answer = {});

    // The tools button in the footer row; its menu gathers the tool's further windows.
    QMenu* toolsMenu() const { return toolsMenu_; }
    // The traffic and statistics window (made on first use).
    TrafficWindow& trafficWindow();
    // Where the status line ends: at `x` (in the window) while a note of its own lies at the
    // right end of the footer row (the MQTT state), at its full width for 0. A status longer
    // than the line is cut with "…"; its tooltip and accessible name hold it whole.
    void setStatusEnd(int x);

    // FormView
    QString text(const QString& control) const override;
    void setText(const QString& control, const QString& text) override;
    void setForeColor(const QString& control, quint32 rgb) override;
    void bringToFront(Lamp lamp) override;
    void messageBox(const QString& text, const QString& title, MsgIcon icon) override;
    using FormView::messageBox;
    bool questionBox(const QString& text, const QString& title) override;
    bool messageBoxOpen() const override;
    void setStatus(const StatusText& text, Tone tone) override;
    void setToolTip(const QString& control, const QString& tip) override;
    using QWidget::setToolTip;
    void showMeasurementPanel() override;
    int listIndex(const QString& list) const override;
    void setListIndex(const QString& list, int index) override;
    int listCount(const QString& list) const override;
    QString listItem(const QString& list, int index) const override;
    void setListItemToolTip(const QString& list, int index, const QString& tip) override;
    void setListItemPresent(const QString& list, int index, bool present) override;
    // The item data role of a list item's mark (setListItemPresent): true where present.
    static constexpr int PresentRole = Qt::UserRole + 1;

  protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // The window's controls from the layout table: each control placed in its container, the
    // lines, the three lamp images, the lists' items.
    void buildControls();
    void buildLines();
    void buildLamps();
    void fillLists();
    // Places `w` at (x, y) in twips within `container`'s client area, width by height.
    void place(QWidget* w, QWidget* container, int x, int y, int width, int height) const;
    void buildFooter();
    static void describe(QWidget* w, const QString& caption);
    void installTools();
    void connectHandlers();
    void releasePaint();
    void showStatus();
    QWidget* control(const QString& name) const;
    int px(int twips) const;
    static constexpr int kStatusWidth = 6240; // twips, from the status line's left to the tools

    FormState state_;
    std::unique_ptr<MSComm> comm_;
    std::unique_ptr<FormLogic> logic_;
    QHash<QString, QWidget*> controls_;
    QLabel* lamps_[3] = {};
    QList<QWidget*> counters_; // lblErrCounter, lblCounter: their accessible names follow them
    MessageSink sink_;
    QuestionAnswer answer_;
    QMenu* toolsMenu_ = nullptr;
    TrafficWindow* traffic_ = nullptr;
    int openBoxes_ = 0;
    bool loaded_ = false;
    qreal dpi_ = 96;
    QElapsedTimer paintHeld_; // since the window's repaint began to wait for a reply
    QTimer paintRelease_;
    StatusText statusText_; // what the status line shows, built in the language in use
    Tone statusTone_ = Tone::Note;
};

} // namespace phcom
