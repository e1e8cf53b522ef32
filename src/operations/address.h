#pragma once

#include "operations/cycle.h"
#include "sensor/sensormap.h"

#include <optional>

namespace phcom {

using sensor::stationFromReply; // the address a valid reply tells

// Reading the sensor's bus address (cmdReadAdd) and changing it (cmdChangeID). The address a
// valid reply to either tells becomes the address of every later request.
class DeviceAddress {
  public:
    DeviceAddress(FormState& state, FormView& view, Cycle& cycle);

    void cmdReadAdd_Click();
    void cmdChangeID_Click();

    // Once an address request has been judged: the address of a valid reply goes into
    // txtSetID(0) and txtStationID; for any other reply (or none) both stay as they are and
    // the status line says why. After a change the sensor is read at its new address, beside
    // the window's own requests, and the status line says whether it answered there.
    void judged(const session::Event& event);

  private:
    void answeredAtNew(const client::Result& result);

    FormState& st_;
    FormView& view_;
    Cycle& cycle_;
};

} // namespace phcom
