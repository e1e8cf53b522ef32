#pragma once

#include "cycle.h"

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

  private:
    FormState& st_;
    FormView& view_;
    Cycle& cycle_;
};

// "#0.00" of value / 100 and "#0.0000" of value / 10000, for unsigned register values.
QString fixedPoint(quint16 value, int decimals);

} // namespace phcom
