#pragma once

// The sensor going away from the bench while the window polls it, and coming back on the same
// COM port: either it falls silent on a line that stays (the window's link then counts it as
// not answering), or its line hangs up (the link is gone; the operator chooses the port again
// once the sensor is back, as a technician does after re-plugging an adapter).

#include "tests/e2e/e2ebench.h"

namespace phcom::e2e {

enum class Loss { Silent, HangUp };

inline void loseSensor(Bench& b, Loss loss) {
    if (loss == Loss::Silent)
        b.sensor->setFault(sim::FaultPlan::everyNth(sim::Fault::NoReply, 1));
    else
        b.sensor->hangUp();
}

// Returns false when the sensor's line could not be made again or the port not opened on it.
inline bool bringSensorBack(Bench& b, Loss loss) {
    if (loss == Loss::Silent) {
        b.sensor->setFault({});
        return true;
    }
    return !b.sensor->reconnect().empty() && b.choosePort(Bench::kPort) && b.comm().PortOpen();
}

} // namespace phcom::e2e

Q_DECLARE_METATYPE(phcom::e2e::Loss)
