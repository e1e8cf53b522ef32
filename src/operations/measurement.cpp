#include "operations/measurement.h"

#include "form/controls.h"
#include "operations/require.h"
#include "sensor/numeric.h"

#include <algorithm>

namespace phcom {

using namespace numeric;

namespace {
constexpr quint32 kBlack = 0x000000;
constexpr quint32 kStale = 0x909090;
} // namespace

Measurement::Measurement(FormState& state, FormView& view, Cycle& cycle)
    : st_(state), view_(view), cycle_(cycle) {}

void Measurement::comDoOnce_Click() {
    view_.showMeasurementPanel();
    st_.CmdText.clear();

    if (const auto fault = fieldFault()) {
        view_.messageBox(*fault);
        return;
    }
    const auto address = value(view_.text(ctl::txtStationID));
    const auto function = value(view_.text(ctl::txtFunID));
    const auto count = value(view_.text(ctl::txtDataLength));
    const auto start = value(view_.text(ctl::txtStartID));
    view_.setText(ctl::txtState, QString());

    // From here on a value that does not fit its byte leaves the byte 0.
    cycle_.sendCheckFirst(Cycle::Measurement, [&] {
        return readRequest(
            toByte(intPart(*address)).value_or(0), toByte(roundHalfEven(*function)).value_or(0),
            toByte(intPart(*start)).value_or(0), toByte(intPart(*count)).value_or(0));
    });
}

std::optional<QString> Measurement::fieldFault() const {
    const std::pair<const QString&, QString (*)()> fields[] = {
        {ctl::txtStationID, msg::stationIdFormat},
        {ctl::txtFunID, msg::functionFormat},
        {ctl::txtDataLength, msg::dataLengthFormat},
        {ctl::txtStartID, msg::startAddressFormat},
    };
    for (const auto& [box, message] : fields) {
        if (!value(view_.text(box)))
            return message();
    }
    if (intPart(*value(view_.text(ctl::txtDataLength))) > 7)
        return msg::dataLengthRange();
    return std::nullopt;
}

// The boxes show the registers from the start register on: start 0 and 1 both show the
// first register in box 0; start s > 1 shifts them by (s - 1) x 2 slots.
long long Measurement::slotOffset() const {
    if (const auto start = value(view_.text(ctl::txtStartID))) {
        const double whole = std::clamp(intPart(*start), -1000.0, 1000.0);
        if (whole != 0)
            return (static_cast<long long>(whole) - 1) * 2;
    }
    return 0;
}

void Measurement::stale() {
    for (int slot = 0; slot <= 3; ++slot)
        view_.setForeColor(ctl::txtValue(slot), kStale);
}

void Measurement::judged(const session::Event& event) {
    if (event.result.tag != Cycle::Measurement)
        return;
    const quint32 color = event.result.judgement.ok() ? kBlack : kStale;
    // A reply shorter than the read's threshold (2N + 5 bytes, an exception reply among them)
    // shows nothing.
    const int threshold = 2 * event.result.request[5] + 5;
    if (event.result.received.size() >= threshold)
        show(event.shown, color);
    // Every box the read asked for says whether the reply was the one asked for.
    const long long offset = slotOffset();
    for (int k = 0; k < event.result.request[5]; ++k) {
        const long long slot = k + offset;
        if (slot >= 0 && slot <= 3)
            view_.setForeColor(ctl::txtValue(int(slot)), color);
    }
}

void Measurement::stray(const QByteArray& received) {
    show(sensor::decodeReading(received, 0), cycle_.validReply(received) ? kBlack : kStale);
}

// The register pairs a reception holds go to the boxes from the start register's slot on,
// whatever the reception is: values from bytes that are not the reply asked for are shown, but
// never as valid ones. Each box has its own format: pH and the hidden fourth box in hundredths.
void Measurement::show(const std::optional<sensor::Reading>& shown, quint32 color) {
    if (!shown)
        return;
    const long long offset = slotOffset();
    int k = 0;
    for (const sensor::Register& r : shown->registers) {
        const long long slot = k + offset;
        if (slot == 0 || slot == 3)
            view_.setText(ctl::txtValue(int(slot)), fixedPoint(r.raw, 2));
        else if (slot == 1 || slot == 2)
            view_.setText(ctl::txtValue(int(slot)), QString::number(r.raw));
        if (k <= 3)
            view_.setForeColor(ctl::txtValue(k), color);
        ++k;
    }
}

} // namespace phcom
