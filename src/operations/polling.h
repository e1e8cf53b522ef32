#pragma once

#include "operations/cycle.h"
#include "operations/measurement.h"

#include <QObject>
#include <QTimer>

namespace phcom {

// Cyclic reading: start (cmdOneM), the poll tick (Timer2) and stop (cmdStopOnce), with the
// poll counter in lblCounter and the event counter RecCount in lblErrCounter. A tick that
// falls while the last request's reply is still due within its timeout is held, so that no
// reply is cut off; the link statistics count it. Polling faster than the view's paint pace
// (PacedView::kPaintMs) has the readings painted at that pace; every reply is still taken,
// judged and counted.
class Polling : public QObject {
    Q_OBJECT
  public:
    Polling(FormState& state, FormView& view, Measurement& measurement, Cycle& cycle,
            QObject* parent = nullptr);

    void cmdOneM_Click();
    void Timer2_Timer();
    void cmdStopOnce_Click();

    // The poll timer: precise to the millisecond, silent until started.
    QTimer& Timer2() { return timer_; }

  private:
    void tick();
    void holdTick();

    FormState& st_;
    FormView& view_;
    Measurement& measurement_;
    Cycle& cycle_;
    QTimer timer_;
};

} // namespace phcom
