#include "parameters.h"

#include "controls.h"
#include "measurement.h"
#include "numeric.h"

namespace phcom {

using namespace numeric;

namespace {
bool scaled(int row) {
    return row == 0 || row == 2;
}
} // namespace

Parameters::Parameters(FormState& state, FormView& view, Cycle& cycle)
    : st_(state), view_(view), cycle_(cycle) {}

void Parameters::cmdREAD_Click(int row) {
    st_.CmdText.clear();
    view_.setText(ctl::txtState, QString());
    st_.ParamIndex = qint16(row);

    // A field that does not convert leaves its byte 0; the request goes out all the same.
    cycle_.sendCheckFirst(Cycle::ParamRead, [&] {
        const auto address = value(view_.text(ctl::txtStationID));
        const auto function = value(view_.text(ctl::txtFunID));
        const auto start = value(view_.text(ctl::txtStartID));
        return readRequest(address ? toByte(intPart(*address)).value_or(0) : 0,
                           function ? toByte(roundHalfEven(*function)).value_or(0) : 0,
                           start ? toByte(intPart(*start + row + 4)).value_or(0) : 0, 1);
    });
}

std::optional<quint16> Parameters::registerValue(int row, double entry) {
    float v = float(entry);
    if (v > 65535.0f || v < -65535.0f)
        return std::nullopt;
    if (scaled(row))
        v = v * 10000.0f;
    if (v < 0)
        v = v + 65536.0f;
    const double r = roundHalfEven(double(v));
    // Entries such as 6.55355 on a scaled row, or -0.3 on row 1, pass the range test above
    // but do not fit the register: they are refused rather than sent wrapped.
    if (r < 0 || r > 65535)
        return std::nullopt;
    return quint16(r);
}

void Parameters::cmdSet_Click(int row) {
    const auto entry = value(view_.text(ctl::txtsetValue(row)));
    const auto reg = entry ? registerValue(row, *entry) : std::nullopt;
    if (!reg) {
        view_.messageBox(msg::valueWrong());
        return;
    }
    // A write never goes to an address the box does not hold.
    const auto station = value(view_.text(ctl::txtStationID));
    const auto address = station ? toByte(intPart(*station)) : std::nullopt;
    if (!address) {
        view_.messageBox(msg::stationIdFormat());
        return;
    }
    cycle_.sendLast(Cycle::ParamWrite, writeRequest(*address, quint16(0x0A04 + row), *reg), 6,
                    true);
}

void Parameters::decode(const QByteArray& received) {
    const auto byteAt = [&](qsizetype i) { return i < received.size() ? quint8(received[i]) : 0; };
    const quint16 r = quint16(byteAt(3) * 256 + byteAt(4));
    if (scaled(st_.ParamIndex))
        view_.setText(ctl::txtsetValue(st_.ParamIndex), fixedPoint(r, 4));
    else if (st_.ParamIndex == 1)
        view_.setText(ctl::txtsetValue(1), QString::number(r));
}

} // namespace phcom
