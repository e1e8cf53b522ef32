#pragma once

#include "operations/cycle.h"
#include "sensor/calibration.h"

namespace phcom {

// The single measurement read (comDoOnce) and its decoder.
class Measurement {
  public:
    Measurement(FormState& state, FormView& view, Cycle& cycle);

    // Tests the four Modbus fields, then sends the read of N registers (reply kind 1,
    // threshold 2N + 5). The body of every poll as well.
    void comDoOnce_Click();

    // Shows the register pairs of a reply in the txtValue boxes.
    void decode(const QByteArray& received);

    // After a measurement read has been judged: a read without a valid reply marks the
    // boxes it would have filled as stale (grey) until the next valid reading.
    void judged(const Exchange& exchange);

  private:
    // How many box slots the registers are shifted by, from the start-address box.
    long long slotOffset() const;

    FormState& st_;
    FormView& view_;
    Cycle& cycle_;
};

} // namespace phcom
