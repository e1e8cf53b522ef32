#pragma once

#include "cycle.h"

#include <optional>

namespace phcom {

// The bus address that a reply to the address query or to an address change tells, when the
// reply is a valid one (CRC, address, function, length): byte 3 of [a, 25, 01, a] or of the
// short answer to the change [new, 06, 01, new], or the value of the usual Modbus echo of the
// write [old, 06, 0B, 00, 00, new] when it is the value written. Nothing for any other reply,
// nor for an address outside 1 to 247.
std::optional<quint8> stationFromReply(const modbus::ReplyView& reply,
                                       const modbus::Request& request);

// Reading the sensor's bus address (cmdReadAdd) and changing it (cmdChangeID). The address a
// valid reply to either tells becomes the address of every later request.
class DeviceAddress {
  public:
    DeviceAddress(FormState& state, FormView& view, Cycle& cycle);

    void cmdReadAdd_Click();
    void cmdChangeID_Click();

    // Once an address request has been judged: the address of a valid reply goes into
    // txtSetID(0) and txtStationID; for any other reply (or none) both stay as they are and
    // the status line says why.
    void judged(const Exchange& exchange);

  private:
    FormState& st_;
    FormView& view_;
    Cycle& cycle_;
};

} // namespace phcom
