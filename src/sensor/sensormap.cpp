#include "sensor/sensormap.h"

#include "sensor/calibration.h"

namespace phcom::sensor {

namespace {
bool hundredths(int reg) {
    return reg == Ph || reg == Fourth;
}
} // namespace

double measurementValue(int reg, quint16 value) {
    return hundredths(reg) ? value / 100.0 : double(value);
}

QString measurementText(int reg, quint16 value) {
    return hundredths(reg) ? fixedPoint(value, 2) : QString::number(value);
}

std::optional<quint8> stationFromReply(const modbus::ReplyView& reply,
                                       const modbus::Request& request) {
    if (reply.verdict != modbus::ReplyView::Verdict::Ok)
        return std::nullopt;
    int address = 0;
    if (reply.reportedAddress && *reply.reportedAddress == reply.address)
        address = *reply.reportedAddress;
    else if (request[1] == modbus::kFnWriteSingle &&
             modbus::firstWord(request) == kAddressRegister &&
             reply.echoRegister == kAddressRegister &&
             reply.echoValue == modbus::secondWord(request))
        address = reply.echoValue;
    if (!isBusAddress(address))
        return std::nullopt;
    return quint8(address);
}

} // namespace phcom::sensor
