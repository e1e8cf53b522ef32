#include "address.h"

#include "controls.h"
#include "numeric.h"
#include "require.h"

namespace phcom {

using namespace numeric;

DeviceAddress::DeviceAddress(FormState& state, FormView& view, Cycle& cycle)
    : st_(state), view_(view), cycle_(cycle) {}

void DeviceAddress::cmdReadAdd_Click() {
    cycle_.sendLast(Cycle::Address, addressQuery(), 6, false);
}

void DeviceAddress::cmdChangeID_Click() {
    const auto current = requireNumber(view_, ctl::txtSetID(0), msg::currentAddressFormat());
    if (!current)
        return;
    const auto target = requireNumber(view_, ctl::txtSetID(1), msg::targetAddressFormat());
    if (!target)
        return;
    st_.CmdText.clear();
    const double a = intPart(*current);
    const double n = intPart(*target);
    // The current address must fit the frame's address byte; the new one 1 to 35.
    if (a == 0 || n == 0 || !fitsByte(a)) {
        view_.messageBox(msg::currentAddressRange());
        return;
    }
    if (n > 35 || n < 0) {
        view_.messageBox(msg::targetAddressRange());
        return;
    }
    cycle_.sendLast(Cycle::Address, writeRequest(quint8(a), 0x0B00, quint16(n)), 6, true);
}

void DeviceAddress::decode(const QByteArray& received) {
    if (received.size() <= 3)
        return;
    const QString address = QString::number(quint8(received[3]));
    view_.setText(ctl::txtSetID(0), address);
    view_.setText(ctl::txtStationID, address);
}

} // namespace phcom
