#pragma once

#include "form/formview.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <optional>

namespace phcom {

// The window as the operations see it while polling fast: a FormView over the window that
// paints the readings at most ten times a second.
//
// The reading controls are the value boxes, the two counters, the echo line, the reply dump,
// the lamp and the status line. While pacing is on, what a Batch changes of them is held
// instead of shown; settle() marks what is held as a whole state (a poll judged), which is
// painted at once when the last paint is kPaintMs old, else when it is. So the screen shows
// the latest whole state, never more than kPaintMs behind it, and never a state in the
// middle of an exchange (the lamp yellow, the dump wiped) unless nothing settles for
// 2 x kPaintMs.
//
// Every other change goes through at once. A change of a reading control outside a Batch
// (a single read, a parameter read or write, news of the link) first paints everything held,
// so that the screen never goes back to an older state. text() reads what was last set,
// held or not: the operations count and append on what they wrote, not on what is painted.
class PacedView : public QObject, public FormView {
    Q_OBJECT
  public:
    static constexpr int kPaintMs = 100;

    explicit PacedView(FormView& shown, QObject* parent = nullptr);

    // Pacing on (polling faster than every kPaintMs) or off. Off paints what is held.
    void setPaced(bool on);
    bool paced() const { return paced_; }

    // Changes made to the reading controls while a Batch that holds is open are held
    // (when pacing is on). `hold` false opens nothing: the scope paints as it comes.
    class Batch {
      public:
        Batch(PacedView* view, bool hold);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        PacedView* view_;
    };

    // What is held so far is a whole state of the window: painted now, or when the last
    // paint is kPaintMs old.
    void settle();
    // Paints everything held, settled or not.
    void flush();

    // Times the screen has been brought up to date with held changes (for the benchmark).
    quint64 paints() const { return paints_; }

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
    void showMeasurementPanel() override;
    int listIndex(const QString& list) const override;
    void setListIndex(const QString& list, int index) override;
    int listCount(const QString& list) const override;
    QString listItem(const QString& list, int index) const override;
    void setListItemToolTip(const QString& list, int index, const QString& tip) override;
    void setListItemPresent(const QString& list, int index, bool present) override;

  private:
    // The changes to the reading controls not painted yet: the last of each.
    struct Changes {
        QHash<QString, QString> texts;
        QHash<QString, quint32> colors;
        std::optional<Lamp> lamp;
        std::optional<std::pair<StatusText, Tone>> status;

        bool empty() const { return texts.isEmpty() && colors.isEmpty() && !lamp && !status; }
        void take(Changes&& newer);
    };

    static bool reading(const QString& control);
    bool holding() const { return paced_ && batches_ > 0; }
    bool hold();
    void paint(Changes& changes);
    void arm();
    void onTimer();

    FormView& shown_;
    bool paced_ = false;
    int batches_ = 0;
    Changes pending_;            // since the last settle()
    Changes settled_;            // settled, waiting for their paint
    QElapsedTimer painted_;      // since the last paint of held changes
    QElapsedTimer pendingSince_; // since the first change in pending_
    QElapsedTimer settledSince_; // since settled_ took its oldest changes still held
    QTimer timer_;
    quint64 paints_ = 0;
};

} // namespace phcom
