#include "operations/address.h"
#include "operations/statustext.h"

#include "form/controls.h"
#include "operations/require.h"
#include "sensor/numeric.h"
#include "sensor/sensormap.h"

#include <QCoreApplication>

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
    // Either address 0, then a new address beyond 35, then what does not fit a frame byte:
    // a negative new address, a current address beyond 0 to 255.
    if (a == 0 || n == 0) {
        view_.messageBox(msg::currentAddressRange());
        return;
    }
    if (n > sensor::kMaxNewAddress || n < 0) {
        view_.messageBox(msg::targetAddressRange());
        return;
    }
    if (!fitsByte(a)) {
        view_.messageBox(msg::currentAddressRange());
        return;
    }
    cycle_.sendLast(Cycle::Address, writeRequest(quint8(a), sensor::kAddressRegister, quint16(n)),
                    6, true);
}

void DeviceAddress::judged(const Exchange& exchange) {
    if (exchange.kind != Cycle::Address)
        return;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(exchange.reply.constData());
    const modbus::ReplyView reply =
        modbus::parseReply(std::span(bytes, std::size_t(exchange.reply.size())), exchange.request);
    if (const auto station = stationFromReply(reply, exchange.request)) {
        const QString address = QString::number(*station);
        view_.setText(ctl::txtSetID(0), address);
        view_.setText(ctl::txtStationID, address);
        return;
    }
    // A reply that is not valid must not re-route every later request, calibration writes
    // included, to whatever address its byte 3 happens to hold.
    view_.setStatus(
        [noAddress = reply.verdict == modbus::ReplyView::Verdict::Ok, j = exchange.judgement] {
            const QString why = noAddress
                                    ? QCoreApplication::translate("Status", "应答中没有有效的地址")
                                    : statusText(j);
            return QCoreApplication::translate("Status", "设备地址未更新：%1").arg(why);
        },
        Tone::Bad);
}

} // namespace phcom
