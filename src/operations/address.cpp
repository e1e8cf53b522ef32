#include "address.h"

#include "numeric.h"

namespace phcom {

using namespace numeric;

DeviceAddress::DeviceAddress(FormState& state, FormView& view, Cycle& cycle)
    : st_(state), view_(view), cycle_(cycle) {}

void DeviceAddress::cmdReadAdd_Click() {
    cycle_.sendLast(Cycle::Address, addressQuery(), 6, false);
}

void DeviceAddress::cmdChangeID_Click() {
    const auto current = value(view_.text(QStringLiteral("txtSetID(0)")));
    if (!current) {
        view_.messageBox(QStringLiteral("你输入的原设备地址格式有误!"));
        return;
    }
    const auto target = value(view_.text(QStringLiteral("txtSetID(1)")));
    if (!target) {
        view_.messageBox(QStringLiteral("你输入的目标设备地址格式有误!"));
        return;
    }
    st_.CmdText.clear();
    const double a = intPart(*current);
    const double n = intPart(*target);
    // The current address must fit the frame's address byte; the new one 1 to 35.
    if (a == 0 || n == 0 || !fitsByte(a)) {
        view_.messageBox(QStringLiteral("请指定正确的设备地址，正确值范围为1-35"));
        return;
    }
    if (n > 35 || n < 0) {
        view_.messageBox(QStringLiteral("请指定正确的设备地址，正确值范围为1-35!"));
        return;
    }
    cycle_.sendLast(Cycle::Address, writeRequest(quint8(a), 0x0B00, quint16(n)), 6, true);
}

void DeviceAddress::decode(const QByteArray& received) {
    if (received.size() <= 3)
        return;
    const QString address = QString::number(quint8(received[3]));
    view_.setText(QStringLiteral("txtSetID(0)"), address);
    view_.setText(QStringLiteral("txtStationID"), address);
}

} // namespace phcom
