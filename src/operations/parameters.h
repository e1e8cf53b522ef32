#pragma once

#include "operations/cycle.h"

namespace phcom {

// The calibration rows: 0 range scaling coefficient, 1 neutral offset, 2 alkaline range
// scaling coefficient. Read with the Modbus fields' function code from start register
// + 4 + row; written with function 6 to registers 0x0A04 + row. Rows 0 and 2 carry the
// coefficient x 10000.
class Parameters {
  public:
    Parameters(FormState& state, FormView& view, Cycle& cycle);

    void cmdREAD_Click(int row);
    void cmdSet_Click(int row);

    // Shows the register of a read reply in the row of the last read (ParamIndex).
    void decode(const QByteArray& received);

    // After a parameter write has been judged: the status line says whether the sensor
    // echoed what was written, or what came back instead.
    void judged(const session::Event& event);

  private:
    // A write outside the range printed beside its box, or of a neutral offset with a
    // fraction, goes out only once the operator has confirmed it.
    bool confirmed(int row, const QString& entry, double value, quint16 reg);

    FormState& st_;
    FormView& view_;
    Cycle& cycle_;
};

} // namespace phcom
