/*
 * Scales the measurement registers and works out from a reply which bus address the sensor answers
 * at. stationFromReply() treats a write of the address register apart from other requests, and
 * accepts either a short answer or a full echo for it.
 */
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

bool isAddressChange(const modbus::Request& request) {
    return request[1] == modbus::kFnWriteSingle && modbus::firstWord(request) == kAddressRegister;
}

bool echoesWrite(const modbus::ReplyView& reply, const modbus::Request& request) {
    return reply.verdict == modbus::ReplyView::Verdict::Ok &&
           request[1] == modbus::kFnWriteSingle && reply.function == modbus::kFnWriteSingle &&
           reply.length == 8 && reply.echoRegister == modbus::firstWord(request) &&
           reply.echoValue == modbus::secondWord(request);
}

std::optional<quint8> stationFromReply(const modbus::ReplyView& reply,
                                       const modbus::Request& request) {
    if (reply.verdict != modbus::ReplyView::Verdict::Ok)
        return std::nullopt;
    // 0 stands for no address found: it is outside 1 to 247, so the check at the end turns it into
    // nothing.
    int address = 0;
    if (isAddressChange(request)) {
        // Kept as an int so that a written 257 is not cut to 1: even when echoed, it fails the bus
        // address check before the cast to a byte.
        const int written = modbus::secondWord(request);
        const bool shortAnswer =
            reply.reportedAddress && reply.address == written && *reply.reportedAddress == written;
        if (shortAnswer || echoesWrite(reply, request))
            address = written;
    } else if (reply.reportedAddress && *reply.reportedAddress == reply.address) {
        address = *reply.reportedAddress;
    }
    if (!isBusAddress(address))
        return std::nullopt;
    return quint8(address);
}

} // namespace phcom::sensor
