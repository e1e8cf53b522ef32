/*
 * Asks for the sensor's address or changes it, and takes over an address only from a reply that
 * confirms it. Both buttons send through the Cycle and return; the result comes back later to
 * judged(), which updates the two address fields. After a confirmed change a measurement is read
 * at the new address, and answeredAtNew() reports whether the sensor was found there.
 */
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
    : st_(state), view_(view), cycle_(cycle) {
    QObject::connect(&cycle_.comm().link(), &client::SensorClient::finished, &cycle_,
                     [this](const client::Result& r) {
                         // Results of other owners' requests arrive here too; the owner given with
                         // the read in judged() picks out its answer.
                         if (r.owner == this)
                             answeredAtNew(r);
                     });
}

void DeviceAddress::cmdReadAdd_Click() {
    // With `false`, RecLen keeps the value of the request before.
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
    // Fractions are dropped before the range tests, so 0.5 is refused as address 0.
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
    // The frame goes to the current address and carries the new one as its value. The tests above
    // keep both within range of their casts.
    cycle_.sendLast(Cycle::Address, writeRequest(quint8(a), sensor::kAddressRegister, quint16(n)),
                    6, true);
}

void DeviceAddress::judged(const session::Event& event) {
    const client::Result& exchange = event.result;
    // Results of other request kinds are not for the address fields.
    if (exchange.tag != Cycle::Address)
        return;
    const modbus::ReplyView& reply = exchange.view;
    if (const auto station = stationFromReply(reply, exchange.request)) {
        const QString address = QString::number(*station);
        view_.setText(ctl::txtSetID(0), address);
        view_.setText(ctl::txtStationID, address);
        // The change is confirmed; whether the sensor answers there is another matter (a
        // standard slave echoes the write and keeps its address).
        if (sensor::isAddressChange(exchange.request) &&
            !cycle_.comm().link().readMeasurement(
                *station, 0, sensor::kMeasurementRegisters - 1,
                {this, *station, client::SensorClient::WhenBusy::Queue})) {
            // The read was not accepted, so no result will come for it; one marked as a port error
            // is made up here to have the outcome reported all the same.
            client::Result none;
            none.tag = *station;
            none.portError = true;
            answeredAtNew(none);
        }
        return;
    }
    // A reply that is not valid must not re-route every later request, calibration writes
    // included, to whatever address its byte 3 happens to hold.
    cycle_.report(
        [noAddress = reply.verdict == modbus::ReplyView::Verdict::Ok, j = exchange.judgement] {
            const QString why = noAddress
                                    ? QCoreApplication::translate("Status", "应答中没有有效的地址")
                                    : statusText(j);
            return QCoreApplication::translate("Status", "设备地址未更新：%1").arg(why);
        },
        Tone::Bad);
}

void DeviceAddress::answeredAtNew(const client::Result& r) {
    if (r.cancelled)
        return;
    // For this read the tag holds the new address, not a request kind.
    const int address = r.tag;
    if (r.usable()) {
        cycle_.report(
            [address] {
                return QCoreApplication::translate("Status", "地址已改为 %1，已在新地址读到传感器")
                    .arg(address);
            },
            Tone::Good);
        return;
    }
    cycle_.report(
        [address, j = r.judgement, port = r.portError] {
            // The port flag is looked at first because the result made up in judged() carries no
            // real judgement.
            const QString why =
                port ? QCoreApplication::translate("Status", "串口未打开") : statusText(j);
            // The first arg() replaces both %1 markers, so the address is given once.
            return QCoreApplication::translate("Status",
                                               "地址已改为 %1，但传感器在新地址 %1 没有应答：%2")
                .arg(address)
                .arg(why);
        },
        Tone::Bad);
}

} // namespace phcom
