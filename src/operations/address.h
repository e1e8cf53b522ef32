#pragma once

#include "cycle.h"

namespace phcom {

// Reading the sensor's bus address (cmdReadAdd) and changing it (cmdChangeID). The reply
// to either carries the address in byte 3; it becomes the address of every later request.
class DeviceAddress {
  public:
    DeviceAddress(FormState& state, FormView& view, Cycle& cycle);

    void cmdReadAdd_Click();
    void cmdChangeID_Click();
    void decode(const QByteArray& received);

  private:
    FormState& st_;
    FormView& view_;
    Cycle& cycle_;
};

} // namespace phcom
