#pragma once

#include "cycle.h"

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

    // The register value a write of `entry` on `row` sends, or nothing when the entry is
    // refused. The arithmetic is single precision, as the sensor's own tooling does it.
    static std::optional<quint16> registerValue(int row, double entry);

  private:
    FormState& st_;
    FormView& view_;
    Cycle& cycle_;
};

} // namespace phcom
