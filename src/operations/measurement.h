#pragma once

#include <optional>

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
    // The message the read's field tests would show first, in their order; nothing when the
    // fields pass.
    std::optional<QString> fieldFault() const;

    // Shows the register pairs of a reply in the txtValue boxes.
    void decode(const QByteArray& received);

    // After a measurement read has been judged: a read without a valid reply marks the
    // boxes it would have filled as stale (grey) until the next valid reading.
    void judged(const Exchange& exchange);
    // The link is gone or the sensor not answering: what the boxes show is stale, all four.
    void linkDown();

  private:
    // How many box slots the registers are shifted by, from the start-address box.
    long long slotOffset() const;

    FormState& st_;
    FormView& view_;
    Cycle& cycle_;
};

} // namespace phcom
