#pragma once

#include <optional>

#include "operations/cycle.h"
#include "sensor/calibration.h"

namespace phcom {

// The single measurement read (comDoOnce), and what its judged reply shows in the boxes.
class Measurement {
  public:
    Measurement(FormState& state, FormView& view, Cycle& cycle);

    // Tests the four Modbus fields, then sends the read of N registers (reply kind 1,
    // threshold 2N + 5). The body of every poll as well.
    void comDoOnce_Click();
    // The message the read's field tests would show first, in their order; nothing when the
    // fields pass.
    std::optional<QString> fieldFault() const;

    // A measurement read of the window's has been judged: the register pairs its reply holds
    // (session::Event::shown, read by position) go to the txtValue boxes from the start
    // register's slot on, black for the reply asked for; a read without a valid reply marks
    // the boxes it would have filled as stale (grey) until the next valid reading.
    void judged(const session::Event& event);
    // Bytes a receive event took while no measurement read waited for them (the pending kind
    // stays 1): shown as any reception is, valid only when they are the last reply again.
    void stray(const QByteArray& received);
    // The link is gone, the sensor not answering, or the session is with another sensor now:
    // what the boxes show is stale, all four.
    void stale();

  private:
    void show(const std::optional<sensor::Reading>& shown, quint32 color);
    // How many box slots the registers are shifted by, from the start-address box.
    long long slotOffset() const;

    FormState& st_;
    FormView& view_;
    Cycle& cycle_;
};

} // namespace phcom
